#include "storage/PlaylistState.h"

#include "playlist/Playlist.h"
#include "storage/IniEncoding.h"
#include "storage/IniFile.h"
#include "storage/Settings.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <memory>

namespace {

constexpr size_t kEntryChars = 2048;

// Playlist keys "Track<n>" with n in 0 .. count-1, as "Track%d" spells them.
// Walking the section rather than every n keeps a huge stored TrackCount
// from stalling the start.
std::map<int, std::string> StoredTracks(const IniDocument& doc, int count)
{
    std::map<int, std::string> tracks;
    for (const auto& [key, value] : IniSectionEntries(doc, "Playlist")) {
        if (key.size() < 6 || key.size() > 15)
            continue;
        std::string prefix = key.substr(0, 5);
        for (char& c : prefix)
            if (c >= 'A' && c <= 'Z')
                c = static_cast<char>(c - 'A' + 'a');
        const std::string digits = key.substr(5);
        if (prefix != "track" || digits.find_first_not_of("0123456789") != std::string::npos ||
            (digits.size() > 1 && digits[0] == '0'))
            continue;
        const long long n = std::stoll(digits);
        if (n < count && !tracks.count(static_cast<int>(n)))
            tracks.emplace(static_cast<int>(n), TruncateToBuffer(value, kEntryChars));
    }
    return tracks;
}

}  // namespace

namespace {

// What the Playlist section may take, so that a huge queue never pushes the
// file past the size the store reads back.
constexpr size_t kQueueBudgetBytes = 12u * 1024 * 1024;

// The stored part of the queue: all of it when it fits the budget, else
// the longest run from the start (or, when the current entry lies past
// that, from the current entry) that does.
std::pair<size_t, size_t> StoredRange(const std::vector<std::string>& entries, int current)
{
    auto fitFrom = [&](size_t first) {
        size_t bytes = 0;
        size_t last = first;
        for (; last < entries.size(); ++last) {
            bytes += entries[last].size() + 16;  // "Track<n>=" and the line end
            if (bytes > kQueueBudgetBytes)
                break;
        }
        return last;
    };
    size_t last = fitFrom(0);
    if (current >= 0 && static_cast<size_t>(current) >= last)
        return {static_cast<size_t>(current), fitFrom(static_cast<size_t>(current))};
    return {0, last};
}

void StoreQueue(IniDocument& doc, const Playlist& queue, bool remember, double positionSeconds)
{
    IniClearSection(doc, "Playlist");
    std::string lastFile;
    std::string lastPosition = "0";
    int count = 0;
    int current = 0;
    if (remember) {
        const auto [first, last] = StoredRange(queue.entries, queue.current);
        count = static_cast<int>(last - first);
        for (size_t i = first; i < last; ++i) {
            // An entry with a line break cannot be stored; an empty value
            // keeps the numbering and is skipped on restore.
            const std::string key = "Track" + std::to_string(i - first);
            if (!IniSetString(doc, "Playlist", key, queue.entries[i]))
                IniSetString(doc, "Playlist", key, "");
        }
        current = queue.current >= 0 ? queue.current - static_cast<int>(first) : queue.current;
        if (queue.current >= 0 && static_cast<size_t>(queue.current) < queue.entries.size()) {
            lastFile = queue.entries[static_cast<size_t>(queue.current)];
            const double pos = std::isfinite(positionSeconds) ? std::max(0.0, positionSeconds) : 0.0;
            lastPosition = IniFormatDouble(pos, 2);
        }
    }
    IniSetString(doc, "State", "TrackCount", std::to_string(count));
    IniSetString(doc, "State", "CurrentTrack", std::to_string(current));
    if (!IniSetString(doc, "State", "LastFile", lastFile))
        IniSetString(doc, "State", "LastFile", "");
    IniSetString(doc, "State", "LastPosition", lastPosition);
}

// The queue as last handed to the store, to tell when it changed.
std::shared_ptr<const Playlist> g_savedQueue;
bool g_savedRemember = false;

}  // namespace

bool SavePlaylistStateTo(const std::string& path, double positionSeconds)
{
    const bool remember = g_settings.playback.rememberState;
    return IniUpdateFile(path, [&](IniDocument& doc) { StoreQueue(doc, g_playlist, remember, positionSeconds); });
}

bool SavePlaylistState(double positionSeconds)
{
    return SavePlaylistStateLater(SettingsFilePath(), positionSeconds);
}

bool SavePlaylistStateLater(const std::string& path, double positionSeconds)
{
    auto queue = std::make_shared<const Playlist>(g_playlist);
    const bool remember = g_settings.playback.rememberState;
    g_savedQueue = queue;
    g_savedRemember = remember;
    // The sections are built on the writer thread from this copy; only
    // putting them in place touches the stored document.
    return IniUpdatePrepared(path, [queue, remember, positionSeconds] {
        auto built = std::make_shared<IniDocument>(IniParse({}));
        StoreQueue(*built, *queue, remember, positionSeconds);
        return std::function<void(IniDocument&)>([built](IniDocument& doc) {
            IniClearSection(doc, "Playlist");
            for (IniSection& section : built->sections)
                if (section.name == "Playlist")
                    IniReplaceSection(doc, std::move(section));
            for (const auto& [key, value] : IniSectionEntries(*built, "State"))
                IniSetString(doc, "State", key, value);
        });
    });
}

bool SavePlaylistStateIfChanged(double positionSeconds)
{
    return SavePlaylistStateIfChanged(SettingsFilePath(), positionSeconds);
}

bool SavePlaylistStateIfChanged(const std::string& path, double positionSeconds)
{
    if (g_savedQueue && g_savedRemember == g_settings.playback.rememberState &&
        g_savedQueue->current == g_playlist.current && g_savedQueue->entries == g_playlist.entries)
        return false;
    SavePlaylistStateLater(path, positionSeconds);
    return true;
}

PlaylistRestore RestorePlaylistFromDocument(const IniDocument& doc)
{
    PlaylistRestore result;
    const int count = IniGetInt(doc, "State", "TrackCount", 0);
    int current = IniGetInt(doc, "State", "CurrentTrack", 0);
    g_playlist.entries.clear();
    g_playlist.current = -1;

    if (count > 0) {
        for (auto& [n, entry] : StoredTracks(doc, count))
            if (!entry.empty())
                g_playlist.entries.push_back(std::move(entry));
    }
    if (!g_playlist.entries.empty()) {
        if (current < 0 || current >= static_cast<int>(g_playlist.entries.size()))
            current = 0;
    } else {
        std::string lastFile = IniGetString(doc, "State", "LastFile", "", kEntryChars);
        if (lastFile.empty())
            return result;
        g_playlist.entries.push_back(std::move(lastFile));
        current = 0;
    }
    g_playlist.current = current;
    result.open = true;
    result.index = current;
    const double pos = IniParseDouble(IniGetString(doc, "State", "LastPosition", "0", 32));
    result.positionSeconds = pos > 0 ? pos : 0.0;
    return result;
}

PlaylistRestore RestorePlaylistStateFrom(const std::string& path)
{
    PlaylistRestore result;
    if (g_settings.playback.rememberState)
        IniReadDocument(path, [&](const IniDocument& doc) { result = RestorePlaylistFromDocument(doc); });
    // What was just read is what the file holds: no need to write it back.
    g_savedQueue = std::make_shared<const Playlist>(g_playlist);
    g_savedRemember = g_settings.playback.rememberState;
    return result;
}

PlaylistRestore RestorePlaylistState()
{
    return RestorePlaylistStateFrom(SettingsFilePath());
}
