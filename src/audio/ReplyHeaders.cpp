/*
 * Collects stream reply headers into fields the caller owns, reached through the references in
 * ReplyHeaderFields. AddReplyHeaderLine takes one line at a time, resets the fields on each status
 * line and reads icy-metaint and icy-br. ScanIcyHead checks whether body data opens with an ICY
 * status block and, once its blank line has arrived, splits it into lines and reports where the
 * body starts.
 */
#include "audio/ReplyHeaders.h"

#include <algorithm>
#include <cstdlib>
#include <strings.h>

namespace audio {

namespace {

bool StartsWithNoCase(const std::string& text, const char* prefix)
{
    const std::size_t n = std::char_traits<char>::length(prefix);
    return text.size() >= n && strncasecmp(text.c_str(), prefix, n) == 0;
}

// Header lines a reply may carry; a server sending more is not served further.
constexpr std::size_t kMaxHeaderLines = 1000;

}  // namespace

void AddReplyHeaderLine(std::string line, const ReplyHeaderFields& f)
{
    // Both CR and LF are removed from the end, in any order.
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
        line.pop_back();
    if (StartsWithNoCase(line, "HTTP/") || StartsWithNoCase(line, "ICY ")) {
        // A new reply (after a redirect, or the first): start over.
        f.lines.clear();
        f.icyReply = StartsWithNoCase(line, "ICY ");
        f.metaInt = 0;
        f.bitrate = 0;
    }
    // The blank line ending the headers is never stored. Lines past the limit are neither stored
    // nor parsed.
    if (line.empty() || f.lines.size() >= kMaxHeaderLines)
        return;
    f.lines.push_back(line);
    const std::size_t colon = line.find(':');
    if (colon == std::string::npos)
        return;
    // The value starts after the colon and any spaces, and parsing stops at the first non-digit:
    // "icy-metaint: 16000" gives 16000.
    std::size_t v = colon + 1;
    while (v < line.size() && line[v] == ' ')
        ++v;
    if (StartsWithNoCase(line, "icy-metaint:"))
        f.metaInt = std::strtoul(line.c_str() + v, nullptr, 10);
    else if (StartsWithNoCase(line, "icy-br:"))
        f.bitrate = std::atoi(line.c_str() + v);
}

IcyHeadScan ScanIcyHead(const std::string& head, std::vector<std::string>& lines, std::size_t& bodyAt)
{
    const std::size_t end = head.find("\r\n\r\n");
    // Comparing only the bytes present lets a partial "IC" count as NeedMore rather than NotIcy.
    const std::size_t prefix = std::min<std::size_t>(4, head.size());
    if (head.compare(0, prefix, "ICY ", prefix) != 0 || (end == std::string::npos && head.size() > 16384))
        return IcyHeadScan::NotIcy;
    if (end == std::string::npos)
        return IcyHeadScan::NeedMore;
    std::size_t at = 0;
    // The lines include the status line. For "ICY 200 OK\r\nicy-br:128\r\n\r\n", end is 22, the
    // loop yields two lines and bodyAt is 26.
    while (at < end + 2) {
        const std::size_t eol = head.find("\r\n", at);
        lines.push_back(head.substr(at, eol - at));
        at = eol + 2;
    }
    bodyAt = end + 4;
    return IcyHeadScan::Complete;
}

}  // namespace audio
