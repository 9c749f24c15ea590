// Any bytes as a Podcasting 2.0 chapter file: no faults, no exception, and
// every chapter has a finite start and a title in valid UTF-8.
#include "platform/TextEncoding.h"
#include "podcasts/ChapterFile.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    for (const Chapter& c : ReadChapterFile(text)) {
        if (!std::isfinite(c.start) || !IsValidUtf8(c.title))
            __builtin_trap();
    }
    return 0;
}
