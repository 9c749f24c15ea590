/*
 * ASCII-only text helpers: case folding, trimming of blanks and tabs, a case-insensitive prefix
 * test, and an atoi-like reader that cannot overflow.
 */
#include "radio/DirectoryText.h"

#include <climits>

std::string LowerAscii(std::string_view text)
{
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

std::string_view TrimBlanks(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix)
{
    // Only the prefix-length slice of `text` is lowercased, not the whole text.
    return text.size() >= prefix.size() && LowerAscii(text.substr(0, prefix.size())) == LowerAscii(prefix);
}

int LeadingInt(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    long long value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + (text[i] - '0');
        // The value stops at INT_MAX + 1 rather than INT_MAX so that a negative number can reach
        // INT_MIN: "-2147483648" negates to exactly INT_MIN, and "-99999999999" gives INT_MIN as
        // well.
        if (value > static_cast<long long>(INT_MAX) + 1)
            value = static_cast<long long>(INT_MAX) + 1;   // saturate; more digits change nothing
    }
    if (negative)
        return static_cast<int>(-value);
    // The positive side clamps the extra one away, so "99999999999" gives INT_MAX.
    return value > INT_MAX ? INT_MAX : static_cast<int>(value);
}
