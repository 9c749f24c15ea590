/*
 * Checks that CompareVersions orders version strings by numeric value and tolerates prefixes,
 * padding, suffixes and malformed input, and that the compiled-in version and build id are
 * readable.
 */
#include "update/Version.h"

#include <gtest/gtest.h>

TEST(VersionCompare, NumbersCompareByValueNotText)
{
    struct Case { const char* a; const char* b; int order; };
    // The expected orders show that trailing zero parts, a leading v or V, leading zeros and text
    // after the numbers make no difference, and that an over-long first part still compares
    // greater than 1.
    const Case cases[] = {
        {"1.10", "1.9", 1},        {"1.9", "1.10", -1},     {"1.2", "1.2.0", 0},      {"1.2.0.0", "1.2", 0},
        {"v2.0", "1.99.99", 1},    {"V1.0.1", "v1.0.1", 0}, {"1.0.1", "1.0", 1},      {"10.0", "9.9.9", 1},
        {"1.2-beta", "1.2", 0},    {"1.2.x", "1.2", 0},     {"nightly", "0", 0},      {"", "0.0.1", -1},
        {"01.002", "1.2", 0},      {"1..2", "1", 0},        {"99999999999999999999999.1", "1", 1},
    };
    for (const Case& c : cases) {
        const int got = CompareVersions(c.a, c.b);
        // Only the sign is compared. (got > 0) - (got < 0) maps any positive value, such as 7, to
        // 1, and any negative value to -1.
        EXPECT_EQ((got > 0) - (got < 0), c.order) << c.a << " vs " << c.b;
    }
}

TEST(VersionCompare, CompiledInVersionIsReadable)
{
    EXPECT_FALSE(VersionNumbers(CurrentVersion()).empty()) << CurrentVersion();
    const std::string id = CurrentBuildId();
    // The build id is either empty or exactly seven lowercase hexadecimal characters.
    EXPECT_TRUE(id.empty() || id.size() == 7) << id;
    for (char c : id)
        EXPECT_TRUE((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')) << id;
}
