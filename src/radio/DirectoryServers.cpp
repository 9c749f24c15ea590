/*
 * Works out where each directory service lives and fetches from RadioBrowser with failover. The
 * TuneIn and iHeart bases come from an environment variable or a default. RadioBrowser servers
 * come from a comma-separated override, else from reverse lookups of the pool name, else from a
 * fixed list. FetchFromRadioBrowser tries up to three servers and remembers the one that answered
 * in g_preferred under g_lock. That choice is keyed by the server list it came from, so a
 * different list ignores it.
 */
#include "radio/DirectoryServers.h"

#include "net/HttpClient.h"
#include "net/ServiceAddress.h"
#include "radio/DirectoryText.h"
#include "radio/JsonAnswer.h"
#include "radio/RadioLimits.h"

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <netdb.h>
#include <random>
#include <sys/socket.h>

namespace {

// With a single override server, only one attempt is made.
constexpr int kRadioBrowserAttempts = 3;
constexpr const char* kRadioBrowserPool = "all.api.radio-browser.info";
constexpr const char* kRadioBrowserFallback[] = {"de1.api.radio-browser.info", "de2.api.radio-browser.info",
                                                 "fi1.api.radio-browser.info", "nl1.api.radio-browser.info"};

std::string Environment(const char* name)
{
    const char* value = std::getenv(name);
    return value ? value : "";
}

std::string WithoutTrailingSlash(std::string base)
{
    while (!base.empty() && base.back() == '/')
        base.pop_back();
    return base;
}

std::string BaseOr(const char* variable, const char* fallback)
{
    const std::string value(TrimBlanks(Environment(variable)));
    return WithoutTrailingSlash(value.empty() || !IsAcceptedServiceUrl(value) ? fallback : value);
}

bool EndsWith(const std::string& text, const std::string& tail)
{
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// The names behind the pool's addresses, as its operators suggest.
std::vector<std::string> PublishedServerNames()
{
    std::vector<std::string> names;
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    // When the lookup fails the list stays empty, and DefaultServers then uses the fixed names.
    if (getaddrinfo(kRadioBrowserPool, nullptr, &hints, &found) != 0)
        return names;
    for (const addrinfo* a = found; a; a = a->ai_next) {
        char host[NI_MAXHOST] = {};
        // NI_NAMEREQD makes getnameinfo fail when an address has no name, so bare numeric
        // addresses are skipped instead of being used as host names.
        if (getnameinfo(a->ai_addr, a->ai_addrlen, host, sizeof host, nullptr, 0, NI_NAMEREQD) != 0)
            continue;
        // Lowercasing makes both the suffix test and the duplicate test ignore case. Duplicates
        // can arise when several addresses, such as IPv4 and IPv6, map back to one name.
        const std::string name = LowerAscii(host);
        // Only names of the service itself; anything else in reverse DNS is ignored.
        if (EndsWith(name, ".api.radio-browser.info") &&
            std::find(names.begin(), names.end(), name) == names.end())
            names.push_back(name);
    }
    freeaddrinfo(found);
    return names;
}

const std::vector<std::string>& DefaultServers()
{
    // A function-local static is initialised once, and thread-safely, so the DNS lookup and the
    // shuffle happen once per run and every caller sees the same order.
    static const std::vector<std::string> servers = [] {
        std::vector<std::string> names = PublishedServerNames();
        if (names.empty())
            names.assign(std::begin(kRadioBrowserFallback), std::end(kRadioBrowserFallback));
        std::shuffle(names.begin(), names.end(), std::mt19937(std::random_device{}()));
        std::vector<std::string> urls;
        for (const std::string& name : names)
            urls.push_back("https://" + name);
        return urls;
    }();
    return servers;
}

std::mutex g_lock;
// Holds Joined() of that list; g_preferred is reused only while the current list produces the same
// text.
std::string g_preferredIn;    // the server list the preferred server was chosen from
std::string g_preferred;

// Every name is followed by a newline, so ["a","b"] gives "a\nb\n", a key that differs from any
// other list.
std::string Joined(const std::vector<std::string>& servers)
{
    std::string text;
    for (const std::string& s : servers)
        text += s + '\n';
    return text;
}

}  // namespace

std::string TuneInBaseUrl()
{
    return BaseOr("CORVANE_TUNEIN_URL", "http://opml.radiotime.com");
}

std::string IHeartBaseUrl()
{
    return BaseOr("CORVANE_IHEART_URL", "https://api.iheart.com");
}

std::vector<std::string> RadioBrowserServers()
{
    std::vector<std::string> servers;
    const std::string list = Environment("CORVANE_RADIOBROWSER_URL");
    std::size_t start = 0;
    while (start <= list.size()) {
        std::size_t end = list.find(',', start);
        if (end == std::string::npos)
            end = list.size();
        const std::string item = WithoutTrailingSlash(std::string(TrimBlanks(list.substr(start, end - start))));
        if (!item.empty() && IsAcceptedServiceUrl(item))
            servers.push_back(item);
        start = end + 1;
    }
    // The defaults are used only when no override entry survives the checks.
    return servers.empty() ? DefaultServers() : servers;
}

std::string RadioBrowserAgent()
{
    return std::string(kHttpUserAgent) + " (accessible media player for screen-reader users)";
}

std::string FetchFromRadioBrowser(const std::string& pathAndQuery)
{
    std::vector<std::string> servers = RadioBrowserServers();
    const std::string listKey = Joined(servers);
    {
        std::lock_guard<std::mutex> guard(g_lock);
        // std::rotate moves the preferred server to the front and keeps the others in order:
        // [A,B,C] with C preferred becomes [C,A,B].
        if (g_preferredIn == listKey) {
            const auto it = std::find(servers.begin(), servers.end(), g_preferred);
            if (it != servers.end())
                std::rotate(servers.begin(), it, it + 1);
        }
    }
    const std::string headers = "User-Agent: " + RadioBrowserAgent() + "\r\n";
    const int attempts = std::min<int>(kRadioBrowserAttempts, static_cast<int>(servers.size()));
    for (int i = 0; i < attempts; ++i) {
        std::string body = HttpGetText(servers[i] + pathAndQuery, headers, kMaxDirectoryAnswerBytes);
        AnswerJson json;
        // An empty answer or one that is not JSON, such as an error page, counts as a failure, and
        // the next server is tried.
        if (!ParseJsonAnswer(body, json))
            continue;
        // The lock is taken again only on success; the fetches themselves run unlocked, so
        // concurrent callers do not wait on one another's network calls.
        std::lock_guard<std::mutex> guard(g_lock);
        g_preferredIn = listKey;
        g_preferred = servers[i];
        return body;
    }
    return {};
}
