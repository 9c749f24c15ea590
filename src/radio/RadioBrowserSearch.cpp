/*
 * Builds RadioBrowser query paths and hands their answers to the station reader; it also reports a
 * played station's click by requesting its url path and ignoring the answer.
 */
#include "net/UrlEncode.h"
#include "radio/DirectoryAnswers.h"
#include "radio/DirectoryServers.h"

#include <exception>

bool SearchRadioBrowser(const std::string& term, const std::string& country, std::vector<DirectoryStation>& results)
{
    results.clear();
    // At most 100 stations, with those marked broken left out.
    std::string path = "/json/stations/search?limit=100&hidebroken=true";
    if (!term.empty())
        path += "&name=" + UrlEncodeQuery(term);
    if (!country.empty()) {
        path += "&country=" + UrlEncodeQuery(country);
        // Without a name to match, the most listened stations come first.
        if (term.empty())
            path += "&order=clickcount&reverse=true";
    }
    return ReadRadioBrowserStations(FetchFromRadioBrowser(path), results);
}

void CountStationClick(const DirectoryStation& station)
{
    // Only RadioBrowser stations that carry a station uuid can be counted; others return at once.
    if (station.source != kSourceRadioBrowser || station.stationUuid.empty())
        return;
    FetchFromRadioBrowser("/json/url/" + UrlEncodeStrict(station.stationUuid));
}
