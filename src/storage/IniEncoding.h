#pragma once
#include <cstddef>
#include <string>
#include <string_view>

// Settings files may come from a Windows copy of the program: UTF-16 with a
// byte-order mark, or lines in Windows-1252. Everything becomes UTF-8 here.

// Decodes a whole file: a UTF-8 or UTF-16 (LE/BE) byte-order mark picks the
// encoding; otherwise each line is UTF-8 when it is valid UTF-8 and
// Windows-1252 when it is not. NUL characters and leading byte-order marks
// are dropped, so decoding the result again changes nothing.
std::string DecodeIniText(std::string_view bytes);

// Cuts text to what a buffer of `bufferChars` UTF-16 units holds, terminator
// included (so at most bufferChars - 1 units), never inside a character.
std::string TruncateToBuffer(const std::string& utf8, size_t bufferChars);

// False for bytes no text editor would have written: NUL or other control
// characters (tab, line ends and form feed aside), unpaired UTF-16
// surrogates, or bytes that are neither UTF-8 nor Windows-1252. Such a file
// still parses, but what it held is not what comes back.
bool IniBytesAreText(std::string_view bytes);

// For a file that is not text: the decoded lines that still make sense
// (blank, comments, section headers, key=value) without control
// characters, as UTF-8. The rest is dropped; the caller keeps the original.
std::string IniKeepCleanLines(std::string_view bytes);
