#pragma once
// The header lines of a stream server's reply: HTTP ones from curl, and the
// "ICY 200 OK" block some radio servers send at the start of the body.
#include <cstddef>
#include <string>
#include <vector>

namespace audio {

struct ReplyHeaderFields {
    std::vector<std::string>& lines;
    bool& icyReply;
    std::size_t& metaInt;
    int& bitrate;
};

// Takes one header line (its line end may still be on it). A status line
// ("HTTP/..." or "ICY ...") starts a new reply and clears what came before.
void AddReplyHeaderLine(std::string line, const ReplyHeaderFields& fields);

enum class IcyHeadScan {
    NotIcy,    // neither "ICY " at the start nor a header end within 16 KB
    NeedMore,  // no blank line yet
    Complete,  // `lines` holds the header lines, the body starts at bodyAt
};

IcyHeadScan ScanIcyHead(const std::string& head, std::vector<std::string>& lines, std::size_t& bodyAt);

}  // namespace audio
