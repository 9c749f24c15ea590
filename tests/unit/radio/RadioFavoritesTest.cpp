/*
 * Tests reading stations from playlist files for import, writing favorites as M3U text, moving a
 * favorite up or down, and the messages that refuse adding the playing stream. TempFile writes
 * each import case to a temporary file, and results are compared as name-then-address pairs, with
 * the address standing in as the name when a file gives none. The move and add tests build the
 * translation tables and pick English first, because they compare English message text.
 */
#include "radio/RadioFavorites.h"

#include "i18n/Translations.h"
#include "storage/Database.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <unistd.h>

namespace {

using Stations = std::vector<std::pair<std::string, std::string>>;

// mkstemp reserves a unique name, and the file is closed and unlinked so that the name plus the
// case's own extension can be written instead. The destructor removes that file.
class TempFile {
public:
    TempFile(const std::string& extension, const std::string& bytes)
    {
        char pattern[] = "/tmp/corvane-stations-XXXXXX";
        const int fd = mkstemp(pattern);
        close(fd);
        unlink(pattern);
        path = std::string(pattern) + extension;
        std::ofstream(path, std::ios::binary) << bytes;
    }
    ~TempFile() { std::remove(path.c_str()); }
    std::string path;
};

struct ImportCase {
    const char* what;
    const char* extension;
    std::string bytes;
    Stations expected;
};

class StationImport : public ::testing::TestWithParam<ImportCase> {};

TEST_P(StationImport, ReadsTheStationsAFileOffers)
{
    const ImportCase& c = GetParam();
    TempFile file(c.extension, c.bytes);
    EXPECT_EQ(ReadStationsForImport(file.path), c.expected) << c.what;
}

// PLS reading stops at the first missing or empty File entry and skips an ftp one. A "#" comment
// keeps a pending #EXTINF name, while any other text line drops it. A malformed #EXTINF leaves the
// earlier name in place, and a single Windows-1252 byte comes back as its UTF-8 form.
INSTANTIATE_TEST_SUITE_P(
    Files, StationImport,
    ::testing::Values(
        ImportCase{"pls: an ftp entry is skipped, http kept with its title", ".pls",
                   "[playlist]\nFile1=ftp://host/a.mp3\nTitle1=Ftp\nFile2=http://host/b.mp3\nTitle2=Bee\n",
                   {{"Bee", "http://host/b.mp3"}}},
        ImportCase{"pls: without a title the address names it; upper-case extension", ".PLS",
                   "[Playlist]\r\nfile1=https://host/s\r\n", {{"https://host/s", "https://host/s"}}},
        ImportCase{"pls: File1 missing means nothing", ".pls", "[playlist]\nFile2=http://host/b.mp3\n", {}},
        ImportCase{"pls: stops at the first empty entry", ".pls",
                   "[playlist]\nFile1=http://a/1\nFile2=\nFile3=http://a/3\n", {{"http://a/1", "http://a/1"}}},
        ImportCase{"m3u: a comment between #EXTINF and the address keeps the name", ".m3u",
                   "#EXTM3U\n#EXTINF:-1, Jazz FM\n# a comment\nhttp://jazz/stream\n",
                   {{"Jazz FM", "http://jazz/stream"}}},
        ImportCase{"m3u: a text line between them loses the name", ".m3u",
                   "#EXTINF:-1,Jazz FM\nnot an address\nhttp://jazz/stream\n",
                   {{"http://jazz/stream", "http://jazz/stream"}}},
        ImportCase{"m3u8: byte-order mark, CRLF, blanks and a local file", ".m3u8",
                   "\xEF\xBB\xBF#EXTM3U\r\n  \r\n#extinf:0,Caf\xC3\xA9\r\n\thttps://x/y  \r\n/music/a.mp3\r\n",
                   {{"Caf\xC3\xA9", "https://x/y"}}},
        ImportCase{"m3u: a Windows-1252 name is read as such", ".m3u", "#EXTINF:-1,Caf\xE9\nhttp://c/s\n",
                   {{"Caf\xC3\xA9", "http://c/s"}}},
        ImportCase{"m3u: #EXTINF without a comma keeps the name before it", ".m3u",
                   "#EXTINF:-1,First\n#EXTINF:broken\nhttp://a/1\nhttp://a/2\n",
                   {{"First", "http://a/1"}, {"http://a/2", "http://a/2"}}}));

TEST(StationImport, AFileThatCannotBeReadGivesNothing)
{
    // A path that cannot be opened yields an empty list.
    EXPECT_TRUE(ReadStationsForImport("/nonexistent/stations.m3u").empty());
}

TEST(StationExport, WritesAByteOrderMarkTheHeaderAndTwoLinesPerStation)
{
    std::vector<RadioFavorite> list(2);
    list[0].name = "Jazz";
    list[0].url = "http://jazz/s";
    list[1].name = "Caf\xC3\xA9";
    list[1].url = "https://cafe/s";
    // Export begins with a byte-order mark and #EXTM3U, then gives each station an
    // "#EXTINF:-1,name" line and its address line, all ending in CRLF.
    EXPECT_EQ(FavoritesExportText(list),
              "\xEF\xBB\xBF#EXTM3U\r\n#EXTINF:-1,Jazz\r\nhttp://jazz/s\r\n#EXTINF:-1,Caf\xC3\xA9\r\nhttps://cafe/s\r\n");
    // What is exported reads back as the same stations.
    TempFile file(".m3u", FavoritesExportText(list));
    EXPECT_EQ(ReadStationsForImport(file.path), (Stations{{"Jazz", "http://jazz/s"}, {"Caf\xC3\xA9", "https://cafe/s"}}));
}

// Five favorites named A to E with empty addresses, so the order can be read back as one string.
std::vector<RadioFavorite> Five()
{
    std::vector<RadioFavorite> list;
    for (const char* name : {"A", "B", "C", "D", "E"}) {
        RadioFavorite f;
        f.name = name;
        list.push_back(f);
    }
    return list;
}

TEST(FavoriteMove, SaysWhereTheStationWentAndRefusesTheEnds)
{
    BuildTranslationTables();
    SetLanguage("en");
    struct Case {
        int index;
        bool up;
        bool moved;
        int newIndex;
        const char* said;
        const char* order;
    };
    // The message names the station now directly above the moved one, or says it went to the top
    // when it lands at index 0. Moving the first up, the last down, or an index past the end is
    // refused, leaving the list unchanged, -1 and an empty message.
    const Case cases[] = {
        {2, true, true, 1, "C moved below A", "ACBDE"},
        {1, true, true, 0, "B moved to top", "BACDE"},
        {1, false, true, 2, "B moved below C", "ACBDE"},
        {0, true, false, -1, "", "ABCDE"},
        {4, false, false, -1, "", "ABCDE"},
        {7, true, false, -1, "", "ABCDE"},
    };
    for (const Case& c : cases) {
        std::vector<RadioFavorite> list = Five();
        int newIndex = -1;
        std::string said;
        EXPECT_EQ(MoveFavorite(list, c.index, c.up, newIndex, said), c.moved) << c.index;
        EXPECT_EQ(newIndex, c.newIndex) << c.index;
        EXPECT_EQ(said, c.said) << c.index;
        std::string order;
        for (const RadioFavorite& f : list)
            order += f.name;
        EXPECT_EQ(order, c.order) << c.index;
    }
}

TEST(AddStream, RefusesWhatCannotBeAFavorite)
{
    BuildTranslationTables();
    SetLanguage("en");
    std::vector<RadioFavorite> list(1);
    list[0].url = "http://Radio.example/Live";
    // The known address differs from the stored one only in letter case, yet is still refused as a
    // duplicate. An empty result means the stream may be added, which holds for ftp too.
    const std::string file = "/music/a.mp3", known = "HTTP://radio.example/live", fresh = "https://new/s",
                      ftp = "ftp://host/s";
    EXPECT_EQ(AddStreamRefusal(nullptr, list), "No stream playing");
    EXPECT_EQ(AddStreamRefusal(&file, list), "Not a stream");
    EXPECT_EQ(AddStreamRefusal(&known, list), "Stream already in favorites");
    EXPECT_EQ(AddStreamRefusal(&fresh, list), "");
    EXPECT_EQ(AddStreamRefusal(&ftp, list), "");
}

}  // namespace
