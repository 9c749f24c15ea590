// Any bytes as a playlist body (PLS, M3U, M3U8, ASX): no faults; every URL
// is trimmed and within one line; without a PLS section the first stream is
// the first entry.
#include "radio/StationDirectories.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

bool IsOneTrimmedLine(const std::string& s)
{
    return !s.empty() && s.find('\n') == std::string::npos && s.front() != ' ' && s.front() != '\t' &&
           s.back() != ' ' && s.back() != '\t' && s.back() != '\r';
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string body(reinterpret_cast<const char*>(data), size);
    const std::string first = FirstStreamInPlaylist(body);
    if (!first.empty() && !IsOneTrimmedLine(first))
        __builtin_trap();
    const auto entries = PlaylistEntries(body);
    for (const auto& [url, title] : entries) {
        if (!IsOneTrimmedLine(url) || title.empty())
            __builtin_trap();
        IsPlaylistUrl(url);
    }
    std::string lower = body;
    for (char& c : lower)
        c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    if (lower.find("[playlist]") == std::string::npos && first != (entries.empty() ? "" : entries.front().first))
        __builtin_trap();
    return 0;
}
