// Network bodies become program text: always valid UTF-8, never longer
// than three bytes per input byte, and decoding twice changes nothing.
#include "net/BodyText.h"
#include "platform/TextEncoding.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view body(reinterpret_cast<const char*>(data), size);
    const std::string text = DecodeBodyText(body);
    if (!IsValidUtf8(text) || text.find('\0') != std::string::npos || text.size() > 3 * size)
        abort();
    if (DecodeBodyText(text) != text)
        abort();
    return 0;
}
