// TuneIn's OPML search against a local server: the request, which outline
// elements become stations, and the decoding of their attributes.
#include "RadioTestSupport.h"

using namespace radiotest;

namespace {

// Besides the expected stations, the answer holds outlines that must be skipped: a link, an audio
// outline without a URL, one with empty text, and one whose type is Audio with a capital. s4 has a
// single-quoted URL, subtext before text and an explicit closing tag. s6 sits inside a non-audio
// outline. s1 and s7 carry entities escaped once and more than once.
const std::string kAnswer = R"(<?xml version="1.0" encoding="UTF-8"?>
<opml version="1">
 <head><title>Search Results: rock &amp; roll</title><status>200</status></head>
 <body>
  <outline type="link" text="More Stations" URL="http://opml.invalid/Search.ashx?query=rock&amp;page=2"/>
  <outline type="audio" text="Rock &amp;amp; Roll &apos;n&apos; &quot;Blues&quot; Caf&#233;"
           URL="http://opml.invalid/Tune.ashx?id=s1&amp;formats=mp3,aac" bitrate="128" reliability="99"
           guide_id="s1" subtext="Paris, France" item="station" image="http://img.invalid/s1.png"/>
  <outline type="audio" text="No URL" bitrate="64"/>
  <outline type="audio" text="" URL="http://opml.invalid/Tune.ashx?id=s3"/>
  <outline type="audio" subtext="Before the text" text="Low Rate" URL='http://opml.invalid/Tune.ashx?id=s4'></outline>
  <outline type="Audio" text="Wrong case type" URL="http://opml.invalid/Tune.ashx?id=s5"/>
  <outline text="Stations" key="stations">
   <outline type="audio" text="Nested" URL="http://opml.invalid/Tune.ashx?id=s6" bitrate="96kbps"/>
  </outline>
  <outline type="audio" text="Odd &amp;amp;amp;lt; name" URL="http://opml.invalid/Tune.ashx?id=s7" bitrate="-5"/>
 </body>
</opml>)";

// Builds an expected TuneIn station; fields not passed keep their defaults.
DirectoryStation TI(std::string name, std::string url, std::string location, int bitrate)
{
    DirectoryStation s;
    s.name = std::move(name);
    s.url = std::move(url);
    s.location = std::move(location);
    s.bitrate = bitrate;
    s.source = kSourceTuneIn;
    return s;
}

}  // namespace

class TuneInSearch : public RadioTest {};

TEST_F(TuneInSearch, RequestsTheOpmlSearchWithTheEncodedTerm)
{
    LocalHttpServer server(Always(kAnswer));
    UseTuneIn(server);
    std::vector<DirectoryStation> results;
    // ASSERT rather than EXPECT, since the lines below index the first request.
    ASSERT_TRUE(SearchTuneIn("rock & roll", results));
    ASSERT_EQ(server.Requests().size(), 1u);
    // The space is form-encoded as + and the & as %26, so the & cannot split the query.
    EXPECT_EQ(server.Requests()[0].target, "/Search.ashx?query=rock+%26+roll");
    EXPECT_EQ(server.Requests()[0].All("Accept"), std::vector<std::string>{"*/*"});
    EXPECT_EQ(server.Requests()[0].Get("User-Agent"), kHttpUserAgent);
}

TEST_F(TuneInSearch, AudioOutlinesWithTextAndUrlBecomeStationsInDocumentOrder)
{
    LocalHttpServer server(Always(kAnswer));
    UseTuneIn(server);
    // The stale entry must be gone afterwards: the search replaces the list rather than appending
    // to it.
    std::vector<DirectoryStation> results{TI("stale", "http://stale", "", 0)};
    ASSERT_TRUE(SearchTuneIn("rock", results));
    // bitrate is read from its leading number: an absent one gives 0, 96kbps gives 96 and -5 stays
    // negative. subtext becomes the location wherever it appears among the attributes.
    ExpectStations(results, {
        TI("Rock & Roll 'n' \"Blues\" Caf\xC3\xA9", "http://opml.invalid/Tune.ashx?id=s1&formats=mp3,aac",
           "Paris, France", 128),
        TI("Low Rate", "http://opml.invalid/Tune.ashx?id=s4", "Before the text", 0),
        TI("Nested", "http://opml.invalid/Tune.ashx?id=s6", "", 96),
        // Only the three escapes TuneIn doubles are undone a second time.
        TI("Odd &lt; name", "http://opml.invalid/Tune.ashx?id=s7", "", -5),
    });
}

// Each of these answers makes the search report false and still empties the list; an audio outline
// with an empty URL counts as no station.
TEST_F(TuneInSearch, AnswersWithoutAudioOutlinesFindNothing)
{
    const std::string cases[] = {
        R"(<opml version="1"><head/><body><outline type="text" text="No stations or shows found"/></body></opml>)",
        R"(<opml version="1"><body/></opml>)",
        R"(<opml version="1"><body><outline type="audio" text="x" URL=""/></body></opml>)",
    };
    for (const std::string& body : cases) {
        LocalHttpServer server(Always(body));
        UseTuneIn(server);
        std::vector<DirectoryStation> results{TI("stale", "http://stale", "", 0)};
        EXPECT_FALSE(SearchTuneIn("x", results)) << body;
        EXPECT_TRUE(results.empty()) << body;
    }
}
