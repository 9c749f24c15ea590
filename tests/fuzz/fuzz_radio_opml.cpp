// Any bytes as a TuneIn OPML answer: no faults, no entity expansion, and
// every station complete, in valid UTF-8, with TuneIn's doubled escapes gone.
#include "platform/TextEncoding.h"
#include "radio/DirectoryAnswers.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::vector<DirectoryStation> stations;
    if (ReadTuneInOutlines(text, stations) == stations.empty())
        __builtin_trap();
    for (const DirectoryStation& s : stations) {
        if (s.name.empty() || s.url.empty() || s.source != kSourceTuneIn || !s.stationId.empty())
            __builtin_trap();
        if (!IsValidUtf8(s.name) || !IsValidUtf8(s.url) || !IsValidUtf8(s.location))
            __builtin_trap();
        for (const char* escape : {"&amp;", "&apos;", "&quot;"}) {
            if (s.name.find(escape) != std::string::npos)
                __builtin_trap();
        }
        // Nothing read can be longer than the answer it came from.
        if (s.url.size() > size || s.location.size() > size)
            __builtin_trap();
    }
    return 0;
}
