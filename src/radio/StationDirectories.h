#pragma once
// The three station directories (RadioBrowser, TuneIn, iHeartRadio): searches,
// the RadioBrowser country list, and turning a found station into a URL that
// playback can open. Every request goes through HttpGetText and its time
// limits; answers are read with real JSON and XML parsers, bounded in size
// and depth. Nothing here throws; failures are false, empty text or an empty
// list. Each directory's host can be replaced through the environment (see
// DirectoryServers.h).
#include <atomic>
#include <functional>
#include <string>
#include <utility>
#include <vector>

constexpr int kSourceRadioBrowser = 0;
constexpr int kSourceTuneIn = 1;
constexpr int kSourceIHeart = 2;

struct DirectoryStation {
    std::string name, url, stationId, location, codec;
    int bitrate = 0;                 // kbps; 0 when unknown
    int source = 0;                  // kSourceRadioBrowser, kSourceTuneIn or kSourceIHeart
    std::string stationUuid;         // RadioBrowser's "stationuuid", for its click counter
};

struct StreamChoice {
    std::string url, label;
};

// `results` is cleared first; true when at least one station was found.
bool SearchRadioBrowser(const std::string& term, const std::string& country, std::vector<DirectoryStation>& results);
bool SearchTuneIn(const std::string& term, std::vector<DirectoryStation>& results);
bool SearchIHeart(const std::string& term, std::vector<DirectoryStation>& results);

// A RadioBrowser station's URL, followed through its playlist when it names
// one that resolves; empty when the station has no URL.
std::string ResolveStationUrl(const DirectoryStation& station);

// The playable streams of a TuneIn or iHeartRadio station, in order, possibly
// none; playlist URLs are followed where they resolve.
std::vector<StreamChoice> ListStationStreams(const DirectoryStation& station);

// Up to three rounds of fetching a playlist and taking its first stream; a
// chain still naming a playlist after the third round ends with that URL.
// Empty when a fetch or a playlist gives nothing.
std::string ResolvePlaylistUrl(const std::string& url);

// True for .m3u, .m3u8, .pls and .asx URLs (any case, query ignored).
bool IsPlaylistUrl(const std::string& url);

// Playlist bodies (PLS, M3U, M3U8, ASX) as UTF-8 text.
std::string FirstStreamInPlaylist(const std::string& body);
std::vector<std::pair<std::string, std::string>> PlaylistEntries(const std::string& body);  // (url, title)

// Country list: filled once per run by a worker; the dialog reads it after `loaded`.
struct CountryList {
    std::vector<std::string> names;
    std::atomic<bool> loaded{false};
    std::atomic<bool> loading{false};
};
extern CountryList g_countries;

// Worker body: fills g_countries (most stations first; empty when the fetch
// failed), sets loaded, clears loading, then calls `ready` (the dialog posts
// itself a message from it).
void LoadCountries(std::function<void()> ready);

// The text of one result line: name, " (location)", " [%dk]".
std::string StationLine(const DirectoryStation& station);

// Tells RadioBrowser that a station it found was played (its click counter);
// other stations are left alone. It waits for the answer: call it off the UI
// thread.
void CountStationClick(const DirectoryStation& station);
