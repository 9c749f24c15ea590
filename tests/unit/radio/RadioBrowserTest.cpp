// RadioBrowser search and click counter against a local server: the exact
// request, the fields read from each station object, what is dropped, and
// how another server is tried when one fails.
#include "RadioTestSupport.h"

#include <atomic>

using namespace radiotest;
using namespace std::chrono_literals;

namespace {

// Every search target starts with this prefix, and the tests append the expected name and country
// parameters to it.
const std::string kBase = "/json/stations/search?limit=100&hidebroken=true";

// The array mixes objects that should be read with ones that should be dropped. Objects without a
// name or any address are dropped, as are a numeric name and the non-object elements. The name
// inside the nested extra object must never be taken as a station.
const std::string kStations = R"([
 {"changeuuid":"c1","stationuuid":"9617a958-0601-11e8-ae97-52543be04c81","name":"Jazz FM",
  "url":"http://jazz.invalid/listen.pls","url_resolved":"http://jazz.invalid/stream",
  "country":"United Kingdom","codec":"MP3","bitrate":128,"tags":"jazz,smooth"},
 {"stationuuid":"u2","name":"Only url","url":"http://only.invalid/a","url_resolved":"","country":"","codec":"AAC","bitrate":0},
 {"stationuuid":"u3","url":"http://noname.invalid/","url_resolved":"http://noname.invalid/","country":"France"},
 {"stationuuid":"u4","name":"No url","url":"","url_resolved":""},
 {"stationuuid":"u5","name":"Caf\u00e9 \"Quote\" \\ Back","url_resolved":"http://esc.invalid/a?b=1\u0026c=2",
  "country":"C\u00f4te d'Ivoire","bitrate":"96","extra":{"nested":{"deeper":[1,2,{"name":"not a station"}]}}},
 {"name":"Float rate","url":"http://float.invalid/","bitrate":63.9,"codec":null},
 {"name":123,"url":"http://number-name.invalid/"},
 {"name": "Spaced", "url": "http://spaced.invalid/"},
 "text", 42, null, []
])";

// Builds an expected RadioBrowser station. stationId stays empty and the uuid is compared instead.
DirectoryStation RB(std::string name, std::string url, std::string location, std::string codec, int bitrate,
                    std::string uuid)
{
    DirectoryStation s;
    s.name = std::move(name);
    s.url = std::move(url);
    s.location = std::move(location);
    s.codec = std::move(codec);
    s.bitrate = bitrate;
    s.source = kSourceRadioBrowser;
    s.stationUuid = std::move(uuid);
    return s;
}

}  // namespace

class RadioBrowserSearch : public RadioTest {};

TEST_F(RadioBrowserSearch, RequestsTheBaseQueryWithNameAndCountryAsGiven)
{
    struct Case {
        const char* term;
        const char* country;
        std::string query;
    };
    // Term and country become form-encoded name and country parameters: blanks as "+", "&" and "'"
    // as percent escapes, and each non-ASCII byte escaped. A country with no term also asks for
    // ordering by click count, reversed, and an empty term and country add nothing.
    const Case cases[] = {
        {"", "Germany", "&country=Germany&order=clickcount&reverse=true"},
        {"jazz", "", "&name=jazz"},
        {"jazz", "Germany", "&name=jazz&country=Germany"},
        {"rock & roll", "C\xC3\xB4te d'Ivoire", "&name=rock+%26+roll&country=C%C3%B4te+d%27Ivoire"},
        {"", "", ""},
    };
    LocalHttpServer server(Always(kStations));
    UseRadioBrowser(server);
    for (const Case& c : cases) {
        std::vector<DirectoryStation> results;
        EXPECT_TRUE(SearchRadioBrowser(c.term, c.country, results));
        ASSERT_FALSE(server.Requests().empty());
        // The server is shared across cases, so the last request seen is the one this case made.
        EXPECT_EQ(server.Requests().back().target, kBase + c.query) << c.term << " / " << c.country;
    }
}

TEST_F(RadioBrowserSearch, IdentifiesItselfAsCorvaneWithItsVersion)
{
    LocalHttpServer server(Always(kStations));
    UseRadioBrowser(server);
    std::vector<DirectoryStation> results;
    SearchRadioBrowser("jazz", "", results);
    ASSERT_EQ(server.Requests().size(), 1u);
    const auto agents = server.Requests()[0].All("User-Agent");
    ASSERT_EQ(agents.size(), 1u);
    // rfind at position 0 is a starts-with test: the agent must begin with kHttpUserAgent followed
    // by " (".
    EXPECT_EQ(agents[0].rfind(std::string(kHttpUserAgent) + " (", 0), 0u) << agents[0];
    EXPECT_EQ(server.Requests()[0].All("Accept"), std::vector<std::string>{"*/*"});
}

TEST_F(RadioBrowserSearch, ReadsEachStationObjectInOrderAndDropsThoseWithoutNameOrUrl)
{
    LocalHttpServer server(Always(kStations));
    UseRadioBrowser(server);
    std::vector<DirectoryStation> results{RB("stale", "http://stale", "", "", 1, "")};
    ASSERT_TRUE(SearchRadioBrowser("jazz", "", results));
    ExpectStations(results, {
        RB("Jazz FM", "http://jazz.invalid/stream", "United Kingdom", "MP3", 128,
           "9617a958-0601-11e8-ae97-52543be04c81"),
        RB("Only url", "http://only.invalid/a", "", "AAC", 0, "u2"),
        RB("Caf\xC3\xA9 \"Quote\" \\ Back", "http://esc.invalid/a?b=1&c=2", "C\xC3\xB4te d'Ivoire", "", 0, "u5"),
        RB("Float rate", "http://float.invalid/", "", "", 63, ""),
        // Blanks between the tokens mean nothing to a JSON parser.
        RB("Spaced", "http://spaced.invalid/", "", "", 0, ""),
    });
}

TEST_F(RadioBrowserSearch, NothingFoundClearsTheResults)
{
    struct Case {
        const char* what;
        std::string body;
    };
    const Case cases[] = {
        {"empty array", "[]"},
        {"only unusable objects", R"([{"name":"x"},{"url":"http://y"}])"},
        {"error object", R"({"error":"too many requests"})"},
        {"empty body", ""},
    };
    for (const Case& c : cases) {
        LocalHttpServer server(Always(c.body));
        UseRadioBrowser(server);
        // Each case starts from a stale entry, so finding nothing must both return false and empty
        // the vector.
        std::vector<DirectoryStation> results{RB("stale", "http://stale", "", "", 1, "")};
        EXPECT_FALSE(SearchRadioBrowser("jazz", "", results)) << c.what;
        EXPECT_TRUE(results.empty()) << c.what;
    }
}

TEST_F(RadioBrowserSearch, AFailingServerIsLeftForTheNextAndTheOneThatAnsweredIsKept)
{
    LocalHttpServer broken([](const SeenRequest&, ServerConnection& c) {
        c.Send(HttpResponse(500, "<html>Bad gateway</html>"));
    });
    LocalHttpServer good(Always(kStations));
    // The variable holds a comma-separated list, with blanks around a comma allowed: a closed
    // port, a server answering 500 with HTML, then the good server.
    Point("CORVANE_RADIOBROWSER_URL", ClosedPortUrl() + "," + broken.Url("") + " , " + good.Url("/"));

    std::vector<DirectoryStation> results;
    ASSERT_TRUE(SearchRadioBrowser("jazz", "", results));
    EXPECT_EQ(results.front().name, "Jazz FM");
    EXPECT_EQ(Targets(broken), std::vector<std::string>{kBase + "&name=jazz"});
    EXPECT_EQ(Targets(good), std::vector<std::string>{kBase + "&name=jazz"});

    // Later requests go straight to the server that answered.
    ASSERT_TRUE(SearchRadioBrowser("", "Germany", results));
    // The second search went only to the server that answered, so the broken server's count is
    // still 1.
    EXPECT_EQ(broken.Requests().size(), 1u);
    EXPECT_EQ(good.Requests().size(), 2u);
}

TEST_F(RadioBrowserSearch, GivesUpAfterThreeServers)
{
    LocalHttpServer broken1(Always("{"));
    LocalHttpServer broken2(Always("<html/>"));
    LocalHttpServer good(Always(kStations));
    // Of the four listed servers, three fail: no connection, a cut-off "{", and HTML. The search
    // gives up before the fourth, which sees no request.
    Point("CORVANE_RADIOBROWSER_URL", ClosedPortUrl() + "," + broken1.Url("") + "," + broken2.Url("") + "," + good.Url(""));
    std::vector<DirectoryStation> results;
    EXPECT_FALSE(SearchRadioBrowser("jazz", "", results));
    EXPECT_EQ(broken1.Requests().size(), 1u);
    EXPECT_EQ(broken2.Requests().size(), 1u);
    EXPECT_TRUE(good.Requests().empty());
}

class RadioBrowserClick : public RadioTest {};

TEST_F(RadioBrowserClick, PlayedRadioBrowserStationsAreCountedOthersAreNot)
{
    LocalHttpServer server(Always(R"({"ok":true,"message":"retrieved station url"})"));
    UseRadioBrowser(server);

    // This station has a uuid but a TuneIn source, and the next has the right source but no uuid.
    // Only the third should produce a request, to /json/url/ followed by its uuid.
    DirectoryStation tuneIn = RB("T", "http://t", "", "", 0, "a-uuid");
    tuneIn.source = kSourceTuneIn;
    const DirectoryStation noUuid = RB("N", "http://n", "", "", 0, "");
    CountStationClick(tuneIn);
    CountStationClick(noUuid);
    CountStationClick(RB("Jazz FM", "http://jazz", "", "", 0, "9617a958-0601-11e8-ae97-52543be04c81"));

    ASSERT_TRUE(WaitForRequests(server, 1));
    // The click request may arrive after CountStationClick returns. The test waits for one
    // request, then pauses so that requests for the other two stations would also have time to
    // arrive if they were sent.
    std::this_thread::sleep_for(200ms);
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].target, "/json/url/9617a958-0601-11e8-ae97-52543be04c81");
    EXPECT_EQ(requests[0].Get("User-Agent").rfind(kHttpUserAgent, 0), 0u);
}

