#pragma once
// Small text helpers shared by the directory readers and playlist scanners.
#include <string>
#include <string_view>

// ASCII letters only, so byte offsets stay valid in the original text.
std::string LowerAscii(std::string_view text);

// Blanks and tabs removed at both ends.
std::string_view TrimBlanks(std::string_view text);

bool StartsWithNoCase(std::string_view text, std::string_view prefix);

// Like atoi: leading blanks, an optional sign, decimal digits; stops at any
// other character. Clamped to the 32-bit range; 0 when nothing is readable.
int LeadingInt(std::string_view text);
