/*
 * RadioTest's SetUp points all three directory variables at ClosedPortUrl and turns proxies off.
 * Each test then points one variable at its own server through UseRadioBrowser, UseTuneIn,
 * UseIHeart or Point. Routes and Always build the handlers those servers run, Targets and
 * WaitForRequests read back what was asked, and ExpectStations compares the parsed records.
 */
#pragma once
// Shared pieces of the directory tests: every directory pointed at a local
// server (or at a closed port, so nothing can leave the machine), short time
// limits, and a comparison of station records that names the field.
#include "../net/LocalHttpServer.h"
#include "net/HttpClient.h"
#include "radio/StationDirectories.h"

#include <chrono>
#include <cstdlib>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace radiotest {

inline std::string ClosedPortUrl()
{
    // A function-local static, so the address is worked out once from a server that lives only
    // inside this lambda, and every later call returns the same string.
    static const std::string url = [] {
        LocalHttpServer closed([](const SeenRequest&, ServerConnection&) {});
        return closed.Url("");
    }();
    return url;
}

// Answers each path and query from the table (exact match) with 200, and
// anything else with 404.
inline RequestHandler Routes(std::map<std::string, std::string> routes)
{
    // The table is moved into the handler. Lookup is on the whole target, path and query together,
    // so a changed query gives 404.
    return [routes = std::move(routes)](const SeenRequest& r, ServerConnection& c) {
        const auto it = routes.find(r.target);
        c.Send(it == routes.end() ? HttpResponse(404, "no such page") : HttpResponse(200, it->second));
    };
}

inline RequestHandler Always(std::string body)
{
    return [body = std::move(body)](const SeenRequest&, ServerConnection& c) { c.Send(HttpResponse(200, body)); };
}

inline std::vector<std::string> Targets(const LocalHttpServer& server)
{
    std::vector<std::string> targets;
    for (const SeenRequest& r : server.Requests())
        targets.push_back(r.target);
    return targets;
}

// Waits up to `limit` for the server to have seen `count` requests.
inline bool WaitForRequests(const LocalHttpServer& server, std::size_t count,
                            std::chrono::milliseconds limit = std::chrono::milliseconds(5000))
{
    // Uses the steady clock so a change of system time cannot move the deadline. It polls every 10
    // ms and gives up once past the deadline.
    const auto end = std::chrono::steady_clock::now() + limit;
    while (server.Requests().size() < count) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

inline double SecondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

inline void ExpectStations(const std::vector<DirectoryStation>& got, const std::vector<DirectoryStation>& want)
{
    // As a fatal assertion inside a helper, a size mismatch returns from this function only, so
    // the field checks never index past the shorter vector.
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
        SCOPED_TRACE("station " + std::to_string(i) + " " + want[i].name);
        EXPECT_EQ(got[i].name, want[i].name);
        EXPECT_EQ(got[i].url, want[i].url);
        EXPECT_EQ(got[i].stationId, want[i].stationId);
        EXPECT_EQ(got[i].location, want[i].location);
        EXPECT_EQ(got[i].codec, want[i].codec);
        EXPECT_EQ(got[i].bitrate, want[i].bitrate);
        EXPECT_EQ(got[i].source, want[i].source);
        EXPECT_EQ(got[i].stationUuid, want[i].stationUuid);
    }
}

class RadioTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Both spellings are set to "*", so no proxy setting applies to any host.
        setenv("no_proxy", "*", 1);
        setenv("NO_PROXY", "*", 1);
        for (const char* name : {"CORVANE_RADIOBROWSER_URL", "CORVANE_TUNEIN_URL", "CORVANE_IHEART_URL"})
            setenv(name, ClosedPortUrl().c_str(), 1);
        SetHttpTimeouts({2000, 800, 4000});
    }
    // Restores a default HttpTimeouts so the shortened limits do not carry into later tests.
    void TearDown() override { SetHttpTimeouts(HttpTimeouts{}); }

    static void Point(const char* variable, const std::string& url) { setenv(variable, url.c_str(), 1); }
    static void UseRadioBrowser(const LocalHttpServer& s) { Point("CORVANE_RADIOBROWSER_URL", s.Url("")); }
    static void UseTuneIn(const LocalHttpServer& s) { Point("CORVANE_TUNEIN_URL", s.Url("")); }
    static void UseIHeart(const LocalHttpServer& s) { Point("CORVANE_IHEART_URL", s.Url("")); }
};

}  // namespace radiotest
