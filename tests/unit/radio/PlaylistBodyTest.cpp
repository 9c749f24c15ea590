// The playlist-body scanners and the playlist-URL test, on bodies written
// here: PLS keys in any case and order, M3U lines and #EXTINF names, ASX refs.
#include "radio/StationDirectories.h"

#include <gtest/gtest.h>

namespace {

using Entries = std::vector<std::pair<std::string, std::string>>;

// ASX body shared by two tests. It has tag names in mixed case, a raw "&" inside an attribute, a
// padded title, an mms ref after the http one, and a second entry whose scheme is upper case.
const std::string kAsx = R"(<ASX version="3.0">
  <Title>Station</Title>
  <Entry>
    <Title> Morning Show </Title>
    <Ref HREF="http://a.invalid/live?x=1&y=2" />
    <ref href="mms://a.invalid/live" />
  </Entry>
  <entry><ref href="HTTPS://b.invalid/backup"/></entry>
</ASX>)";

}  // namespace

// The ending is compared without regard to case on the part before the first "?", and needs at
// least one character before the dot. "a.m3u?x=1?y=2" is cut to "a.m3u" and passes, while ".m3u",
// "a.pls/" and a query that merely mentions ".pls" do not.
TEST(IsPlaylistUrl, NamesAPlaylistByItsEndingBeforeAnyQuery)
{
    struct Case {
        const char* url;
        bool playlist;
    };
    const Case cases[] = {
        {"http://x.invalid/listen.PLS?token=1", true},
        {"http://x.invalid/a.m3u8x", false},
        {"http://x.invalid/a.m3u", true},
        {"http://x.invalid/A.M3U8", true},
        {"http://x.invalid/a.pls", true},
        {"http://x.invalid/a.asx", true},
        {"http://x.invalid/a.mp3", false},
        {"http://x.invalid/a.pls/", false},
        {"http://x.invalid/stream?format=a.pls", false},
        {"http://x.invalid/a.m3u?x=1?y=2", true},
        {"a.m3u", true},
        {".m3u", false},
        {".pls", false},
        {"x.m3u8", true},
        {".m3u8", false},
        {"", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsPlaylistUrl(c.url), c.playlist) << c.url;
}

TEST(FirstStreamInPlaylist, TakesFile1OfAPlsElseTheFirstHttpLine)
{
    struct Case {
        const char* what;
        std::string body;
        std::string first;
    };
    const Case cases[] = {
        {"pls", "[playlist]\r\nNumberOfEntries=2\r\nFile1=  http://a.invalid/one \t\r\nTitle1=One\r\nFile2=http://b", "http://a.invalid/one"},
        {"pls keys in any case", "[Playlist]\nFILE2=http://b\nFILE1=http://A.invalid/Case", "http://A.invalid/Case"},
        {"pls value at the end", "[playlist]\nfile1=http://end.invalid", "http://end.invalid"},
        {"pls without file1 value falls to lines", "[playlist]\nFile1=\nhttp://line.invalid/x\n", "http://line.invalid/x"},
        {"pls without section is read as lines", "File1=http://a.invalid\nhttp://b.invalid\n", "http://b.invalid"},
        {"m3u", "#EXTM3U\n\n  # comment\n\tnot a url\n  https://x.invalid/y \r\nhttp://z.invalid", "https://x.invalid/y"},
        {"m3u8 variant", "#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=128000\nhttp://hls.invalid/chunks.m3u8\n", "http://hls.invalid/chunks.m3u8"},
        {"scheme case matters", "HTTP://upper.invalid/\nftp://f.invalid/\n", ""},
        {"asx", kAsx, "http://a.invalid/live?x=1&y=2"},
        {"asx without http refs", R"(<asx version="3.0"><entry><ref href="mms://m.invalid/"/></entry></asx>)", ""},
        {"empty", "", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FirstStreamInPlaylist(c.body), c.first) << c.what;
}

// PLS entries come out in index order from 1 to 20, whatever their order in the text. A blank File
// is dropped, and a blank or missing Title becomes "Stream N" with N the index, so File3 alone is
// named "Stream 3".
TEST(PlaylistEntries, ReadsPlsIndexesOneToTwentyWithTitlesOrStreamNumbers)
{
    struct Case {
        const char* what;
        std::string body;
        Entries entries;
    };
    const Case cases[] = {
        {"File1 and File3", "[playlist]\nFile1=http://a.invalid/1\nTitle1=First\nFile3=http://a.invalid/3\nNumberOfEntries=3\n",
         {{"http://a.invalid/1", "First"}, {"http://a.invalid/3", "Stream 3"}}},
        {"order of the indexes, not of the text", "[playlist]\r\nfile2=http://b\r\ntitle2= Second \r\nfile1=http://a\r\n",
         {{"http://a", "Stream 1"}, {"http://b", "Second"}}},
        {"empty title and empty file", "[playlist]\nFile1=\nTitle1=Lost\nFile2=http://b\nTitle2=\n",
         {{"http://b", "Stream 2"}}},
        {"index 21 is past the end", "[playlist]\nFile20=http://t\nFile21=http://u\n", {{"http://t", "Stream 20"}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PlaylistEntries(c.body), c.entries) << c.what;
}

// An #EXTINF name waits for the next URL and survives comments and non-URL lines. The name is
// everything after the first comma. An unnamed URL is "Stream N", with N its position among the
// URLs found, so the second URL of the first case is "Stream 2".
TEST(PlaylistEntries, NamesM3uLinesByExtinfOrByTheirNumber)
{
    struct Case {
        const char* what;
        std::string body;
        Entries entries;
    };
    const Case cases[] = {
        {"extinf before the first url only", "#EXTM3U\n#EXTINF:-1,Morning Show\nhttp://a.invalid/1\nhttp://a.invalid/2\n",
         {{"http://a.invalid/1", "Morning Show"}, {"http://a.invalid/2", "Stream 2"}}},
        {"comments and other lines keep the pending name",
         "#EXTINF:0,Kept\n#EXTVLCOPT:network-caching=1000\nnot a url\r\n\r\nhttps://s.invalid/x\r\n",
         {{"https://s.invalid/x", "Kept"}}},
        {"nothing after the comma", "#EXTINF:-1,\nhttp://a\n#EXTINF:-1\nhttp://b\n", {{"http://a", "Stream 1"}, {"http://b", "Stream 2"}}},
        {"the text after the first comma", "#EXTINF:-1 tvg-name=\"x\",Artist, Title\nhttp://a\n", {{"http://a", "Artist, Title"}}},
        {"a pls section without files is read as lines", "[playlist]\nNumberOfEntries=0\nhttp://x\n", {{"http://x", "Stream 1"}}},
        {"no urls", "#EXTM3U\n#EXTINF:-1,Name\nrelative/path.mp3\n", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PlaylistEntries(c.body), c.entries) << c.what;
}

TEST(PlaylistEntries, ReadsAsxRefsWithTheirEntryTitles)
{
    // An ASX title belongs to its entry and is trimmed. The mms ref is skipped, and the ref in the
    // untitled second entry gets "Stream 2"; refs are read even from tags left unclosed.
    EXPECT_EQ(PlaylistEntries(kAsx), (Entries{{"http://a.invalid/live?x=1&y=2", "Morning Show"},
                                             {"HTTPS://b.invalid/backup", "Stream 2"}}));
    // Hand-written ASX is often not well-formed; what can be read is read.
    EXPECT_EQ(PlaylistEntries("<asx version=\"3.0\"><entry><title>Loose</title><ref href=\"http://l.invalid/?a=1&b\"><entry>"),
              (Entries{{"http://l.invalid/?a=1&b", "Loose"}}));
    // Upper-case tags and blanks around "=" are accepted, and CRLF line ends between tags do no
    // harm.
    EXPECT_EQ(PlaylistEntries("<ASX VERSION=\"3.0\">\r\n<ENTRY>\r\n<REF HREF = \"http://x.invalid/a\" >\r\n</ENTRY>\r\n</ASX>"),
              (Entries{{"http://x.invalid/a", "Stream 1"}}));
    // A line break brought in by a character reference makes no URL.
    EXPECT_EQ(PlaylistEntries(R"(<asx><entry><ref href="http://a.invalid/&#10;x"/><ref href="http://ok.invalid/"/></entry></asx>)"),
              (Entries{{"http://ok.invalid/", "Stream 1"}}));
    // References that are real references stay decoded once.
    EXPECT_EQ(PlaylistEntries(R"(<asx><entry><ref href="http://r.invalid/?a=1&amp;b=&#50;"/></entry></asx>)"),
              (Entries{{"http://r.invalid/?a=1&b=2", "Stream 1"}}));
}

TEST(PlaylistEntries, AsxWithADoctypeIsRefused)
{
    // An internal DTD declares an entity that would become the href if expanded. Both readers are
    // expected to refuse the whole body instead.
    const std::string body = R"(<!DOCTYPE asx [<!ENTITY e "http://evil.invalid/">]><asx><entry><ref href="&e;"/></entry></asx>)";
    EXPECT_EQ(PlaylistEntries(body), Entries{});
    EXPECT_EQ(FirstStreamInPlaylist(body), "");
}
