#pragma once
// Shared pieces of the update tests: release lists written as the release
// API writes them, and a local server that answers them.
#include "../net/NetTestSupport.h"

#include <chrono>
#include <cstdlib>
#include <functional>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

namespace updatetest {

struct Asset {
    std::string name;
    std::string url;
    std::string digest;   // "sha256:..." or empty for none
};

inline nlohmann::json Release(const std::string& tag, const std::string& notes, const std::vector<Asset>& assets)
{
    nlohmann::json list = nlohmann::json::array();
    for (const Asset& a : assets) {
        nlohmann::json item = {{"name", a.name}, {"browser_download_url", a.url}, {"size", 1}};
        if (!a.digest.empty())
            item["digest"] = a.digest;
        list.push_back(item);
    }
    return {{"tag_name", tag}, {"name", tag}, {"body", notes}, {"draft", false}, {"assets", list}};
}

inline std::string ReleaseList(std::initializer_list<nlohmann::json> releases)
{
    nlohmann::json list = nlohmann::json::array();
    for (const nlohmann::json& release : releases)
        list.push_back(release);
    return list.dump();
}

// Answers each exact path with (status, body); anything else 404.
inline RequestHandler Routes(std::map<std::string, std::pair<int, std::string>> routes)
{
    return [routes = std::move(routes)](const SeenRequest& r, ServerConnection& c) {
        const auto it = routes.find(r.target);
        c.Send(it == routes.end() ? HttpResponse(404, "{\"message\":\"Not Found\"}")
                                  : HttpResponse(it->second.first, it->second.second));
    };
}

inline bool WaitFor(const std::function<bool()>& condition, double seconds = 20)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

constexpr const char* kListPath = "/repos/kelmora/Corvane/releases";

// Points the release API at a server for one test.
class UpdateTest : public nettest::NetTest {
protected:
    void UseServer(const LocalHttpServer& server) { setenv("CORVANE_RELEASES_URL", server.Url("").c_str(), 1); }
    void TearDown() override
    {
        unsetenv("CORVANE_RELEASES_URL");
        NetTest::TearDown();
    }
};

}  // namespace updatetest
