// The podcast directory search against a local stand-in for the service.
#include "podcasts/PodcastSearch.h"
#include "unit/net/NetTestSupport.h"

#include <gtest/gtest.h>

using namespace nettest;

class PodcastSearchTest : public NetTest {
protected:
    // Each test sets the search URL override, and clearing it here keeps it from reaching later
    // tests.
    void TearDown() override
    {
        unsetenv("CORVANE_PODCAST_SEARCH_URL");
        NetTest::TearDown();
    }
};

TEST_F(PodcastSearchTest, AsksForPodcastsAndKeepsCompleteResults)
{
    // Three results: one lacks a feedUrl and one lacks an artistName.
    LocalHttpServer server([](const SeenRequest&, ServerConnection& c) {
        c.Send(HttpResponse(200, R"({"resultCount":3,"results":[
            {"collectionName":"Caf\u00e9 \"Talk\"","feedUrl":"https://a/feed","artistName":"Ann"},
            {"collectionName":"No feed","artistName":"Bob"},
            {"collectionName":"Solo","feedUrl":"https://c/feed"}]})"));
    });
    setenv("CORVANE_PODCAST_SEARCH_URL", server.Url("/").c_str(), 1);
    // The two placeholder entries must be replaced, not appended to.
    std::vector<PodcastSearchResult> results(2);
    ASSERT_TRUE(SearchPodcasts("tea & talk", results));
    // Only results with a feedUrl are kept, and a missing artist is left empty.
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(results[0].name, "Caf\u00e9 \"Talk\"");
    EXPECT_EQ(results[0].artist, "Ann");
    EXPECT_EQ(results[1].feedUrl, "https://c/feed");
    EXPECT_TRUE(results[1].artist.empty());
    // The term is form-encoded, so spaces become + and & becomes %26. The media and limit values
    // are fixed.
    EXPECT_EQ(server.Requests().at(0).target, "/search?term=tea+%26+talk&media=podcast&limit=25");
}

TEST_F(PodcastSearchTest, NothingUsableIsNoResult)
{
    // An empty body, text that is not JSON, an empty results array, results as an object, and a
    // bare array all mean failure with no results.
    for (const char* body : {"", "not json", "{\"results\":[]}", "{\"results\":{}}", "[1,2]"}) {
        LocalHttpServer server([body](const SeenRequest&, ServerConnection& c) { c.Send(HttpResponse(200, body)); });
        setenv("CORVANE_PODCAST_SEARCH_URL", server.Url("").c_str(), 1);
        std::vector<PodcastSearchResult> results;
        EXPECT_FALSE(SearchPodcasts("x", results)) << body;
        EXPECT_TRUE(results.empty()) << body;
    }
}
