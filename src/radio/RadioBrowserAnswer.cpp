/*
 * Turns RadioBrowser JSON answers into station records and country names. Both readers parse the
 * text once and walk its objects through ForEachObject, which accepts either an array or a single
 * object.
 */
#include "radio/DirectoryAnswers.h"
#include "radio/JsonAnswer.h"

namespace {

// The answer is an array of objects; a lone object stands for itself.
template <typename Visit>
void ForEachObject(const AnswerJson& answer, Visit visit)
{
    // Array items that are not objects, and answers of any other JSON type, are passed over
    // without a call.
    if (answer.is_object()) {
        visit(answer);
    } else if (answer.is_array()) {
        for (const AnswerJson& item : answer) {
            if (item.is_object())
                visit(item);
        }
    }
}

}  // namespace

bool ReadRadioBrowserStations(std::string_view answer, std::vector<DirectoryStation>& results)
{
    // results is emptied first, so a parse failure leaves it empty rather than holding an earlier
    // search.
    results.clear();
    AnswerJson json;
    if (!ParseJsonAnswer(answer, json))
        return false;
    ForEachObject(json, [&results](const AnswerJson& item) {
        DirectoryStation station;
        station.name = JsonText(item, "name");
        // The resolved address is preferred, and the plain url field is used only when that is
        // missing or empty.
        station.url = JsonText(item, "url_resolved");
        if (station.url.empty())
            station.url = JsonText(item, "url");
        station.location = JsonText(item, "country");
        station.codec = JsonText(item, "codec");
        station.bitrate = JsonInt32(item, "bitrate");
        station.source = kSourceRadioBrowser;
        station.stationUuid = JsonText(item, "stationuuid");
        // Entries lacking a name or an address are dropped.
        if (!station.name.empty() && !station.url.empty())
            results.push_back(std::move(station));
    });
    // false covers both unparsable text and an answer with no usable station.
    return !results.empty();
}

std::vector<std::string> ReadCountryNames(std::string_view answer)
{
    std::vector<std::string> names;
    AnswerJson json;
    // An unparsable answer gives an empty list, the same as an answer with no names.
    if (!ParseJsonAnswer(answer, json))
        return names;
    ForEachObject(json, [&names](const AnswerJson& item) {
        std::string name = JsonText(item, "name");
        if (!name.empty())
            names.push_back(std::move(name));
    });
    return names;
}
