/*
 * Downloads a URL whole into a string with libcurl, up to a byte limit, and maps libcurl results
 * to the engine's error codes. DownloadWhole reads the user agent, time-out and redirect limit
 * from the shared engine state, then OnBody appends each received piece through a BodySink until
 * the limit would be passed. A body over the limit ends as kErrFileForm with an empty string,
 * whether its length header announced it or it was caught while arriving. Any other failure also
 * empties the string and goes through CurlErrorCode.
 */
#include "audio/UrlDownload.h"

#include "audio/EngineState.h"

namespace audio {
namespace {

struct BodySink {
    std::string* body;
    std::size_t maxBytes;
    bool tooLarge = false;
};

std::size_t OnBody(char* data, std::size_t size, std::size_t count, void* user)
{
    auto* sink = static_cast<BodySink*>(user);
    const std::size_t bytes = size * count;
    // The subtraction cannot wrap, because the append below keeps body->size() at or under
    // maxBytes. For example, with maxBytes 100 and 90 bytes held, a 16-byte piece fails because 16
    // > 10. Returning a count other than bytes makes libcurl abort with a write error.
    if (bytes > sink->maxBytes - sink->body->size()) {
        sink->tooLarge = true;  // a body without a length gives itself away here
        return 0;
    }
    sink->body->append(data, bytes);
    return bytes;
}

}  // namespace

int CurlErrorCode(CURLcode code)
{
    switch (code) {
    case CURLE_OPERATION_TIMEDOUT: return kErrTimeout;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ENGINE_NOTFOUND: return kErrSsl;
    case CURLE_OUT_OF_MEMORY: return kErrMemory;
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_UNSUPPORTED_PROTOCOL: return kErrFileForm;
    default: return kErrFileOpen;  // refused, unknown host, endless redirects, cut off, HTTP errors
    }
}

int DownloadWhole(const std::string& url, std::size_t maxBytes, std::string* body)
{
    std::string agent;
    {
        // Only the agent string needs the engine mutex; the time-out and the redirect limit are
        // atomics.
        std::lock_guard<std::mutex> lock(g_audio.mutex);
        agent = g_audio.userAgent;
    }
    const long timeoutMs = g_audio.netTimeoutMs.load();
    CURL* curl = curl_easy_init();
    if (!curl)
        return kErrMemory;
    body->clear();
    BodySink sink{body, maxBytes};
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_USERAGENT, agent.c_str());
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, static_cast<long>(g_audio.netMaxRedirects.load()));
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, timeoutMs);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, timeoutMs);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_FAILONERROR, 1L);
    // A stated length over the limit is refused before the body comes.
    curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(maxBytes));
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &OnBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &sink);
    const CURLcode result = curl_easy_perform(curl);
    curl_easy_cleanup(curl);
    if (sink.tooLarge || result == CURLE_FILESIZE_EXCEEDED) {
        body->clear();
        return kErrFileForm;
    }
    if (result != CURLE_OK) {
        body->clear();
        return CurlErrorCode(result);
    }
    return 0;
}

}  // namespace audio
