/*
 * Decides whether a service address taken from the environment may be used. The URL is parsed with
 * libcurl's URL API, and the scheme and host are checked: https always passes, while http passes
 * only for a loopback host. ServiceBaseUrl falls back to the built-in address whenever the check
 * fails, and strips trailing slashes either way.
 */
#include "net/ServiceAddress.h"

#include <cstdlib>
#include <curl/curl.h>

namespace {

bool IsDottedLoopback(std::string_view host)
{
    // Four decimal parts of at most 3 digits and 255, the first 127.
    int parts = 0;
    std::size_t at = 0;
    // The `<=` lets a trailing dot produce an empty last part, which is rejected, so "127.0.0.1."
    // fails.
    while (at <= host.size()) {
        std::size_t end = host.find('.', at);
        if (end == std::string_view::npos)
            end = host.size();
        const std::string_view part = host.substr(at, end - at);
        if (part.empty() || part.size() > 3 || part.find_first_not_of("0123456789") != std::string_view::npos)
            return false;
        // At most three digits reach atoi, so the value stays within 0..999 before the 255 check.
        const int value = std::atoi(std::string(part).c_str());
        if (value > 255 || (parts == 0 && value != 127))
            return false;
        ++parts;
        at = end + 1;
    }
    return parts == 4;
}

}  // namespace

bool IsLoopbackHost(std::string_view host)
{
    // "[::1]" is listed because a bracketed IPv6 literal can reach this check as the host.
    if (host == "localhost" || host == "::1" || host == "[::1]")
        return true;
    return IsDottedLoopback(host);
}

bool IsAcceptedServiceUrl(const std::string& url)
{
    CURLU* u = curl_url();
    if (!u)
        return false;
    char* scheme = nullptr;
    char* host = nullptr;
    bool accepted = false;
    // Parsed as the transfer will parse it, so both see the same host.
    if (curl_url_set(u, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK &&
        curl_url_get(u, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK &&
        curl_url_get(u, CURLUPART_HOST, &host, 0) == CURLUE_OK) {
        const std::string_view s = scheme;
        accepted = s == "https" || (s == "http" && IsLoopbackHost(host));
    }
    // Both strings and the handle are freed on every path, including when a step above failed and
    // left a pointer null.
    curl_free(scheme);
    curl_free(host);
    curl_url_cleanup(u);
    return accepted;
}

std::string ServiceBaseUrl(const char* variable, const char* fallback)
{
    const char* value = std::getenv(variable);
    std::string base = value && *value && IsAcceptedServiceUrl(value) ? value : fallback;
    while (!base.empty() && base.back() == '/')
        base.pop_back();
    return base;
}
