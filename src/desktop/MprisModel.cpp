/*
 * Translates between the player's own values and the names and units of the MPRIS interface, as
 * plain functions with no shared state. Going out, it names play and loop states, lists which
 * properties differ between two states, turns queue entries into URIs and builds metadata from tag
 * blocks. Coming in, each CommandOf function checks a call against the current MprisState and
 * returns a command id with an integer parameter, or nothing when the call is invalid or would
 * change nothing. Tempo percent and speed factor convert through RateOfTempo and TempoOfRate, and
 * the rate limits come from the tempo effect parameter's row.
 */
#include "desktop/MprisModel.h"

#include "app/Commands.h"
#include "effects/EffectParams.h"
#include "platform/Paths.h"
#include "playback/Id3v1.h"
#include "playback/StreamTitle.h"
#include "playback/TagReader.h"

#include <algorithm>
#include <cmath>

namespace {

const EffectParamInfo& TempoRow()
{
    return *FindEffectParam(kParamTempo);
}

// The unreserved set of RFC 3986; UriOfEntry also keeps '/' unescaped.
bool Unreserved(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_' || c == '~';
}

// -1 marks a character that is not a hex digit, which EntryOfUri rejects.
int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix)
{
    return StartsWithIgnoreCase(text, prefix);
}

// Rounds to the nearest thousandth as an integer: 0.8 gives 800 and 1.5 gives 1500.
long Thousandths(double value)
{
    return static_cast<long>(std::lround(value * 1000.0));
}

}  // namespace

double RateOfTempo(double tempoPercent)
{
    // Tempo is a percent change: 50 gives 1.5 and -75 gives 0.25. TempoOfRate inverts this.
    return 1.0 + tempoPercent / 100.0;
}

double TempoOfRate(double rate)
{
    return (rate - 1.0) * 100.0;
}

double MprisMinimumRate()
{
    return RateOfTempo(TempoRow().minimum);
}

double MprisMaximumRate()
{
    return RateOfTempo(TempoRow().maximum);
}

const char* PlaybackStatusName(MprisPlayState state)
{
    switch (state) {
    case MprisPlayState::Playing: return "Playing";
    case MprisPlayState::Paused: return "Paused";
    default: return "Stopped";
    }
}

const char* LoopStatusName(int repeatMode)
{
    switch (repeatMode) {
    case 1: return "Track";
    case 2: return "Playlist";
    default: return "None";
    }
}

int RepeatModeOfLoopStatus(std::string_view name)
{
    if (name == "None")
        return 0;
    if (name == "Track")
        return 1;
    if (name == "Playlist")
        return 2;
    return -1;
}

std::vector<std::string> ChangedPlayerProperties(const MprisState& a, const MprisState& b)
{
    std::vector<std::string> names;
    auto check = [&](bool differs, const char* name) {
        if (differs)
            names.emplace_back(name);
    };
    check(a.playState != b.playState, "PlaybackStatus");
    // Modes are compared by name, so any repeat mode other than 1 or 2 counts as None; a change
    // from 0 to 3, for example, is not reported.
    check(LoopStatusName(a.repeatMode) != std::string_view(LoopStatusName(b.repeatMode)), "LoopStatus");
    check(a.shuffle != b.shuffle, "Shuffle");
    check(a.volume != b.volume, "Volume");
    check(a.rate != b.rate, "Rate");
    // Metadata is a single property: a difference in any field, track id included, reports it
    // whole.
    check(!(a.metadata == b.metadata), "Metadata");
    check(a.canGoNext != b.canGoNext, "CanGoNext");
    check(a.canGoPrevious != b.canGoPrevious, "CanGoPrevious");
    check(a.canPlay != b.canPlay, "CanPlay");
    check(a.canPause != b.canPause, "CanPause");
    check(a.canSeek != b.canSeek, "CanSeek");
    return names;
}

std::string UriOfEntry(const std::string& entry)
{
    if (entry.empty() || entry.front() != '/')
        return entry;
    static const char* const kHex = "0123456789ABCDEF";
    std::string uri = "file://";
    for (char ch : entry) {
        const auto c = static_cast<unsigned char>(ch);
        if (Unreserved(c) || c == '/') {
            uri += ch;
        } else {
            uri += '%';
            // Each byte becomes two upper-case hex digits, high nibble first, so the bytes of a
            // multi-byte name are encoded one by one.
            uri += kHex[c >> 4];
            uri += kHex[c & 15];
        }
    }
    return uri;
}

std::optional<std::string> EntryOfUri(std::string_view uri)
{
    // Control characters are never part of an address; escaped ones are.
    for (char ch : uri) {
        const auto c = static_cast<unsigned char>(ch);
        if (c < 0x20 || c == 0x7f)
            return std::nullopt;
    }
    // http and https URLs come back untouched, escapes included; only file URIs are decoded.
    if (StartsWithNoCase(uri, "http://") || StartsWithNoCase(uri, "https://"))
        return std::string(uri);
    if (!StartsWithNoCase(uri, "file://"))
        return std::nullopt;
    std::string_view rest = uri.substr(7);
    // file:///path, or file://localhost/path.
    if (StartsWithNoCase(rest, "localhost/"))
        rest.remove_prefix(9);
    if (rest.empty() || rest.front() != '/')
        return std::nullopt;
    std::string path;
    for (std::size_t i = 0; i < rest.size(); ++i) {
        // A query or fragment ends the path, and the rest is dropped.
        if (rest[i] == '?' || rest[i] == '#')
            break;
        if (rest[i] != '%') {
            path += rest[i];
            continue;
        }
        // An escape needs two more characters, so "%4" at the end is rejected.
        if (i + 2 >= rest.size())
            return std::nullopt;
        const int hi = HexValue(rest[i + 1]);
        const int lo = HexValue(rest[i + 2]);
        // %00 is refused because a NUL cannot be part of a path; "%41" decodes to 'A'.
        if (hi < 0 || lo < 0 || (hi == 0 && lo == 0))
            return std::nullopt;
        path += static_cast<char>(hi * 16 + lo);
        i += 2;
    }
    return path;
}

MprisMetadata MetadataOfItem(const TagBlocks& tags, const std::string& entry, double lengthSeconds)
{
    MprisMetadata m;
    Id3v1Fields v1;
    ReadId3v1(tags.id3v1, &v1);
    std::string streamTitle;
    // A non-empty stream title wins over the TITLE and ARTIST tags. The album still comes from the
    // tags, then ID3v1, then the station name.
    if (RawStreamTitle(tags, &streamTitle) && !streamTitle.empty()) {
        const ArtistTitle split = SplitStreamTitle(streamTitle);
        m.title = split.title;
        m.artist = split.artist;
    } else {
        m.title = GetTag(tags, "TITLE");
        if (m.title.empty())
            m.title = v1.title;
        m.artist = GetTag(tags, "ARTIST");
        if (m.artist.empty())
            m.artist = v1.artist;
    }
    m.album = GetTag(tags, "ALBUM");
    if (m.album.empty())
        m.album = v1.album;
    if (m.album.empty())
        m.album = StationName(tags);
    if (m.title.empty())
        m.title = FileNamePart(entry);
    m.url = UriOfEntry(entry);
    // A length of 0 or less leaves lengthUs at -1, so no length is sent.
    if (lengthSeconds > 0)
        m.lengthUs = static_cast<std::int64_t>(std::llround(lengthSeconds * 1e6));
    return m;
}

SeekPlan PlanSeekOffset(double positionSeconds, double lengthSeconds, double offsetSeconds)
{
    SeekPlan plan;
    const double target = positionSeconds + offsetSeconds;
    // Example: position 50, length 60 and offset 15 give 65, which is past the end, so Next; an
    // offset of -70 gives a target of 0.
    if (target > lengthSeconds) {
        plan.next = true;
        return plan;
    }
    plan.target = std::max(0.0, target);
    return plan;
}

bool PositionJumped(const PositionSample& before, const PositionSample& now)
{
    if (before.trackId != now.trackId)
        return false;
    // Negative elapsed time counts as 0. Example: a sample at 10 s while playing, taken 2 s
    // earlier at speed 1.5, expects 13, so a reading of 13.4 is playing on and 15 is a jump.
    const double elapsed = std::max(0.0, now.atSeconds - before.atSeconds);
    const double expected = before.positionSeconds + (before.playing ? elapsed * now.speed : 0.0);
    return std::fabs(now.positionSeconds - expected) > 1.0;
}

std::optional<MprisCommand> CommandOfMethod(std::string_view method, const MprisState& state)
{
    const bool playing = state.playState == MprisPlayState::Playing;
    if (method == "Raise")
        return MprisCommand{cmd::TrayRestore, 0};
    if (method == "Quit")
        return MprisCommand{cmd::Exit, 0};
    if (method == "PlayPause")
        return MprisCommand{cmd::PlayPause, 0};
    if (method == "Stop")
        return MprisCommand{cmd::Stop, 0};
    if (method == "Next")
        return MprisCommand{cmd::Next, 0};
    if (method == "Previous")
        return MprisCommand{cmd::Previous, 0};
    // The Play key restarts a playing item; the desktop's Play only resumes.
    if (method == "Play")
        return playing ? std::nullopt : std::optional(MprisCommand{cmd::Play, 0});
    // A second pause would rewind again.
    if (method == "Pause")
        return playing ? std::optional(MprisCommand{cmd::Pause, 0}) : std::nullopt;
    // Any other method name gives nothing.
    return std::nullopt;
}

std::optional<MprisCommand> CommandOfSeek(std::int64_t offsetUs, const MprisState& state)
{
    if (!state.canSeek)
        return std::nullopt;
    // Integer division truncates toward zero, so -1500 us becomes -1 ms.
    return MprisCommand{cmd::SeekOffset, static_cast<long>(offsetUs / 1000)};
}

std::optional<MprisCommand> CommandOfSetPosition(std::string_view trackId, std::int64_t positionUs,
                                                 const MprisState& state)
{
    // The track id must match the current one, so a call for an item that has already been
    // replaced is dropped. An unknown length (-1) skips the upper bound.
    if (!state.canSeek || trackId != state.metadata.trackId || positionUs < 0)
        return std::nullopt;
    if (state.metadata.lengthUs >= 0 && positionUs > state.metadata.lengthUs)
        return std::nullopt;
    return MprisCommand{cmd::SeekPosition, static_cast<long>(positionUs / 1000)};
}

std::optional<MprisCommand> CommandOfLoopStatus(std::string_view name, const MprisState& state)
{
    const int mode = RepeatModeOfLoopStatus(name);
    // Unknown names and the mode already in force give nothing.
    if (mode < 0 || mode == state.repeatMode)
        return std::nullopt;
    return MprisCommand{cmd::SetRepeatMode, mode};
}

std::optional<MprisCommand> CommandOfShuffle(bool shuffle, const MprisState& state)
{
    if (shuffle == state.shuffle)
        return std::nullopt;
    // The command carries no value, so it is issued only when the wanted setting differs from the
    // current one.
    return MprisCommand{cmd::Shuffle, 0};
}

std::optional<MprisCommand> CommandOfVolume(double volume, const MprisState&)
{
    // Non-finite values are dropped. Others are clamped to the range from 0 to the volume
    // parameter's maximum; for example, 0.8 sends 800.
    if (!std::isfinite(volume))
        return std::nullopt;
    // The volume's own limit applies in the command (amplification may be off).
    const double top = FindEffectParam(kParamVolume)->maximum;
    return MprisCommand{cmd::SetVolumeLevel, Thousandths(std::clamp(volume, 0.0, top))};
}

std::optional<MprisCommand> CommandOfRate(double rate, const MprisState& state)
{
    if (!std::isfinite(rate))
        return std::nullopt;
    // A rate of 0 or below goes through the Pause method, so it does nothing unless the player is
    // playing.
    if (rate <= 0.0)
        return CommandOfMethod("Pause", state);
    // Other rates are clamped to the tempo limits; for example, 1.5 sends 1500.
    const double clamped = std::clamp(rate, MprisMinimumRate(), MprisMaximumRate());
    return MprisCommand{cmd::SetTempoRate, Thousandths(clamped)};
}
