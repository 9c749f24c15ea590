// Feeds as podcasts publish them, broken ones, and hostile ones.
#include "platform/TextEncoding.h"
#include "podcasts/FeedReader.h"
#include "podcasts/FeedText.h"
#include "unit/net/NetTestSupport.h"

#include <chrono>
#include <gtest/gtest.h>
#include <random>

using namespace nettest;

namespace {

// The sample feed shared by the reader test and the fetch tests. It has four item tags, but only
// the first two have both a title and an enclosure URL, so two episodes are expected. The channel
// also carries an itunes:title and an image title, and neither may replace the plain channel
// title.
const char* kRss = R"(<?xml version="1.0" encoding="UTF-8"?>
<rss version="2.0" xmlns:itunes="http://www.itunes.com/dtds/podcast-1.0.dtd"
     xmlns:podcast="https://podcastindex.org/namespace/1.0" xmlns:atom="http://www.w3.org/2005/Atom">
  <channel>
    <title>Tea &amp; Talk</title>
    <atom:link href="https://example.com/feed.xml" rel="self" type="application/rss+xml"/>
    <itunes:title>Not the channel title</itunes:title>
    <image><title>Logo title</title><url>https://example.com/logo.png</url></image>
    <item>
      <title>
        <![CDATA[Tom &amp; Jerry]]>
      </title>
      <itunes:title>Short name</itunes:title>
      <description><![CDATA[<p>First <b>show</b></p>]]></description>
      <enclosure url="https://example.com/1.mp3?a=1&amp;b=2" length="100" type="audio/mpeg"/>
      <pubDate>Tue, 10 Jun 2025 09:00:00 +0000</pubDate>
      <guid isPermaLink="false">ep-1</guid>
      <itunes:duration>1:02:03</itunes:duration>
      <podcast:chapters url="https://example.com/1.json" type="application/json+chapters"/>
    </item>
    <item>
      <title>Caf&#233; &#xE9;t&#xE9; &#70000;</title>
      <enclosure url='https://example.com/2.m4a' type='audio/mp4'/>
      <itunes:duration>62:03</itunes:duration>
    </item>
    <item><title>No audio</title><description>text only</description></item>
    <item><enclosure url="https://example.com/untitled.mp3"/></item>
  </channel>
</rss>)";

}  // namespace

TEST(FeedReader, ReadsRssItemsWithItunesAndChapterTags)
{
    // ReadFeed parses a whole document held in memory. The fetch test below expects the same title
    // and counts for this feed when it arrives over HTTP.
    const FeedContent feed = ReadFeed(kRss);
    EXPECT_EQ(feed.channelTitle, "Tea & Talk");
    // itemTagCount counts every item element, including the two that yield no episode. The
    // episodes list keeps only items with both a title and an enclosure URL.
    EXPECT_EQ(feed.itemTagCount, 4);
    ASSERT_EQ(feed.episodes.size(), 2u);

    const Episode& first = feed.episodes[0];
    // The title is whitespace around a CDATA section. The expected value shows the whitespace
    // trimmed, the "&amp;" inside the CDATA decoded as well, and the itunes:title not preferred.
    EXPECT_EQ(first.title, "Tom & Jerry");
    // The description keeps its markup exactly as the CDATA gave it. Removing tags is left to
    // EpisodeLine.
    EXPECT_EQ(first.description, "<p>First <b>show</b></p>");
    // The "&amp;" in the enclosure attribute is decoded once, which leaves a usable query string.
    EXPECT_EQ(first.enclosureUrl, "https://example.com/1.mp3?a=1&b=2");
    EXPECT_EQ(first.pubDate, "Tue, 10 Jun 2025 09:00:00 +0000");
    EXPECT_EQ(first.guid, "ep-1");
    // 1:02:03 as hours, minutes and seconds is 1*3600 + 2*60 + 3 = 3723.
    EXPECT_EQ(first.durationSeconds, 3723);
    EXPECT_EQ(first.chaptersUrl, "https://example.com/1.json");
    // EpisodeLine takes only the day, month and year from the pubDate ("10 Jun 2025"). It takes
    // the summary from the description with its tags removed.
    EXPECT_EQ(EpisodeLine(first), "Tom & Jerry (10 Jun 2025) - First show");

    // The second item mixes decimal and hex references: &#233; and &#xE9; both give U+00E9, and
    // 70000 decimal is 0x11170.
    const Episode& second = feed.episodes[1];
    // References beyond U+FFFF are proper XML characters and read as such.
    EXPECT_EQ(second.title, "Caf\u00e9 \u00e9t\u00e9 \U00011170");
    EXPECT_EQ(second.enclosureUrl, "https://example.com/2.m4a");
    // 62:03 read as minutes and seconds is 62*60 + 3 = 3723, the same as the first item's hour
    // form.
    EXPECT_EQ(second.durationSeconds, 3723);
    // Single-quoted attributes are read like double-quoted ones. With no chapters tag and no
    // description, those fields stay empty.
    EXPECT_TRUE(second.chaptersUrl.empty());
    EXPECT_TRUE(second.description.empty());
}

TEST(FeedReader, ChannelTitleNeedsAnItemAndComesBeforeIt)
{
    // Each case gives the XML, the expected channel title and the expected itemTagCount.
    struct Case { const char* name; std::string xml; std::string title; int items; };
    // A channel title is expected only when the feed has an item and the title comes before the
    // first one. RSS 1.0 puts items beside the channel rather than inside it, and its title still
    // counts. The last case expects an undeclared &nbsp; not to end the parse.
    const Case cases[] = {
        {"no item", "<rss><channel><title>Lonely</title></channel></rss>", "", 0},
        {"no channel", "<rss><item><title>A</title><enclosure url='u'/></item></rss>", "", 1},
        {"title after item only",
         "<rss><channel><item><title>A</title><enclosure url='u'/></item><title>Late</title></channel></rss>", "", 1},
        {"RSS 1.0 items beside the channel",
         "<rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#' xmlns='http://purl.org/rss/1.0/'>"
         "<channel><title>Old style</title></channel><item><title>A</title><enclosure url='u'/></item></rdf:RDF>",
         "Old style", 1},
        {"undeclared nbsp in recover mode",
         "<rss><channel><title>A&nbsp;B</title><item><title>T</title><enclosure url='u'/></item></channel></rss>",
         "A B", 1},
    };
    for (const Case& c : cases) {
        const FeedContent feed = ReadFeed(c.xml);
        EXPECT_EQ(feed.channelTitle, c.title) << c.name;
        EXPECT_EQ(feed.itemTagCount, c.items) << c.name;
    }
}

TEST(FeedReader, ReadsAtomEntriesWithEnclosureLinks)
{
    // Atom uses entry in place of item, and link rel="enclosure" for the audio. The second entry
    // has only a page link with no rel, so it counts as an item but gives no episode.
    const char* atom = R"(<?xml version="1.0" encoding="utf-8"?>
<feed xmlns="http://www.w3.org/2005/Atom">
  <title type="text">Atom Show</title>
  <entry>
    <title>Entry one</title>
    <id>urn:uuid:1</id>
    <updated>2025-06-10T09:00:00Z</updated>
    <link rel="alternate" href="https://example.com/page"/>
    <link rel="enclosure" type="audio/mpeg" href="https://example.com/a.mp3"/>
    <content type="html">&lt;p&gt;Body&lt;/p&gt;</content>
  </entry>
  <entry><title>Page only</title><link href="https://example.com/p2"/></entry>
</feed>)";
    const FeedContent feed = ReadFeed(atom);
    EXPECT_EQ(feed.channelTitle, "Atom Show");
    // Both entry elements are counted, but only the one with an enclosure link becomes an episode.
    EXPECT_EQ(feed.itemTagCount, 2);
    ASSERT_EQ(feed.episodes.size(), 1u);
    EXPECT_EQ(feed.episodes[0].title, "Entry one");
    EXPECT_EQ(feed.episodes[0].enclosureUrl, "https://example.com/a.mp3");
    // In Atom the id is read into guid, and updated is read into pubDate.
    EXPECT_EQ(feed.episodes[0].guid, "urn:uuid:1");
    EXPECT_EQ(feed.episodes[0].pubDate, "2025-06-10T09:00:00Z");
    // The html content is escaped text, so one round of decoding yields the same markup an RSS
    // description carries in CDATA.
    EXPECT_EQ(feed.episodes[0].description, "<p>Body</p>");
}

TEST(FeedReader, DurationTextInSeconds)
{
    struct Case { const char* text; int seconds; };
    // h:m:s and m:s both give 3723, and a bare number is seconds. A non-numeric part, as in
    // "1:xx", makes the whole value 0. " 90 sec" reads the leading number and ignores the rest.
    // Values past int range clamp to 2147483647 (INT_MAX), whether given as plain seconds or in
    // the hours field.
    const Case cases[] = {
        {"1:02:03", 3723}, {"62:03", 3723}, {"3723", 3723}, {"1:xx", 0}, {"", 0}, {"abc", 0},
        {" 90 sec", 90}, {"0:00:05", 5}, {"99999999999999", 2147483647}, {"99999999:59:59", 2147483647},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DurationSeconds(c.text), c.seconds) << c.text;
}

TEST(FeedReader, BrokenFeedsKeepWhatCameBeforeTheBreak)
{
    // One complete episode, reused to build each broken feed.
    const std::string item = "<item><title>E</title><enclosure url='https://e/1.mp3'/></item>";
    struct Case { const char* name; std::string xml; std::size_t atLeast; };
    // Each case sets a lower bound on episodes. A feed cut inside its third item still yields the
    // two complete ones. A bare ampersand must not lose the later item. An unclosed br may cost
    // its item, so the bound is 0. A Latin-1 declaration must still be read. Invalid UTF-8 bytes
    // must not cost the episode.
    const Case cases[] = {
        {"cut inside the third item", "<rss><channel><title>C</title>" + item + item + "<item><title>Half", 2},
        {"unescaped ampersand", "<rss><channel><title>Q & A</title>" + item + "</channel></rss>", 1},
        {"unclosed tag inside item", "<rss><channel><item><title>E</title><br><enclosure url='u'/></item></channel></rss>", 0},
        {"declaration says Latin-1", "<?xml version='1.0' encoding='ISO-8859-1'?><rss><channel>" + item + "</channel></rss>", 1},
        {"invalid UTF-8", "<rss xmlns:x=\"h\x88\x8bp\"><channel><item><title>A\xC3(B\xFF</title><enclosure url='u'/></item></channel></rss>", 1},
    };
    for (const Case& c : cases) {
        const FeedContent feed = ReadFeed(c.xml);
        EXPECT_GE(feed.episodes.size(), c.atLeast) << c.name;
        for (const Episode& e : feed.episodes) {
            // Whatever survives must still have a title and an enclosure URL. Its title must be
            // valid UTF-8 even when the input bytes were not.
            EXPECT_FALSE(e.title.empty() || e.enclosureUrl.empty()) << c.name;
            EXPECT_TRUE(IsValidUtf8(e.title)) << c.name;
        }
    }
}

TEST(FeedReader, HostileFeedsGiveNothingQuickly)
{
    // Each entity a<i> is two copies of a<i-1>, so a29 would be 2^29 copies of "ha", 2^30 bytes or
    // one GiB, if it were expanded.
    std::string laughs = "<?xml version='1.0'?><!DOCTYPE rss [<!ENTITY a0 'ha'>";
    for (int i = 1; i < 30; ++i)
        laughs += "<!ENTITY a" + std::to_string(i) + " '&a" + std::to_string(i - 1) + ";&a" + std::to_string(i - 1) + ";'>";
    laughs += "]><rss><channel><title>&a29;</title><item><title>&a29;</title><enclosure url='u'/></item></channel></rss>";

    // An external entity that names a local file. The later check for "root:" in titles would show
    // that file's text being pulled in.
    const std::string external = "<?xml version='1.0'?><!DOCTYPE rss [<!ENTITY x SYSTEM 'file:///etc/passwd'>]>"
                                 "<rss><channel><item><title>&x;</title><enclosure url='u'/></item></channel></rss>";
    // The DTD sits on a loopback port where nothing is expected to listen, and &evil; is defined
    // only there.
    const std::string externalDtd = "<?xml version='1.0'?><!DOCTYPE rss SYSTEM 'http://127.0.0.1:9/evil.dtd'>"
                                    "<rss><channel><item><title>&evil;</title><enclosure url='u'/></item></channel></rss>";
    // 200000 unclosed item elements. The reader must neither exhaust the stack nor run long.
    std::string deep = "<rss><channel>";
    for (int i = 0; i < 200000; ++i)
        deep += "<item>";
    // One MiB of seeded random bytes in the range 1..255, so there is no NUL. The fixed seed makes
    // every run see the same bytes.
    std::string binary(1 << 20, '\0');
    std::mt19937 random(7);
    for (char& c : binary)
        c = static_cast<char>(random() % 255 + 1);
    // The title text alone is kMaxFeedBytes long, so the document passes the size bound before it
    // could end.
    std::string huge = "<rss><channel><title>";
    huge.append(kMaxFeedBytes, 'x');

    // Case holds a reference; the strings it points at are locals above and outlive the array.
    struct Case { const char* name; const std::string& xml; };
    const Case cases[] = {
        {"entity expansion", laughs}, {"external entity", external}, {"external DTD", externalDtd},
        {"deep nesting", deep}, {"binary", binary}, {"over the size bound", huge},
    };
    for (const Case& c : cases) {
        const auto start = std::chrono::steady_clock::now();
        const FeedContent feed = ReadFeed(c.xml);
        // Every input must finish within ten seconds. The 100-byte ceiling on titles catches
        // expanded entity text and the oversized title.
        EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 10.0) << c.name;
        EXPECT_LT(feed.channelTitle.size(), 100u) << c.name;
        for (const Episode& e : feed.episodes) {
            EXPECT_LT(e.title.size(), 100u) << c.name;
            EXPECT_EQ(e.title.find("root:"), std::string::npos) << c.name;
        }
    }
}

class FeedFetch : public NetTest {};

TEST_F(FeedFetch, CountsItemsAndEpisodesAndKeepsTheTitleWhenThereIsNone)
{
    // /feed serves kRss, /empty-channel serves a titled channel with no items, and any other path
    // gets a 404.
    LocalHttpServer server([](const SeenRequest& r, ServerConnection& c) {
        if (r.target == "/feed")
            c.Send(HttpResponse(200, kRss));
        else if (r.target == "/empty-channel")
            c.Send(HttpResponse(200, "<rss><channel><title>X</title></channel></rss>"));
        else
            c.Send(HttpResponse(404, "no such feed"));
    });
    // The caller's title and five placeholder episodes show which outputs FetchFeed overwrites.
    // After a good fetch, the title and the two parsed episodes replace them.
    std::string title = "default";
    std::vector<Episode> episodes(5);
    FetchDiagnostics d;
    EXPECT_TRUE(FetchFeed(server.Url("/feed"), "", "", title, episodes, &d));
    EXPECT_EQ(title, "Tea & Talk");
    EXPECT_EQ(episodes.size(), 2u);
    EXPECT_EQ(d.status, 200u);
    EXPECT_EQ(d.itemTagCount, 4);
    EXPECT_EQ(d.episodeCount, 2);

    title = "default";
    FetchDiagnostics none;
    // A feed with no episodes returns false and leaves the caller's title alone, even though the
    // channel has one. It still empties the episode list.
    EXPECT_FALSE(FetchFeed(server.Url("/empty-channel"), "", "", title, episodes, &none));
    EXPECT_EQ(title, "default");
    EXPECT_TRUE(episodes.empty());

    FetchDiagnostics missing;
    // The 404 is recorded in the diagnostics, and the report text shows it on its own line.
    EXPECT_FALSE(FetchFeed(server.Url("/gone"), "", "", title, episodes, &missing));
    EXPECT_EQ(missing.status, 404u);
    EXPECT_NE(FeedDiagnosticsText(server.Url("/gone"), missing).find("HTTP status: 404\r\n"), std::string::npos);
}

TEST_F(FeedFetch, OversizedFeedIsAbandoned)
{
    LocalHttpServer server([](const SeenRequest&, ServerConnection& c) {
        // There is no Content-Length and the connection closes, so only the byte bound can stop
        // the read. The loop sends one-MiB blocks until past kMaxFeedBytes, or stops early when a
        // send fails.
        c.Send("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n<rss><channel><item><title>");
        const std::string block(1 << 20, 'x');
        for (std::size_t sent = 0; sent <= kMaxFeedBytes; sent += block.size()) {
            if (!c.Send(block))
                return;
        }
    });
    std::string title;
    std::vector<Episode> episodes;
    FetchDiagnostics d;
    // The fetch must fail with an error code, and the byte count it reports never exceeds the
    // bound.
    EXPECT_FALSE(FetchFeed(server.Url("/huge"), "", "", title, episodes, &d));
    EXPECT_NE(d.lastError, 0u);
    EXPECT_LE(d.bytesReceived, kMaxFeedBytes);
}

TEST_F(FeedFetch, UnreachableServerReport)
{
    // A port nothing listens on: bind one, note it, close it.
    int port = 0;
    {
        // The probe binds a port and releases it when this scope ends, so the fetch below expects
        // the connection to be refused.
        LocalHttpServer probe([](const SeenRequest&, ServerConnection&) {});
        port = probe.Port();
    }
    const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/feed.xml";
    std::string title;
    std::vector<Episode> episodes;
    FetchDiagnostics d;
    EXPECT_FALSE(FetchFeed(url, "", "", title, episodes, &d));
    // In the expected report the status reads "(not reached)", and the error code and text come
    // from the diagnostics. Every count is zero. The final line has no CR LF, and no preview
    // section follows.
    const std::string expected = "Feed URL:\r\n" + url + "\r\n\r\nHTTP status: (not reached)\r\nNetwork error: " +
                                 std::to_string(d.lastError) + " - " + d.errorText +
                                 "\r\nBytes received: 0\r\n<item> tags in XML: 0\r\n"
                                 "Episodes extracted (had audio URL + title): 0";
    EXPECT_NE(d.lastError, 0u);
    EXPECT_FALSE(d.errorText.empty());
    EXPECT_EQ(FeedDiagnosticsText(url, d), expected);
}
