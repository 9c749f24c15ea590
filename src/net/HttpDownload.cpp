// The helpers that stream a body to disk.
#include "net/DownloadFile.h"
#include "net/HttpClient.h"
#include "net/HttpTransfer.h"

#include <sys/stat.h>

namespace {

// Passed as bufferSize; OnBody splits each delivery so a sink call never sees more bytes than
// this.
constexpr std::size_t kEpisodeChunk = 8192;
constexpr std::size_t kUpdateChunk = 65536;
constexpr std::size_t kReplaceChunk = 32768;
constexpr std::size_t kLocationLimit = 2047;   // a 4096-byte buffer of UTF-16

bool IsError(long status) { return status >= 400; }
bool IsRedirect(long status) { return status >= 300 && status <= 399; }

// A Location that could not be resolved, or that is longer than kLocationLimit characters, counts
// as no usable Location.
bool UsableLocation(const ResponseHead& head)
{
    return !head.redirectUrl.empty() && head.redirectUrl.size() <= kLocationLimit;
}

bool IsFollowedByReplace(long status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

}  // namespace

bool DownloadToFile(const DownloadJob& job)
{
    // A job without a cancel flag is never cancelled.
    const auto cancelled = [&job] { return job.cancel && job.cancel->load(); };
    const std::string& dest = job.destinationPath;
    // Only the immediate folder, as the download manager builds it.
    if (const auto slash = dest.rfind('/'); slash != std::string::npos && slash > 0)
        ::mkdir(dest.substr(0, slash).c_str(), 0755);

    PendingFile file;
    bool fileFailed = false;
    TransferRequest request;
    request.url = job.url;
    request.bufferSize = kEpisodeChunk;
    request.boundTotalTime = false;
    // Also polled while the server is silent, so a stalled transfer can be cancelled.
    request.keepGoing = [&] { return !cancelled(); };
    // The pending file is created on the first chunk of a non-error response, so an error page
    // never leaves a file.
    request.sink = [&](const ResponseHead& head, const char* data, std::size_t size) {
        if (IsError(head.status) || cancelled())
            return false;
        if (file.fd < 0 && !CreatePendingFile(file, dest)) {
            fileFailed = true;
            return false;
        }
        if (!WritePending(file, data, size)) {
            fileFailed = true;
            return false;
        }
        if (job.counters) {
            // Stored on every chunk because the Content-Length is only known once the headers have
            // arrived.
            job.counters->total.store(head.contentLength);
            job.counters->received.fetch_add(size);
        }
        return true;
    };
    const TransferResult result = PerformGet(request);

    // A sink refusal makes curl fail with a write error, so a cancel or a write failure also ends
    // with ok false.
    bool ok = result.curlCode == 0 && !fileFailed && !IsError(result.head.status);
    if (ok && file.fd < 0)
        ok = CreatePendingFile(file, dest);   // an empty body is still a file
    if (ok)
        ok = CommitPending(file);
    else
        DiscardPending(file);

    // Posted whether or not the download succeeded; the payload tells which.
    if (HasMainWindow())
        PostAppMessage(msg::WM_DOWNLOAD_DONE, static_cast<std::uintptr_t>(job.jobId),
                       std::make_unique<DownloadDonePayload>(ok));
    return ok;
}

bool DownloadWithProgress(const std::string& startUrl, const std::string& path,
                          const DownloadProgress& progress, int redirectsLeft,
                          const std::function<bool()>& keepGoing, Transport transport)
{
    // Each hop is its own transfer with curl's redirect following off, so every Location passes
    // CrackHttpUrl and the https check here before it is fetched.
    const bool httpsOnly = transport == Transport::HttpsOnly;
    std::string url = startUrl;
    for (;;) {
        CrackedUrl cracked;
        if (!CrackHttpUrl(url, cracked) || (httpsOnly && !cracked.secure))
            return false;

        PendingFile file;
        std::uint64_t total = 0;
        bool failed = false;
        TransferRequest request;
        request.url = url;
        request.followRedirects = false;
        request.httpsOnly = httpsOnly;
        request.bufferSize = kUpdateChunk;
        request.boundTotalTime = false;
        request.keepGoing = keepGoing;
        request.sink = [&](const ResponseHead& head, const char* data, std::size_t size) {
            // A redirect body is never written: it is either followed or the call fails below.
            if (IsRedirect(head.status) && (redirectsLeft <= 0 || UsableLocation(head)))
                return false;   // not saved: followed or failed below
            if (IsError(head.status))
                return false;
            if (file.fd < 0 && !CreatePendingFile(file, path)) {
                failed = true;
                return false;
            }
            if (!WritePending(file, data, size)) {
                failed = true;
                return false;
            }
            // Counts only the bytes written in this hop, so the progress callback restarts from
            // zero after a redirect.
            total += size;
            if (progress && !progress(total, head.contentLength)) {
                failed = true;
                return false;
            }
            return true;
        };
        const TransferResult result = PerformGet(request);
        const long status = result.head.status;

        // With 5 passed in, five hops are followed; a sixth 3xx ends here.
        if (IsRedirect(status) && redirectsLeft <= 0) {
            DiscardPending(file);
            return false;
        }
        if (IsRedirect(status) && UsableLocation(result.head)) {
            DiscardPending(file);
            url = result.head.redirectUrl;
            --redirectsLeft;
            continue;
        }
        // total == 0 rejects an empty body too, unlike DownloadToFile, which keeps an empty file.
        if (failed || result.curlCode != 0 || IsError(status) || total == 0) {
            DiscardPending(file);
            return false;
        }
        return CommitPending(file);
    }
}

bool HttpsDownloadReplace(const std::string& startHost, const std::string& startPath,
                          const std::string& target, int redirectsLeft)
{
    std::string host = startHost;
    // A path without a leading slash gets one: "x" becomes "/x".
    std::string path = startPath.empty() || startPath[0] != '/' ? "/" + startPath : startPath;
    // The decrement runs only on continue: with 3, three redirects are followed and a fourth
    // brings the count to -1 and fails; -1 fails before any request.
    for (;; --redirectsLeft) {
        if (redirectsLeft < 0)
            return false;

        PendingFile file;
        bool failed = false;
        TransferRequest request;
        request.url = "https://" + host + path;
        request.followRedirects = false;
        request.httpsOnly = true;
        request.bufferSize = kReplaceChunk;
        request.boundTotalTime = false;
        request.sink = [&](const ResponseHead& head, const char* data, std::size_t size) {
            // Only a 200 body is written; any other status leaves no file and fails below.
            if (head.status != 200)
                return false;
            if (file.fd < 0 && !CreatePendingFileAt(file, target, target + ".new")) {
                failed = true;
                return false;
            }
            if (!WritePending(file, data, size)) {
                failed = true;
                return false;
            }
            return true;
        };
        const TransferResult result = PerformGet(request);
        const long status = result.head.status;

        // Only these five codes are followed; other 3xx answers such as 300 or 304 fail below
        // because they are not 200.
        if (IsFollowedByReplace(status)) {
            DiscardPending(file);
            CrackedUrl next;
            // Sent elsewhere than TLS: someone on the way may be steering us.
            if (!UsableLocation(result.head) || !CrackHttpUrl(result.head.redirectUrl, next) || !next.secure)
                return false;
            host = next.hostAndPort;
            path = next.pathAndQuery;
            continue;
        }
        // An empty or cut-short answer must not replace a working file.
        if (status != 200 || failed || result.curlCode != 0 || file.fd < 0) {
            DiscardPending(file);
            return false;
        }
        return CommitPending(file);
    }
}
