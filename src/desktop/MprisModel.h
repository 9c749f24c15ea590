#pragma once
// What the desktop's media controls see of the player, and how their calls
// become the player's own commands. Plain values only: the bus code fills
// and sends them, the session code reads them.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct TagBlocks;

inline constexpr const char* kNoTrackId = "/org/mpris/MediaPlayer2/TrackList/NoTrack";

struct MprisMetadata {
    std::string trackId = kNoTrackId;  // an object path, new for every item opened
    std::string title;
    std::string artist;
    std::string album;
    std::string url;
    std::int64_t lengthUs = -1;        // < 0: unknown, not sent
    bool operator==(const MprisMetadata&) const = default;
};

enum class MprisPlayState { Stopped, Paused, Playing };

struct MprisState {
    MprisPlayState playState = MprisPlayState::Stopped;
    int repeatMode = 0;        // 0 off, 1 track, 2 all
    bool shuffle = false;
    double volume = 1.0;
    double rate = 1.0;         // the tempo as a speed factor
    std::int64_t positionUs = 0;
    bool canGoNext = false;
    bool canGoPrevious = false;
    bool canPlay = false;
    bool canPause = false;
    bool canSeek = false;
    MprisMetadata metadata;
};

// The tempo's limits as speed factors (tempo -75 % .. +200 %).
double MprisMinimumRate();
double MprisMaximumRate();
double RateOfTempo(double tempoPercent);
double TempoOfRate(double rate);

const char* PlaybackStatusName(MprisPlayState state);
const char* LoopStatusName(int repeatMode);
// -1 for a name that is not one of "None", "Track", "Playlist".
int RepeatModeOfLoopStatus(std::string_view name);

// Player properties whose values differ, by their bus names. Position is
// never among them: listeners ask for it.
std::vector<std::string> ChangedPlayerProperties(const MprisState& before, const MprisState& after);

// file:// URI of an absolute path, every byte outside the unreserved set and
// "/" percent-encoded; a URL is returned as it is.
std::string UriOfEntry(const std::string& entry);
// What a queue can hold for a URI: the path of a file:// URI (local host
// only), an http or https URL unchanged; nothing for any other scheme, a
// malformed escape, an escaped NUL or a raw control character.
std::optional<std::string> EntryOfUri(std::string_view uri);

// Title, artist and album for an item: a station's stream title split into
// artist and title; else the tags (ID3v1 as the fallback); the title falls
// back to the entry's file name, the album to the station's name.
MprisMetadata MetadataOfItem(const TagBlocks& tags, const std::string& entry, double lengthSeconds);

// What a relative seek does: past the end it is Next; before the start it
// goes to the start.
struct SeekPlan {
    bool next = false;
    double target = 0;
};
SeekPlan PlanSeekOffset(double positionSeconds, double lengthSeconds, double offsetSeconds);

// A position read at a moment, for telling a seek from playing on.
struct PositionSample {
    std::string trackId;
    double positionSeconds = 0;
    double atSeconds = 0;      // a steady clock
    double speed = 1.0;        // item seconds per second while playing
    bool playing = false;
};
// True when `now` is not where playing on from `before` would have led:
// the same item, more than a second off.
bool PositionJumped(const PositionSample& before, const PositionSample& now);

// A call from the bus as a command of the command table.
struct MprisCommand {
    int id = 0;
    long lParam = 0;
};
// Raise, Quit, Play, Pause, PlayPause, Stop, Next, Previous; nothing for
// another name or a call that has no effect in this state (Play while
// playing, Pause while not playing).
std::optional<MprisCommand> CommandOfMethod(std::string_view method, const MprisState& state);
// Seek by an offset in microseconds: the command carries milliseconds.
std::optional<MprisCommand> CommandOfSeek(std::int64_t offsetUs, const MprisState& state);
// SetPosition: ignored for another track or a position outside the item.
std::optional<MprisCommand> CommandOfSetPosition(std::string_view trackId, std::int64_t positionUs,
                                                 const MprisState& state);
std::optional<MprisCommand> CommandOfLoopStatus(std::string_view name, const MprisState& state);
std::optional<MprisCommand> CommandOfShuffle(bool shuffle, const MprisState& state);
// Volume and Rate travel in thousandths; a rate of 0 or less is a pause.
std::optional<MprisCommand> CommandOfVolume(double volume, const MprisState& state);
std::optional<MprisCommand> CommandOfRate(double rate, const MprisState& state);
