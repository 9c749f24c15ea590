/*
 * Builds one search result line: the name, then the location in parentheses, then the bitrate in
 * brackets. For example, "Jazz" in "Paris" at 128 gives "Jazz (Paris) [128k]".
 */
#include "radio/StationDirectories.h"

std::string StationLine(const DirectoryStation& station)
{
    std::string line = station.name;
    if (!station.location.empty())
        line += " (" + station.location + ")";
    if (station.bitrate > 0)
        line += " [" + std::to_string(station.bitrate) + "k]";
    return line;
}
