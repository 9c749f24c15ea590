/*
 * Builds the MprisState that the media controls report, from the playback session, playlist and
 * settings globals, and works out the item-seconds-per-second speed. ReadMprisState caches its
 * last result in g_live and identifies the current item by queue index, entry and output handle. A
 * change of that key bumps a serial, which makes a new track id and forces the tags to be read
 * again. Between such changes the metadata is copied from the cache, so tags are parsed only when
 * the item changes or the caller asks for it.
 */
#include "desktop/MprisLive.h"

#include "effects/EffectParams.h"
#include "playback/PlaybackSession.h"
#include "playback/TagBlocks.h"
#include "playlist/Playlist.h"
#include "storage/Settings.h"

#include <cmath>

namespace {

// Identity of what plays. All fields keep their defaults when there is no current item or no
// output, so the default key stands for nothing playing.
struct ItemKey {
    int index = -1;
    std::string entry;
    audio::Handle output = 0;
    bool operator==(const ItemKey&) const = default;
};

struct Live {
    ItemKey key;
    // Counts key changes; its value becomes the tail of each new track id.
    unsigned long long serial = 0;
    MprisState last;
};

Live g_live;

MprisPlayState PlayStateNow()
{
    if (!g_session.output)
        return MprisPlayState::Stopped;
    // A stalled channel is reported as Playing, and any state other than the three listed as
    // Stopped.
    switch (audio::ChannelIsActive(g_session.output)) {
    case audio::kStatePlaying:
    case audio::kStateStalled: return MprisPlayState::Playing;
    case audio::kStatePaused: return MprisPlayState::Paused;
    default: return MprisPlayState::Stopped;
    }
}

}  // namespace

MprisState ReadMprisState(bool rereadTags)
{
    // While an item is opening or the track is changing, the cached state is returned and g_live
    // is left as it was.
    if (g_session.opening || g_session.changingTrack)
        return g_live.last;
    MprisState s;
    const int queueSize = static_cast<int>(g_playlist.entries.size());
    const bool hasItem = g_playlist.current >= 0 && g_playlist.current < queueSize;

    s.playState = PlayStateNow();
    s.repeatMode = g_settings.playback.repeatMode;
    s.shuffle = g_settings.playback.shuffle;
    s.volume = g_settings.playback.volume;
    s.rate = RateOfTempo(g_settings.playback.tempo);
    const double length = g_session.output ? CurrentLengthSeconds() : 0.0;
    // The position is rounded to whole microseconds; without an output it is 0.
    s.positionUs = g_session.output ? static_cast<std::int64_t>(std::llround(CurrentPositionSeconds() * 1e6)) : 0;
    s.canGoNext = queueSize > 0;
    s.canGoPrevious = queueSize > 0;
    s.canPlay = queueSize > 0 || g_session.output != 0;
    // A live session can be neither paused nor sought.
    s.canPause = g_session.output != 0 && !g_session.live;
    s.canSeek = g_session.output != 0 && !g_session.live && length > 0;

    ItemKey key;
    if (hasItem && g_session.output) {
        key.index = g_playlist.current;
        key.entry = g_playlist.entries[g_playlist.current];
        key.output = g_session.output;
    }
    // A new key bumps the serial and forces a tag read, so the same entry reopened on a new output
    // handle also gets a new track id.
    if (!(key == g_live.key)) {
        g_live.key = key;
        ++g_live.serial;
        rereadTags = true;
    }
    if (key.output == 0) {
        s.metadata = MprisMetadata{};
    } else if (rereadTags || g_live.last.metadata.trackId == kNoTrackId) {
        // Tags come from the source handle if set, else the tag channel, else the output itself.
        const audio::Handle tags = g_session.source ? g_session.source : g_session.tagChannel;
        s.metadata = MetadataOfItem(ReadTagBlocks(tags ? tags : g_session.output), key.entry, length);
        s.metadata.trackId = "/org/corvane/track/" + std::to_string(g_live.serial);
    } else {
        s.metadata = g_live.last.metadata;
        // The length is refreshed on the cached copy because it can become known after the tags
        // were read; a length of 0 keeps the cached value.
        if (length > 0)
            s.metadata.lengthUs = static_cast<std::int64_t>(std::llround(length * 1e6));
    }

    g_live.last = s;
    return s;
}

double PlaybackSpeed()
{
    // Example: tempo 50 gives rate 1.5, and with the rate effect at 1.0 the speed is 1.5.
    return RateOfTempo(g_settings.playback.tempo) * GetEffectParam(kParamRate);
}
