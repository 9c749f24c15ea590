// Any bytes as a RadioBrowser or iHeartRadio answer: no faults, and whatever
// is read is a complete record of the right directory in valid UTF-8.
#include "platform/TextEncoding.h"
#include "radio/DirectoryAnswers.h"

#include <cstddef>
#include <cstdint>
#include <set>
#include <string_view>

namespace {

// Turns any broken rule into a trap, so the fuzzer records the input that caused it.
void Check(bool ok)
{
    if (!ok)
        __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    std::vector<DirectoryStation> stations;
    // The return value must say whether anything was read: true exactly when stations ends up
    // non-empty.
    Check(ReadRadioBrowserStations(text, stations) == !stations.empty());
    for (const DirectoryStation& s : stations) {
        // RadioBrowser records need a name and a playable URL and never carry a station id.
        Check(!s.name.empty() && !s.url.empty() && s.stationId.empty() && s.source == kSourceRadioBrowser);
        Check(IsValidUtf8(s.name) && IsValidUtf8(s.url) && IsValidUtf8(s.location) && IsValidUtf8(s.codec));
    }

    for (const std::string& name : ReadCountryNames(text))
        Check(!name.empty() && IsValidUtf8(name));

    // Called only to run it on any bytes; its answer is not checked.
    IHeartAnswerHasHits(text);
    Check(ReadIHeartStations(text, stations) == !stations.empty());
    for (const DirectoryStation& s : stations) {
        // iHeartRadio records are the reverse: they carry an id but no URL, and their bitrate
        // stays zero.
        Check(!s.name.empty() && !s.stationId.empty() && s.url.empty() && s.bitrate == 0 && s.source == kSourceIHeart);
        Check(IsValidUtf8(s.name) && IsValidUtf8(s.stationId) && IsValidUtf8(s.location));
    }

    // Every stream's label must be one of these eight names, so the list can hold at most eight
    // entries.
    const std::set<std::string> labels{"Shoutcast", "Shoutcast (Secure)", "PLS", "HLS", "STW", "FLV",
                                       "PLS (Secure)", "HLS (Secure)"};
    std::set<std::string> urls;
    const std::vector<StreamChoice> streams = ReadIHeartStreams(text);
    Check(streams.size() <= labels.size());
    // urls.insert(...).second is false for a URL already seen, so a repeated stream address traps.
    for (const StreamChoice& c : streams)
        Check(!c.url.empty() && IsValidUtf8(c.url) && labels.count(c.label) == 1 && urls.insert(c.url).second);
    return 0;
}
