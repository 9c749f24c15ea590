#pragma once
// The program's own version and the versions releases announce.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Compiled in: dot-separated decimal numbers, and the first 7 lower-case
// hexadecimal digits of the source revision (empty when it was unknown).
const char* CurrentVersion();
const char* CurrentBuildId();

// A leading "v" or "V" is skipped; then runs of digits separated by single
// dots, up to the first other character. "1.10rc" gives 1, 10; "x1" nothing.
std::vector<std::uint64_t> VersionNumbers(std::string_view text);

// Negative, zero or positive as a is older than, equal to or newer than b;
// the shorter list counts as padded with zeros (1.2 equals 1.2.0).
int CompareVersions(std::string_view a, std::string_view b);
