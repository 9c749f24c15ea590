// The user's mimeapps.list and the addresses the bus hands over are outside
// input: whatever they hold, taking a type and giving it back must leave us
// the default in between and change nothing but that type's line.
#include "desktop/MimeAppsList.h"
#include "desktop/MprisModel.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

constexpr const char* kUs = "corvane.desktop";

// Every line of `text` that does not mention the type.
std::string OtherLines(const std::string& text, const std::string& type)
{
    std::string out;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t nl = text.find('\n', at);
        const std::size_t end = nl == std::string::npos ? text.size() : nl + 1;
        std::string line = text.substr(at, end - at);
        if (!line.empty() && line.back() != '\n')
            line += '\n';
        if (line.find(type) == std::string::npos && line != "[Default Applications]\n" && line != "\n")
            out += line;
        at = end;
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    for (const std::string type : {"audio/mpeg", "video/mp4"}) {
        const std::string taken = WithDefaultApplication(bytes, type, kUs);
        if (DefaultApplication(taken, type) != kUs)
            abort();
        if (OtherLines(taken, type) != OtherLines(bytes, type))
            abort();
        const std::string released = WithoutDefaultApplication(taken, type, kUs);
        if (DefaultApplication(released, type) == kUs)
            abort();
        if (OtherLines(released, type) != OtherLines(bytes, type))
            abort();
    }
    // An address: what it gives is a path or an http(s) URL, and a path
    // converts back to an address that gives it again.
    if (const auto entry = EntryOfUri(bytes)) {
        if (!entry->empty() && entry->front() == '/') {
            const auto again = EntryOfUri(UriOfEntry(*entry));
            if (!again || *again != *entry)
                abort();
        }
    }
    return 0;
}
