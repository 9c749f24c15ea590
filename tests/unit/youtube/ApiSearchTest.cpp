// Searching through the Data API on a local server, its pages, its failures
// and the fall-back to the extractor; and reading pasted links.
#include "YouTubeTestSupport.h"

#include "../net/LocalHttpServer.h"
#include "youtube/YouTubeSearch.h"

#include <gtest/gtest.h>

namespace {

// Of the four items, only the first and the fourth are expected as results: one without a title
// and one without a videoId are skipped. An empty channelTitle is still accepted, and the "videoId
// title" description must not confuse the reader.
const char* kAnswer = R"({
 "kind": "youtube#searchListResponse",
 "nextPageToken": "CBkQAA",
 "items": [
  {"id": {"kind": "youtube#video", "videoId": "dQw4w9WgXcQ"},
   "snippet": {"title": "Never \"Gonna\"", "channelTitle": "Rick", "description": "videoId title"}},
  {"id": {"kind": "youtube#video", "videoId": "noTitle"}, "snippet": {"channelTitle": "X"}},
  {"id": {"kind": "youtube#video"}, "snippet": {"title": "no id"}},
  {"id": {"kind": "youtube#video", "videoId": "second"}, "snippet": {"title": "Two", "channelTitle": ""}}
 ]})";

class ApiSearchTest : public ExtractorTest {
protected:
    void SetUp() override
    {
        ExtractorTest::SetUp();
        // no_proxy set to "*" keeps requests to the local server away from any proxy configured in
        // the environment.
        setenv("no_proxy", "*", 1);
        // Each request is answered with the fixture's current status and body, so a test can
        // change them before searching.
        server = std::make_unique<LocalHttpServer>([this](const SeenRequest&, ServerConnection& c) {
            c.Send(HttpResponse(status, body, "Content-Type: application/json\r\n"));
        });
        ASSERT_TRUE(server->Running());
        setenv("CORVANE_YOUTUBE_API_URL", server->Url("").c_str(), 1);
    }
    void TearDown() override
    {
        unsetenv("CORVANE_YOUTUBE_API_URL");
        server.reset();
        ExtractorTest::TearDown();
    }

    int status = 200;
    std::string body = kAnswer;
    std::unique_ptr<LocalHttpServer> server;
};

TEST_F(ApiSearchTest, AnswerGivesVideosAndTheNextToken)
{
    std::vector<SearchResult> results;
    std::string token;
    SearchPaging paging;
    // The expected request shows the query cleaned. & and quotes are dropped, which leaves two
    // spaces between rock and roll; spaces become %20 and ü becomes its UTF-8 bytes %C3%BC.
    ASSERT_TRUE(YouTubeSearch("rock & roll \"live\" ü", "KEY-1_a", results, token, "", paging));
    EXPECT_EQ(token, "CBkQAA");
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(results[0].id, "dQw4w9WgXcQ");
    EXPECT_EQ(results[0].title, "Never \"Gonna\"");
    EXPECT_EQ(results[0].channel, "Rick");
    EXPECT_EQ(results[1].id, "second");
    EXPECT_TRUE(Calls().empty());  // the extractor was not asked

    // The page token is passed through unchanged as the pageToken parameter.
    ASSERT_TRUE(YouTubeSearch("rock", "KEY-1_a", results, token, "CBkQAA", paging));
    const auto requests = server->Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].target,
              "/youtube/v3/search?part=snippet&type=video&maxResults=25&q=rock%20%20roll%20live%20%C3%BC&key=KEY-1_a");
    EXPECT_EQ(requests[1].target,
              "/youtube/v3/search?part=snippet&type=video&maxResults=25&q=rock&key=KEY-1_a&pageToken=CBkQAA");
}

TEST_F(ApiSearchTest, AnErrorAnswerFallsBackToTheExtractorForTheFirstPageOnly)
{
    status = 403;
    body = R"({"error": {"code": 403, "message": "quotaExceeded"}})";
    // With the API answering 403, the first page comes from the extractor, which is expected to
    // return three results.
    setenv("FAKE_YTDLP_TOTAL", "3", 1);
    std::vector<SearchResult> results;
    std::string token;
    SearchPaging paging;
    ASSERT_TRUE(YouTubeSearch("cats", "KEY", results, token, "", paging));
    EXPECT_EQ(results.size(), 3u);
    EXPECT_EQ(Calls().size(), 1u);

    // A later page that has an API token does not fall back to the extractor and fails without a
    // second extractor call.
    EXPECT_FALSE(YouTubeSearch("cats", "KEY", results, token, "CBkQAA", paging));
    EXPECT_EQ(Calls().size(), 1u);
}

TEST_F(ApiSearchTest, NoKeyNoRequest)
{
    std::vector<SearchResult> results;
    std::string token;
    // An empty key fails before any request is made.
    EXPECT_FALSE(SearchWithApi("cats", "", results, token, ""));
    EXPECT_TRUE(server->Requests().empty());
}

TEST(ApiAnswer, MalformedAnswersFindNothing)
{
    // Empty text, non-JSON, a top-level array, items that is not an array, items that are not
    // objects, a non-string token and truncated JSON must all return false with no results.
    const char* bodies[] = {"", "not json", "[]", R"({"items": {}})", R"({"items": [1, "x", null]})",
                            R"({"nextPageToken": 5, "items": []})", "{\"items\": [" };
    for (const char* b : bodies) {
        std::vector<SearchResult> results;
        std::string token;
        EXPECT_FALSE(ReadApiAnswer(b, results, token)) << b;
        EXPECT_TRUE(results.empty()) << b;
    }
}

TEST(YouTubeLinks, IdsAndKindsComeFromTheLink)
{
    // When list= is present, the id is the playlist id, even beside v=. A /channel/ path or an
    // @handle gives a channel, and query strings and fragments are cut from the id.
    struct Case {
        const char* url;
        bool ok;
        const char* id;
        bool playlist;
        bool channel;
    } cases[] = {
        {"https://www.youtube.com/watch?v=dQw4w9WgXcQ", true, "dQw4w9WgXcQ", false, false},
        {"https://www.youtube.com/watch?v=abc&t=42s", true, "abc", false, false},
        {"https://youtu.be/xyz123?si=share", true, "xyz123", false, false},
        {"https://youtu.be/xyz#t=1", true, "xyz", false, false},
        {"https://www.youtube.com/watch?v=abc&list=PL9&index=2", true, "PL9", true, false},
        {"https://www.youtube.com/playlist?list=PLx#top", true, "PLx", true, false},
        {"https://www.youtube.com/channel/UC123/videos", true, "UC123", false, true},
        {"https://www.youtube.com/@somebody?x=1", true, "somebody", false, true},
        {"https://www.youtube.com/watch?v=", false, "", false, false},
        {"https://www.youtube.com/feed/trending", false, "", false, false},
    };
    for (const Case& c : cases) {
        ParsedLink link;
        EXPECT_EQ(ParseYouTubeUrl(c.url, link), c.ok) << c.url;
        EXPECT_EQ(link.id, c.id) << c.url;
        EXPECT_EQ(link.isPlaylist, c.playlist) << c.url;
        EXPECT_EQ(link.isChannel, c.channel) << c.url;
    }
    // MentionsYouTube finds a link anywhere in free text, even without a scheme.
    EXPECT_TRUE(MentionsYouTube("see youtube.com/x"));
    EXPECT_TRUE(MentionsYouTube("youtube.com"));
    EXPECT_TRUE(MentionsYouTube("youtu.be/a"));
    EXPECT_FALSE(MentionsYouTube("lofi hip hop"));
}

}  // namespace
