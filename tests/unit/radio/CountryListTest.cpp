// The country-list worker: what it fetches, what it keeps, and the order of
// its hand-over (names, then the flags, then the ready call).
#include "RadioTestSupport.h"

#include <future>

using namespace radiotest;

namespace {

// The worker is expected to ask for countries with broken stations hidden, ordered by station
// count, largest first.
const std::string kCountriesPath = "/json/countries?hidebroken=true&order=stationcount&reverse=true";

// A snapshot of g_countries taken inside the ready callback, so the test sees the state at the
// moment of that call.
struct SeenAtReady {
    bool loaded = false;
    bool loading = true;
    std::vector<std::string> names;
    int calls = 0;
};

// Runs the worker on a thread of its own, as the dialog does.
SeenAtReady RunWorker()
{
    // A stale name and loading set to true. Each test checks both have been replaced by the time
    // the callback runs.
    g_countries.names = {"stale"};
    g_countries.loaded = false;
    g_countries.loading = true;
    SeenAtReady seen;
    // The lambda counts calls and copies the globals as they are when called. join ensures seen is
    // complete before it is returned.
    std::thread worker(LoadCountries, [&seen] {
        ++seen.calls;
        seen.loaded = g_countries.loaded;
        seen.loading = g_countries.loading;
        seen.names = g_countries.names;
    });
    worker.join();
    return seen;
}

}  // namespace

class CountryListWorker : public RadioTest {};

TEST_F(CountryListWorker, KeepsNamedCountriesInTheDirectorysOrderThenSignals)
{
    LocalHttpServer server(Routes({{kCountriesPath, R"([
        {"name":"The United States Of America","iso_3166_1":"US","stationcount":6500},
        {"name":"Germany","iso_3166_1":"DE","stationcount":3000},
        {"name":"","iso_3166_1":"XX","stationcount":40},
        {"iso_3166_1":"YY","stationcount":30},
        {"name":"C\u00f4te d'Ivoire","iso_3166_1":"CI","stationcount":12}
    ])"}}));
    UseRadioBrowser(server);
    const SeenAtReady seen = RunWorker();

    const std::vector<std::string> expected{"The United States Of America", "Germany", "C\xC3\xB4te d'Ivoire"};
    // One ready call, with loaded already set and loading already cleared when it runs, so the
    // names were in place before the signal.
    EXPECT_EQ(seen.calls, 1);
    EXPECT_TRUE(seen.loaded);
    EXPECT_FALSE(seen.loading);
    EXPECT_EQ(seen.names, expected);
    EXPECT_EQ(g_countries.names, expected);
    EXPECT_EQ(Targets(server), std::vector<std::string>{kCountriesPath});
    // rfind at position 0 checks that the User-Agent starts with kHttpUserAgent.
    EXPECT_EQ(server.Requests()[0].Get("User-Agent").rfind(kHttpUserAgent, 0), 0u);
}

TEST_F(CountryListWorker, AFailedFetchStillEndsLoadedWithAnEmptyList)
{
    struct Case {
        const char* what;
        RequestHandler handler;
    };
    // Three failures: a server error, a body shorter than its Content-Length, and a server that
    // never answers.
    const Case cases[] = {
        {"error page", [](const SeenRequest&, ServerConnection& c) { c.Send(HttpResponse(500, "oops")); }},
        {"truncated", [](const SeenRequest&, ServerConnection& c) {
             c.Send("HTTP/1.1 200 OK\r\nContent-Length: 400\r\nConnection: close\r\n\r\n[{\"name\":\"Germany\"},{\"na");
         }},
        {"silent", [](const SeenRequest&, ServerConnection& c) { c.WaitForClientToLeave(std::chrono::seconds(30)); }},
    };
    for (const Case& c : cases) {
        LocalHttpServer server(c.handler);
        UseRadioBrowser(server);
        const auto start = std::chrono::steady_clock::now();
        const SeenAtReady seen = RunWorker();
        // Even the silent server must be given up within eight seconds. Each case ends with one
        // call, loaded set, and the stale name gone.
        EXPECT_LT(SecondsSince(start), 8.0) << c.what;
        EXPECT_EQ(seen.calls, 1) << c.what;
        EXPECT_TRUE(seen.loaded) << c.what;
        EXPECT_FALSE(seen.loading) << c.what;
        EXPECT_TRUE(g_countries.names.empty()) << c.what;
    }
}

TEST_F(CountryListWorker, TheListComesFromTheServerTheSearchesUse)
{
    LocalHttpServer broken(Always("Service Unavailable"));
    LocalHttpServer good(Routes({{kCountriesPath, R"([{"name":"Austria"}])"},
                                 {"/json/stations/search?limit=100&hidebroken=true&country=Austria&order=clickcount&reverse=true",
                                  R"([{"name":"FM4","url":"http://fm4.invalid/"}])"}}));
    // The variable lists two servers separated by a comma. The first always fails, so the worker
    // must go on to the second.
    Point("CORVANE_RADIOBROWSER_URL", broken.Url("") + "," + good.Url(""));
    RunWorker();
    ASSERT_EQ(g_countries.names, std::vector<std::string>{"Austria"});

    std::vector<DirectoryStation> results;
    // An empty query plus the country name must produce the station search path listed above.
    ASSERT_TRUE(SearchRadioBrowser("", g_countries.names[0], results));
    EXPECT_EQ(results[0].name, "FM4");
    // The broken server is asked only once, for the countries. The station search is expected to
    // go straight to the server that answered, which therefore sees two requests.
    EXPECT_EQ(broken.Requests().size(), 1u);
    EXPECT_EQ(good.Requests().size(), 2u);
}
