/*
 * Checks which addresses may replace a built-in service address: https with any host, or plain
 * http only to a loopback host. The first test passes single URLs to IsAcceptedServiceUrl. The
 * second sets and clears environment variables around each service's base-address function and
 * compares what it returns. Environment variables are shared by the whole process, so each
 * variable is unset again once its service has been checked.
 */
#include "net/ServiceAddress.h"

#include "podcasts/PodcastSearch.h"
#include "radio/DirectoryServers.h"
#include "update/ReleaseCheck.h"
#include "youtube/ExtractorUpdate.h"
#include "youtube/YouTubeSearch.h"

#include <cstdlib>
#include <functional>
#include <gtest/gtest.h>

namespace {

TEST(ServiceAddress, OnlyTlsOrThisMachineReplacesAService)
{
    struct Case { const char* url; bool accepted; };
    const Case cases[] = {
        {"https://releases.example.org", true},
        {"https://203.0.113.9:8443/api", true},
        {"http://127.0.0.1:8080", true},
        {"http://127.1.2.3", true},
        {"http://localhost:9/", true},
        {"http://[::1]:8080", true},
        {"http://releases.example.org", false},
        {"http://203.0.113.9", false},
        {"http://127.0.0.1.example.org", false},
        {"http://localhost.example.org", false},
        {"http://128.0.0.1", false},
        {"http://127.0.0.256", false},
        {"http://[::2]:8080", false},
        {"ftp://127.0.0.1", false},
        {"file:///etc/passwd", false},
        {"127.0.0.1:8080", false},
        {"", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsAcceptedServiceUrl(c.url), c.accepted) << c.url;
}

// Each service the environment can move keeps its own address when the
// replacement would go over the network in the clear.
TEST(ServiceAddress, EveryOverrideOfTheEnvironmentIsChecked)
{
    struct Service { const char* variable; std::function<std::string()> base; };
    const Service services[] = {
        {"CORVANE_RELEASES_URL", ReleaseApiBase},
        {"CORVANE_PODCAST_SEARCH_URL", PodcastSearchBaseUrl},
        {"CORVANE_YOUTUBE_API_URL", YouTubeApiBase},
        {"CORVANE_TUNEIN_URL", TuneInBaseUrl},
        {"CORVANE_IHEART_URL", IHeartBaseUrl},
        {"CORVANE_RADIOBROWSER_URL", [] { return RadioBrowserServers().front(); }},
        {"CORVANE_EXTRACTOR_RELEASES_URL", [] { return "https://" + ExtractorReleaseHostsNow().api; }},
    };
    for (const Service& s : services) {
        unsetenv(s.variable);
        // The built-in address is read with the variable unset, so the test can show that a
        // plain-http mirror falls back to it. An https override comes back without its trailing
        // slash, and a loopback http override does replace the default.
        const std::string builtIn = s.base();
        setenv(s.variable, "http://mirror.example.org/", 1);
        EXPECT_EQ(s.base(), builtIn) << s.variable;
        setenv(s.variable, "https://mirror.example.org/", 1);
        EXPECT_EQ(s.base(), "https://mirror.example.org") << s.variable;
        setenv(s.variable, "http://127.0.0.1:8080/", 1);
        EXPECT_NE(s.base(), builtIn) << s.variable;
        EXPECT_NE(s.base().find("127.0.0.1:8080"), std::string::npos) << s.variable;
        unsetenv(s.variable);
    }
}

}  // namespace
