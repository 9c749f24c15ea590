// Any bytes as an OPML file: no faults, every pair has a feed URL in valid
// UTF-8, and the export of what was read reads back the same.
#include "platform/TextEncoding.h"
#include "podcasts/Opml.h"
#include "storage/Database.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto feeds = ReadOpml(text);
    std::vector<PodcastSubscription> subs;
    for (const auto& [name, url] : feeds) {
        if (url.empty() || !IsValidUtf8(name) || !IsValidUtf8(url))
            __builtin_trap();
        PodcastSubscription s;
        s.name = name;
        s.feedUrl = url;
        subs.push_back(s);
    }
    // Control characters other than tab, LF and CR cannot live in XML, and
    // attribute values come back with their white space normalised.
    for (const PodcastSubscription& s : subs) {
        for (const std::string* v : {&s.name, &s.feedUrl}) {
            for (const char c : *v) {
                if (static_cast<unsigned char>(c) < 0x20)
                    return 0;
            }
        }
    }
    if (ReadOpml(OpmlExportText(subs)) != feeds)
        __builtin_trap();
    return 0;
}
