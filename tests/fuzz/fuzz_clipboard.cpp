// A paste: the clipboard's text (lines of paths and URLs) and file list
// come from any program. Lines that are not stream addresses are moved
// under a folder that does not exist, so that no input makes the fuzzer
// scan the machine's folders; the splitting and URL rules see any bytes.
#include "playlist/ClipboardMedia.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

bool LooksLikeStream(const std::string& line)
{
    const size_t first = line.find_first_not_of(" \t");
    if (first == std::string::npos)
        return false;
    for (const char* prefix : {"http://", "https://", "mms://", "rtsp://"})
        if (line.compare(first, std::char_traits<char>::length(prefix), prefix) == 0)
            return true;
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string raw(reinterpret_cast<const char*>(data), size);
    std::string text;
    std::vector<std::string> files;
    std::size_t at = 0;
    while (at <= raw.size()) {
        const std::size_t end = std::min(raw.find_first_of("\r\n", at), raw.size());
        const std::string line = raw.substr(at, end - at);
        text += LooksLikeStream(line) ? line : "/nonexistent-corvane-fuzz/" + line;
        if (end < raw.size())
            text += raw[end];
        if (files.size() < 8)
            files.push_back("/nonexistent-corvane-fuzz/" + line);
        at = end + 1;
    }
    for (const std::string& item : MediaFromClipboard({}, text))
        if (item.empty() || item.find_first_of("\r\n") != std::string::npos)
            abort();
    MediaFromClipboard(files, text);
    return 0;
}
