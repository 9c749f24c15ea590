// The helpers that keep the body in memory.
#include "net/BodyText.h"
#include "net/HttpClient.h"
#include "net/HttpTransfer.h"

#include <cstring>
#include <curl/curl.h>
#include <vector>

namespace {

// The chunk sizes each helper's sink is fed in; HttpGetPlain's zero-byte cut is applied per
// 4095-byte piece.
constexpr std::size_t kTextChunk = 4096;
constexpr std::size_t kPlainChunk = 4095;
constexpr std::size_t kBytesChunk = 8192;

// "A: x\r\nB: y\r\n" into separate header lines; blank lines are dropped so
// no caller text can end the header block early.
std::vector<std::string> SplitHeaderLines(const std::string& text)
{
    // Both CR and LF end a line, so "A: x\r\nB: y" gives two lines and "\r\n\r\n" adds none.
    std::vector<std::string> lines;
    std::string line;
    for (const char c : text) {
        if (c == '\r' || c == '\n') {
            if (!line.empty())
                lines.push_back(line);
            line.clear();
        } else {
            line += c;
        }
    }
    if (!line.empty())
        lines.push_back(line);
    return lines;
}

// Keeps each chunk up to its first zero byte.
BodySink AppendUpToZero(std::string& body)
{
    // A chunk "ab\0cd" adds only "ab"; the transfer goes on, so text resumes at the next chunk's
    // start.
    return [&body](const ResponseHead&, const char* data, std::size_t size) {
        const void* zero = std::memchr(data, 0, size);
        body.append(data, zero ? static_cast<const char*>(zero) - data : size);
        return true;
    };
}

std::string SecureUrl(const std::string& host, const std::string& path, bool secure = true)
{
    std::string url = (secure ? "https://" : "http://") + host;
    if (path.empty() || path[0] != '/')
        url += '/';
    return url + path;
}

}  // namespace

std::string HttpGetText(const std::string& url, const std::string& extraHeaders, std::size_t maxBodyBytes)
{
    std::string body;
    bool tooLong = false;
    TransferRequest request;
    request.url = url;
    request.headers.push_back("Accept: */*");
    for (std::string& line : SplitHeaderLines(extraHeaders))
        request.headers.push_back(std::move(line));
    request.bufferSize = kTextChunk;
    request.sink = [&](const ResponseHead&, const char* data, std::size_t size) {
        // The body never grows past the limit, so the subtraction cannot wrap: with a limit of 10,
        // a body of 8 bytes and a 3-byte chunk, 3 > 2 stops the transfer.
        if (maxBodyBytes > 0 && size > maxBodyBytes - body.size()) {
            tooLong = true;
            return false;
        }
        body.append(data, size);
        return true;
    };
    const TransferResult result = PerformGet(request);
    // Checked first because the sink's refusal also leaves a curl error with the body already
    // started.
    if (tooLong)
        return {};
    // A failure before the body leaves nothing; one in the middle keeps what came.
    if (result.curlCode != 0 && !result.bodyStarted)
        return {};
    return DecodeBodyText(body);
}

std::string HttpGetDiagnosedWithLogin(const std::string& url, const std::string& user,
                                      const std::string& password, FetchDiagnostics* diagnostics,
                                      std::size_t maxBodyBytes)
{
    FetchDiagnostics scratch;
    FetchDiagnostics& diag = diagnostics ? *diagnostics : scratch;

    std::string rest;
    bool secure = false;
    if (url.rfind("https://", 0) == 0) {
        secure = true;
        rest = url.substr(8);
    } else if (url.rfind("http://", 0) == 0) {
        rest = url.substr(7);
    } else {
        diag.errorText = kUnsupportedSchemeText;
        return {};
    }
    const std::size_t slash = rest.find('/');
    const std::string host = rest.substr(0, slash);
    const std::string objectName = slash == std::string::npos ? "/" : rest.substr(slash);

    std::string body;
    TransferRequest request;
    request.url = (secure ? "https://" : "http://") + host + objectName;
    request.bufferSize = kTextChunk;
    request.user = user;
    request.password = password;
    bool tooLong = false;
    request.sink = [&](const ResponseHead&, const char* data, std::size_t size) {
        if (maxBodyBytes > 0 && size > maxBodyBytes - body.size()) {
            tooLong = true;
            return false;
        }
        body.append(data, size);
        return true;
    };
    const TransferResult result = PerformGet(request);

    // Recorded before any early return; it stays 0 when no response arrived.
    diag.status = static_cast<std::uint32_t>(result.head.status);
    if (tooLong) {
        // The transport itself reports a write error here; the size error is recorded instead.
        diag.lastError = CURLE_FILESIZE_EXCEEDED;
        diag.errorText = TransportErrorText(CURLE_FILESIZE_EXCEEDED);
        diag.bytesReceived = body.size();
        return {};
    }
    if (result.curlCode != 0) {
        diag.lastError = result.curlCode;
        diag.errorText = TransportErrorText(result.curlCode);
        if (!result.bodyStarted)
            return {};
        // A body cut short is still returned; the error stays on record.
    }
    diag.bytesReceived = body.size();
    // The preview is cut at byte 400, possibly in the middle of a multi-byte character.
    diag.preview = DecodeBodyText(std::string_view(body).substr(0, kDiagnosticsPreviewBytes));
    return DecodeBodyText(body);
}

std::string HttpGetDiagnosed(const std::string& url, FetchDiagnostics* diagnostics)
{
    // No login means no authentication options are set, and a body limit of 0 means no limit.
    return HttpGetDiagnosedWithLogin(url, {}, {}, diagnostics);
}

std::string HttpGetPlain(const std::string& url)
{
    std::string body;
    TransferRequest request;
    request.url = url;
    // A header with an empty value makes curl leave out its own Accept line.
    request.headers.push_back("Accept:");   // curl would send "Accept: */*"
    request.bufferSize = kPlainChunk;
    request.sink = AppendUpToZero(body);
    const TransferResult result = PerformGet(request);
    if (result.curlCode != 0 && !result.bodyStarted)
        return {};
    return DecodeBodyText(body);
}

std::string GetReleaseInfo(const std::string& host, const std::string& path, bool secure)
{
    std::string body;
    TransferRequest request;
    request.url = SecureUrl(host, path, secure);
    request.headers = {"Accept: application/vnd.github.v3+json", std::string("User-Agent: ") + kHttpUserAgent};
    // Both the lowest and the highest TLS version are pinned to 1.2 in PerformGet.
    request.tls12Only = true;
    request.sink = AppendUpToZero(body);
    const TransferResult result = PerformGet(request);
    if (result.curlCode != 0 && !result.bodyStarted)
        return {};
    // Returned as received, without the UTF-8 decoding the other text helpers apply.
    return body;
}

bool HttpsGetBytes(const std::string& host, const std::string& path, std::string& body, std::size_t maxBodyBytes)
{
    body.clear();
    bool tooLong = false;
    TransferRequest request;
    request.url = SecureUrl(host, path);
    request.httpsOnly = true;
    request.bufferSize = kBytesChunk;
    request.sink = [&](const ResponseHead&, const char* data, std::size_t size) {
        if (maxBodyBytes > 0 && body.size() + size > maxBodyBytes) {
            tooLong = true;
            return false;
        }
        body.append(data, size);
        return true;
    };
    // The result is not examined: success depends only on whether bytes arrived, whatever the
    // status or the transport outcome.
    PerformGet(request);
    if (tooLong)
        body.clear();
    return !body.empty();
}
