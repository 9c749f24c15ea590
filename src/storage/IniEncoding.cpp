/*
 * Turns the bytes of a settings file into UTF-8 text and judges whether those bytes look like text
 * at all. A UTF-16 byte-order mark selects UTF-16 decoding of the whole file; otherwise each line
 * is kept as UTF-8 when valid or converted from Windows-1252 when not, with NUL dropped either
 * way. IniBytesAreText makes the same choices to look for control characters or undefined
 * Windows-1252 bytes, and IniKeepCleanLines keeps only decoded lines that have no control
 * characters and are blank, comments, headers or contain '='.
 */
#include "storage/IniEncoding.h"

#include "platform/TextEncoding.h"

#include <cstdint>

namespace {

// NUL cannot stand in a settings value; it is dropped wherever it appears.
void AppendUtf8NoNul(std::string& out, char32_t cp)
{
    if (cp != 0)
        AppendUtf8(out, cp);
}

void AppendCp1252(std::string& out, std::string_view bytes)
{
    for (char c : Windows1252ToUtf8(bytes)) {
        if (c != '\0')
            out += c;
    }
}

bool IsUtf8(std::string_view text)
{
    return IsValidUtf8(text);
}

void AppendUtf8Line(std::string& out, std::string_view line)
{
    if (IsUtf8(line)) {
        for (char c : line)
            if (c != '\0')
                out += c;
    } else {
        AppendCp1252(out, line);
    }
}

std::string DecodeUtf16(std::string_view bytes, bool bigEndian)
{
    std::string out;
    out.reserve(bytes.size());
    const size_t units = bytes.size() / 2;  // an odd last byte is dropped
    auto unitAt = [&](size_t i) -> uint32_t {
        const auto a = static_cast<unsigned char>(bytes[2 * i]);
        const auto b = static_cast<unsigned char>(bytes[2 * i + 1]);
        return bigEndian ? (a << 8 | b) : (b << 8 | a);
    };
    for (size_t i = 0; i < units; ++i) {
        uint32_t u = unitAt(i);
        // A high surrogate pairs only with a following low one: D83D DE00 gives 0x10000 + (0x3D <<
        // 10) + 0x200 = 0x1F600.
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units) {
            const uint32_t lo = unitAt(i + 1);
            if (lo >= 0xDC00 && lo <= 0xDFFF) {
                AppendUtf8NoNul(out, 0x10000 + ((u - 0xD800) << 10) + (lo - 0xDC00));
                ++i;
                continue;
            }
        }
        // An unpaired surrogate, including a high one in the last unit, becomes U+FFFD instead of
        // invalid UTF-8.
        if (u >= 0xD800 && u <= 0xDFFF)
            u = 0xFFFD;  // lone surrogate
        AppendUtf8NoNul(out, u);
    }
    return out;
}

std::string WithoutLeadingMarks(std::string text)
{
    size_t n = 0;
    // A decoded byte-order mark is EF BB BF; repeated marks all go.
    while (text.compare(n, 3, "\xEF\xBB\xBF") == 0)
        n += 3;
    return text.erase(0, n);
}

}  // namespace

std::string DecodeIniText(std::string_view bytes)
{
    if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
        static_cast<unsigned char>(bytes[1]) == 0xFE)
        return WithoutLeadingMarks(DecodeUtf16(bytes.substr(2), false));
    if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFE &&
        static_cast<unsigned char>(bytes[1]) == 0xFF)
        return WithoutLeadingMarks(DecodeUtf16(bytes.substr(2), true));
    // Removed before the line loop so the first line is judged without it.
    if (bytes.size() >= 3 && bytes.substr(0, 3) == "\xEF\xBB\xBF")
        bytes.remove_prefix(3);

    // Line by line, so that one line typed in another editor does not turn
    // the rest of the file into mojibake.
    std::string out;
    out.reserve(bytes.size());
    while (!bytes.empty()) {
        // Lines end at '\n' only and keep it, so a CR stays inside its line.
        const size_t nl = bytes.find('\n');
        const size_t len = nl == std::string_view::npos ? bytes.size() : nl + 1;
        AppendUtf8Line(out, bytes.substr(0, len));
        bytes.remove_prefix(len);
    }
    return WithoutLeadingMarks(std::move(out));
}

std::string TruncateToBuffer(const std::string& utf8, size_t bufferChars)
{
    // bufferChars counts the terminator, so 1 leaves room only for an empty string.
    if (bufferChars == 0)
        return {};
    const size_t maxUnits = bufferChars - 1;
    size_t units = 0;
    size_t i = 0;
    while (i < utf8.size()) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        size_t len = 1;
        if (c >= 0xF0)
            len = 4;
        else if (c >= 0xE0)
            len = 3;
        else if (c >= 0xC0)
            len = 2;
        // Units are UTF-16: a four-byte sequence needs a surrogate pair. Example: bufferChars 3
        // and "a" plus an emoji gives maxUnits 2; 'a' takes 1, the emoji needs 2 more, so "a" is
        // returned.
        const size_t need = len == 4 ? 2 : 1;
        if (units + need > maxUnits)
            return utf8.substr(0, i);
        units += need;
        i += len;
    }
    return utf8;
}

namespace {

bool IsControl(uint32_t c)
{
    // Tab, line breaks, form feed, vertical tab and 0x1A count as text; NUL, other C0 codes and
    // DEL do not.
    return (c < 0x20 && c != '\t' && c != '\n' && c != '\r' && c != '\f' && c != '\v' && c != 0x1A) || c == 0x7F;
}

bool Utf16IsText(std::string_view bytes, bool bigEndian)
{
    // An odd byte count fails here, though DecodeUtf16 would just drop the byte.
    if (bytes.size() % 2 != 0)
        return false;
    const size_t units = bytes.size() / 2;
    auto unitAt = [&](size_t i) -> uint32_t {
        const auto a = static_cast<unsigned char>(bytes[2 * i]);
        const auto b = static_cast<unsigned char>(bytes[2 * i + 1]);
        return bigEndian ? (a << 8 | b) : (b << 8 | a);
    };
    for (size_t i = 0; i < units; ++i) {
        const uint32_t u = unitAt(i);
        // A low surrogate reached here has no high one before it, since paired lows are skipped by
        // ++i.
        if (IsControl(u) || (u >= 0xDC00 && u <= 0xDFFF))
            return false;
        if (u >= 0xD800 && u <= 0xDBFF) {
            if (i + 1 >= units || unitAt(i + 1) < 0xDC00 || unitAt(i + 1) > 0xDFFF)
                return false;
            ++i;
        }
    }
    return true;
}

// Bytes Windows-1252 leaves undefined.
bool Undefined1252(unsigned char c) { return c == 0x81 || c == 0x8D || c == 0x8F || c == 0x90 || c == 0x9D; }

}  // namespace

bool IniBytesAreText(std::string_view bytes)
{
    if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
        static_cast<unsigned char>(bytes[1]) == 0xFE)
        return Utf16IsText(bytes.substr(2), false);
    if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFE &&
        static_cast<unsigned char>(bytes[1]) == 0xFF)
        return Utf16IsText(bytes.substr(2), true);
    while (!bytes.empty()) {
        const size_t nl = bytes.find('\n');
        const size_t len = nl == std::string_view::npos ? bytes.size() : nl + 1;
        const std::string_view line = bytes.substr(0, len);
        const bool utf8 = IsUtf8(line);
        for (char ch : line) {
            const auto c = static_cast<unsigned char>(ch);
            // Undefined Windows-1252 bytes fail only in lines that are not valid UTF-8, the lines
            // decoding would read as Windows-1252.
            if (IsControl(c) || (!utf8 && Undefined1252(c)))
                return false;
        }
        bytes.remove_prefix(len);
    }
    return true;
}

std::string IniKeepCleanLines(std::string_view bytes)
{
    const std::string text = DecodeIniText(bytes);
    std::string out;
    std::string_view rest = text;
    while (!rest.empty()) {
        const size_t end = rest.find_first_of("\r\n");
        const std::string_view line = rest.substr(0, end);
        rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
        bool clean = true;
        for (char ch : line)
            clean = clean && !IsControl(static_cast<unsigned char>(ch));
        const size_t first = line.find_first_not_of(" \t");
        // A stray word such as "garbage" is none of these and is dropped.
        const bool meaningful = first == std::string_view::npos || line[first] == ';' || line[first] == '[' ||
                                line.find('=') != std::string_view::npos;
        if (clean && meaningful) {
            out.append(line);
            out += '\n';
        }
    }
    return out;
}
