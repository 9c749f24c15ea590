/*
 * Reads iHeartRadio JSON answers: station lists from either search address, and the stream URLs of
 * one station. Stations come from whichever array the answer carries. Each is given a name, an id
 * and a location, and is kept only when name and id are set. Stream answers are searched
 * depth-first for the first "streams" object, whose URLs are read in the order of kStreamKinds,
 * each URL once.
 */
#include "radio/DirectoryAnswers.h"
#include "radio/JsonAnswer.h"

#include <set>

namespace {

// Returns null when `object` is not an object or the member is missing or not an array, so callers
// can test and chain lookups.
const AnswerJson* ArrayMember(const AnswerJson& object, const char* key)
{
    if (!object.is_object())
        return nullptr;
    const auto it = object.find(key);
    return it != object.end() && it->is_array() ? &*it : nullptr;
}

// Where the two search addresses put their stations.
const AnswerJson* StationArray(const AnswerJson& answer)
{
    // The order of checks decides which layout wins. An answer that has a "hits" array, even an
    // empty one, yields no stations, even if it also carries "stations".
    if (const AnswerJson* hits = ArrayMember(answer, "hits"))
        return hits;
    if (answer.is_object()) {
        const auto results = answer.find("results");
        if (results != answer.end())
            if (const AnswerJson* stations = ArrayMember(*results, "stations"))
                return stations;
    }
    return ArrayMember(answer, "stations");
}

// The first "streams" object in document order; the depth is bounded by the parse.
const AnswerJson* FindStreams(const AnswerJson& value)
{
    if (value.is_object()) {
        // Members are checked in the order of the text. A "streams" member that is not an object
        // is searched inside like any other value.
        for (const auto& [key, member] : value.items()) {
            if (key == "streams" && member.is_object())
                return &member;
            if (const AnswerJson* found = FindStreams(member))
                return found;
        }
    } else if (value.is_array()) {
        for (const AnswerJson& item : value) {
            if (const AnswerJson* found = FindStreams(item))
                return found;
        }
    }
    return nullptr;
}

struct StreamKind {
    const char* key;
    const char* label;
};

// This order is the order the choices are offered in. A URL that appears under two keys is listed
// once, under the earlier label.
constexpr StreamKind kStreamKinds[] = {
    {"shoutcast_stream", "Shoutcast"}, {"secure_shoutcast_stream", "Shoutcast (Secure)"},
    {"pls_stream", "PLS"},             {"hls_stream", "HLS"},
    {"stw_stream", "STW"},             {"flv_stream", "FLV"},
    {"secure_pls_stream", "PLS (Secure)"}, {"secure_hls_stream", "HLS (Secure)"},
};

}  // namespace

bool IHeartAnswerHasHits(std::string_view answer)
{
    AnswerJson json;
    // Any "hits" member counts, whatever its type, so even a null "hits" keeps the search from
    // trying the second address.
    return ParseJsonAnswer(answer, json) && json.is_object() && json.contains("hits");
}

bool ReadIHeartStations(std::string_view answer, std::vector<DirectoryStation>& results)
{
    results.clear();
    AnswerJson json;
    if (!ParseJsonAnswer(answer, json))
        return false;
    const AnswerJson* stations = StationArray(json);
    if (!stations)
        return false;
    for (const AnswerJson& item : *stations) {
        if (!item.is_object())
            continue;
        DirectoryStation station;
        station.name = JsonText(item, "name");
        if (station.name.empty())
            station.name = JsonText(item, "description");
        // JsonIdText turns numeric ids into their digits, so both string and number ids are
        // accepted.
        station.stationId = JsonIdText(item, "id");
        const std::string city = JsonText(item, "city");
        const std::string state = JsonText(item, "state");
        // City "Austin" and state "TX" give "Austin, TX". When only one is set, that one is used;
        // when both are empty, the location is empty.
        station.location = city.empty() ? state : state.empty() ? city : city + ", " + state;
        const std::string callLetters = JsonText(item, "callLetters");
        // Call letters are prefixed unless the name already contains them: "KXYZ" with "Rock 101"
        // gives "KXYZ - Rock 101", while "KXYZ Rock" is left as it is.
        if (!callLetters.empty() && station.name.find(callLetters) == std::string::npos)
            station.name = callLetters + " - " + station.name;
        station.source = kSourceIHeart;
        if (!station.name.empty() && !station.stationId.empty())
            results.push_back(std::move(station));
    }
    return !results.empty();
}

std::vector<StreamChoice> ReadIHeartStreams(std::string_view answer)
{
    std::vector<StreamChoice> choices;
    AnswerJson json;
    if (!ParseJsonAnswer(answer, json))
        return choices;
    const AnswerJson* streams = FindStreams(json);
    if (!streams)
        return choices;
    std::set<std::string> seen;
    for (const StreamKind& kind : kStreamKinds) {
        std::string url = JsonText(*streams, kind.key);
        // `seen` keeps a URL offered under several kinds to its first kind only.
        if (!url.empty() && seen.insert(url).second)
            choices.push_back({std::move(url), kind.label});
    }
    return choices;
}
