/*
 * Turns a found station into URLs that playback can open. A RadioBrowser station gives one URL,
 * followed through its playlist when it names one. TuneIn and iHeartRadio stations give a list of
 * choices, fetched from the station's tune link or from iHeartRadio's live-station query. Any
 * choice that still names a playlist is then resolved. A resolution that gives nothing keeps the
 * playlist URL rather than dropping the choice.
 */
#include "net/HttpClient.h"
#include "net/UrlEncode.h"
#include "radio/DirectoryAnswers.h"
#include "radio/DirectoryServers.h"
#include "radio/RadioLimits.h"

#include <set>

namespace {

using Entries = std::vector<std::pair<std::string, std::string>>;

// Bodies are capped at kMaxPlaylistBodyBytes, and an empty body gives no entries.
Entries FetchEntries(const std::string& url)
{
    const std::string body = HttpGetText(url, {}, kMaxPlaylistBodyBytes);
    return body.empty() ? Entries{} : PlaylistEntries(body);
}

// TuneIn's tune link answers with a playlist, sometimes one that only names
// another playlist; the streams are what remains after playlists and repeats.
std::vector<StreamChoice> TuneInStreams(const DirectoryStation& station)
{
    Entries entries = FetchEntries(station.url);
    // Only a lone playlist entry is followed, and only one level deep. If the inner playlist gives
    // nothing, the outer entry stays and is then skipped below as a playlist, leaving no choices.
    if (entries.size() == 1 && IsPlaylistUrl(entries.front().first)) {
        Entries inner = FetchEntries(entries.front().first);
        if (!inner.empty())
            entries = std::move(inner);
    }
    std::vector<StreamChoice> choices;
    // Repeats are found by exact URL string, and the first title seen for a URL is the one kept.
    std::set<std::string> seen;
    for (auto& [url, title] : entries) {
        if (IsPlaylistUrl(url) || !seen.insert(url).second)
            continue;
        choices.push_back({std::move(url), std::move(title)});
    }
    return choices;
}

std::vector<StreamChoice> IHeartStreams(const DirectoryStation& station)
{
    // Without a station id there is nothing to ask iHeartRadio for.
    if (station.stationId.empty())
        return {};
    const std::string url = IHeartBaseUrl() + "/api/v2/content/liveStations/" + UrlEncodeStrict(station.stationId);
    return ReadIHeartStreams(HttpGetText(url, "Accept: application/json\r\n", kMaxDirectoryAnswerBytes));
}

}  // namespace

std::string ResolveStationUrl(const DirectoryStation& station)
{
    // When the playlist cannot be resolved, the station's own URL is returned.
    if (IsPlaylistUrl(station.url)) {
        std::string resolved = ResolvePlaylistUrl(station.url);
        if (!resolved.empty())
            return resolved;
    }
    return station.url;
}

std::vector<StreamChoice> ListStationStreams(const DirectoryStation& station)
{
    std::vector<StreamChoice> choices;
    // Any other source, RadioBrowser included, gets an empty list.
    if (station.source == kSourceTuneIn)
        choices = TuneInStreams(station);
    else if (station.source == kSourceIHeart)
        choices = IHeartStreams(station);
    for (StreamChoice& choice : choices) {
        if (!IsPlaylistUrl(choice.url))
            continue;
        std::string resolved = ResolvePlaylistUrl(choice.url);
        if (!resolved.empty())
            choice.url = std::move(resolved);
    }
    return choices;
}
