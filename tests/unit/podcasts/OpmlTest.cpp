// Subscriptions out to OPML and back in.
#include "podcasts/Opml.h"
#include "storage/Database.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

using Feeds = std::vector<std::pair<std::string, std::string>>;

// Sets only the name and feed URL; other fields keep their defaults.
PodcastSubscription Sub(const std::string& name, const std::string& url)
{
    PodcastSubscription s;
    s.name = name;
    s.feedUrl = url;
    return s;
}

class OpmlFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp replaces the XXXXXX in place and creates the directory. A null result means
        // there is no directory, so the test stops.
        char tmpl[] = "/tmp/corvane-opml-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
    }
    // Deletes the directory and every file written into it.
    void TearDown() override { std::filesystem::remove_all(dir_); }
    std::string Write(const std::string& name, const std::string& bytes)
    {
        const std::string path = dir_ + "/" + name;
        // Binary mode writes the bytes unchanged. The unnamed stream is flushed and closed at the
        // end of this statement, before the path is returned.
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    std::string dir_;
};

}  // namespace

TEST(Opml, ExportEscapesAndRoundTrips)
{
    const std::vector<PodcastSubscription> subs = {
        Sub("Tom & Jerry's <Show>", "https://example.com/feed?a=1&b='2'"),
        Sub("Caf\u00e9 \"Talk\"", "http://example.org/rss"),
    };
    const std::string text = OpmlExportText(subs);
    // The export starts with the UTF-8 byte order mark, followed by the XML declaration.
    EXPECT_EQ(text.substr(0, 3), "\xEF\xBB\xBF");
    // In the name, &, ' and <> are escaped. In the URL only & is escaped, and the apostrophes stay
    // as they are.
    EXPECT_NE(text.find("    <outline type=\"rss\" text=\"Tom &amp; Jerry&apos;s &lt;Show&gt;\" "
                        "xmlUrl=\"https://example.com/feed?a=1&amp;b='2'\"/>\n"),
              std::string::npos);
    EXPECT_EQ(text.substr(3, text.find('\n') + 1 - 3), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n");
    EXPECT_NE(text.find("  <head>\n    <title>Corvane Podcast Subscriptions</title>\n  </head>\n  <body>\n"),
              std::string::npos);
    // 18 is the length of "  </body>\n</opml>\n": 10 bytes, then 8.
    EXPECT_EQ(text.substr(text.size() - 18), "  </body>\n</opml>\n");
    // Line ends are LF only.
    EXPECT_EQ(text.find('\r'), std::string::npos);

    // Reading the export back gives the same pairs in the same order.
    EXPECT_EQ(ReadOpml(text), (Feeds{{subs[0].name, subs[0].feedUrl}, {subs[1].name, subs[1].feedUrl}}));
}

TEST(Opml, OutlinesFromOtherPrograms)
{
    const char* text = R"(<?xml version="1.0"?>
<opml version="1.0"><head><title>Mine</title></head><body>
  <outline text="Folder">
    <outline type="rss" title="By title" xmlUrl="https://a/feed"/>
    <outline type="rss" text="Lower case" xmlurl='https://b/feed'/>
  </outline>
  <outline text="No feed" htmlUrl="https://c/"/>
  <outline xmlUrl="https://d/feed"/>
</body></opml>)";
    // Outlines nested in a folder are found. title is used when text is absent, and the attribute
    // is also matched as lower-case xmlurl. An outline without a feed URL is skipped, while one
    // without a name keeps an empty name.
    EXPECT_EQ(ReadOpml(text),
              (Feeds{{"By title", "https://a/feed"}, {"Lower case", "https://b/feed"}, {"", "https://d/feed"}}));
}

TEST_F(OpmlFile, FileBounds)
{
    const std::string good = "<opml><body><outline text='A' xmlUrl='https://a/f'/></body></opml>";
    EXPECT_EQ(ParseOpmlFile(Write("good.opml", good)), (Feeds{{"A", "https://a/f"}}));
    EXPECT_TRUE(ParseOpmlFile(Write("empty.opml", "")).empty());
    EXPECT_TRUE(ParseOpmlFile(dir_ + "/missing.opml").empty());
    // A missing file and a directory path both give an empty list, just like an empty file.
    EXPECT_TRUE(ParseOpmlFile(dir_).empty());
    std::string big = good;
    // A valid document padded past 11 MiB is refused whole rather than parsed.
    big.append(11u << 20, ' ');
    EXPECT_TRUE(ParseOpmlFile(Write("big.opml", big)).empty());
}
