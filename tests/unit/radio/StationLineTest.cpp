/*
 * Checks StationLine's format: the name, then the location in parentheses when it is not empty,
 * then the bitrate as "[Nk]" only when it is positive. A bitrate of 0 or -5 adds nothing, while 1
 * gives "[1k]".
 */
#include "radio/StationDirectories.h"

#include <gtest/gtest.h>

TEST(StationLine, NameThenLocationThenBitrateWhenPresent)
{
    struct Case {
        const char* name;
        const char* location;
        int bitrate;
        const char* line;
    };
    const Case cases[] = {
        {"Jazz FM", "United Kingdom", 128, "Jazz FM (United Kingdom) [128k]"},
        {"Jazz FM", "", 64, "Jazz FM [64k]"},
        {"Jazz FM", "Paris, France", 0, "Jazz FM (Paris, France)"},
        {"Jazz FM", "", -5, "Jazz FM"},
        {"Caf\xC3\xA9", "C\xC3\xB4te d'Ivoire", 1, "Caf\xC3\xA9 (C\xC3\xB4te d'Ivoire) [1k]"},
    };
    for (const Case& c : cases) {
        DirectoryStation s;
        s.name = c.name;
        s.location = c.location;
        s.bitrate = c.bitrate;
        EXPECT_EQ(StationLine(s), c.line);
    }
}
