/*
 * Moves through the play queue in g_playlist and drives the transport of the current item, whether
 * it plays through the audio output chain in g_session or through the video engine. PlayIndex is
 * the one place a queue entry is opened. NextTrack, PreviousTrack, JumpTracks and OutputEnded only
 * choose an index and hand it to PlayIndex, and NextTrack calls Stop when NextIndexAfterCurrent
 * finds nothing. g_session.changingTrack stays set for the whole of PlayIndex, and PlayIndex,
 * NextTrack, PreviousTrack and JumpTracks return at once while it is set. Play, Pause, PlayPause
 * and Stop check the video engine first, then the audio output; with neither, Play and PlayPause
 * start from the queue.
 */
#include "playback/PlaybackSession.h"
#include "recording/Recorder.h"

#include "effects/EffectChain.h"
#include "i18n/Translations.h"
#include "playback/FollowingItem.h"
#include "playback/TrackAnnouncement.h"
#include "playlist/Playlist.h"
#include "playlist/ShuffleRandom.h"
#include "speech/AnnouncementQueue.h"
#include "storage/RecentFiles.h"
#include "storage/Settings.h"
#include "tempo/TempoProcessor.h"
#include "video/VideoEngine.h"

#include <algorithm>

namespace {

// PlayIndex tries at most this many entries, the requested one included, before it gives up.
constexpr int kMaxOpenAttempts = 10;

int QueueSize()
{
    return static_cast<int>(g_playlist.entries.size());
}

bool HasCurrentEntry()
{
    // current may lie outside the queue, so each read of entries through current is guarded by
    // this check.
    return g_playlist.current >= 0 && g_playlist.current < QueueSize();
}

bool OutputIsPlaying()
{
    return g_session.output && audio::ChannelIsActive(g_session.output) == audio::kStatePlaying;
}

void RefreshUi()
{
    PlaybackRefresh();
}

// No output: play the queue from its start, or reopen the current entry.
void StartWithoutOutput()
{
    if (!HasCurrentEntry()) {
        if (QueueSize() > 0)
            PlayIndex(0, true);
        return;
    }
    const std::string& entry = g_playlist.entries[g_playlist.current];
    // URL entries open with quiet set to false.
    const bool opened = IsStreamUrl(entry) ? OpenUrl(entry, false) : OpenFile(entry);
    if (opened && g_session.output)
        audio::ChannelPlay(g_session.output, false);
}

void ReleaseLiveStream()
{
    // Everything that holds the output is let go before the streams are freed: the following item,
    // the recorder, the effects and the tempo processor.
    ForgetFollowingItem();
    RecorderOutputClosing(g_session.output);
    RemoveAllEffects(g_session.output);
    DestroyTempoProcessor();
    if (g_session.output) {
        if (g_session.endSync)
            audio::ChannelRemoveSync(g_session.output, g_session.endSync);
        audio::ChannelStop(g_session.output);
        audio::StreamFree(g_session.output);
    }
    if (g_session.source)
        audio::StreamFree(g_session.source);
    // tagChannel and the sync handles are zeroed too, since they belonged to the freed streams.
    g_session.output = g_session.source = g_session.tagChannel = 0;
    g_session.endSync = g_session.metaSync = g_session.downloadSync = 0;
    g_session.live = false;
    g_session.openBitrate = 0;
}

}  // namespace

void PlayIndex(int index, bool play)
{
    // changingTrack is cleared again on each return path below; if it were left set, every later
    // queue move would return at once.
    if (g_session.changingTrack || index < 0 || index >= QueueSize())
        return;
    g_session.changingTrack = true;
    // The position is saved while current still names the item being left.
    if (g_session.output && HasCurrentEntry())
        SaveResumePosition();

    bool opened = false;
    for (int attempt = 0; attempt < kMaxOpenAttempts; ++attempt) {
        g_playlist.current = index;
        if (OpenFile(g_playlist.entries[index])) {
            opened = true;
            break;
        }
        // A failed open moves on to the following entry, but stops at the last entry or in a
        // one-entry queue. For example, if entries 3 and 4 fail in a queue of 6, index ends at 5,
        // and current ends there with it.
        if (QueueSize() >= 2 && index + 1 < QueueSize()) {
            ++index;
            continue;
        }
        break;
    }
    if (!opened) {
        g_session.changingTrack = false;
        return;
    }

    // index is now the entry that opened, which may lie past the one asked for.
    AddRecentFile(g_playlist.entries[index]);
    // When play is false, the newly opened item is left paused at its start.
    if (!play && g_session.output)
        audio::ChannelPause(g_session.output);
    NotifyCurrentEntryChanged();
    // The track is announced only when the open left a source or an output.
    if (g_settings.speech.trackChange && (g_session.source || g_session.output))
        Announce(TrackAnnouncementText(g_playlist.entries[index]), true);
    g_session.changingTrack = false;
    RefreshFollowingItem();
    RefreshUi();
}

void OutputEnded(audio::Handle channel)
{
    // An end that arrives after the user has moved to another item is stale:
    // acting on it would skip the item just chosen.
    if (channel == 0 || channel != g_session.output)
        return;
    // With auto-advance off and repeat off, the queue still moves on, but the next item opens
    // paused.
    const bool holdPaused = !g_settings.playback.autoAdvance && g_settings.playback.repeatMode == 0;
    NextTrack(!holdPaused);
}

int NextIndexAfterCurrent(ShuffleRandom& random)
{
    if (g_playlist.entries.empty())
        return -1;
    // Repeat mode 1 (repeat track) returns the same entry, so the current item opens again.
    if (g_settings.playback.repeatMode == 1 && HasCurrentEntry())
        return g_playlist.current;
    // Shuffle draws again until the pick differs from the current entry, which needs at least two
    // entries to end. For example, with 3 entries and current 1, a draw of 7 gives 7 % 3 = 1 and
    // is drawn again.
    if (g_settings.playback.shuffle && QueueSize() >= 2) {
        int next;
        do {
            next = NextShuffleValue(random) % QueueSize();
        } while (next == g_playlist.current);
        return next;
    }
    // Without a current entry the order starts at 0. For example, with 5 entries and current 4,
    // next is 5, which is past the end: the result is -1 (stop), unless repeat all (mode 2) wraps
    // it to 0.
    const int next = HasCurrentEntry() ? g_playlist.current + 1 : 0;
    if (next >= QueueSize())
        return g_settings.playback.repeatMode == 2 ? 0 : -1;
    return next;
}

void NextTrack(bool play)
{
    if (g_playlist.entries.empty() || g_session.changingTrack)
        return;
    const int next = NextIndexAfterCurrent(g_shuffleRandom);
    if (next < 0)
        Stop();
    else
        PlayIndex(next, play);
}

void PreviousTrack()
{
    if (g_playlist.entries.empty() || g_session.changingTrack)
        return;
    // More than 3 seconds into the item, Previous restarts the current item instead of moving
    // back.
    if (g_session.output && CurrentPositionSeconds() > 3.0) {
        SeekSeconds(0.0);
        RefreshUi();
        return;
    }
    // At entry 0, or with no current entry, the index is clamped to 0, so the first entry opens
    // again.
    PlayIndex(std::max(g_playlist.current - 1, 0), true);
}

void JumpTracks(int n)
{
    if (g_playlist.entries.empty() || g_session.changingTrack)
        return;
    // The target is clamped into the queue: current 2 with n -5 gives 0. If the clamp lands back
    // on current, nothing happens.
    const int target = std::clamp(g_playlist.current + n, 0, QueueSize() - 1);
    if (target != g_playlist.current)
        PlayIndex(target, true);
}

void Play()
{
    if (VideoIsCurrent()) {
        VideoResume();
    } else if (g_session.output) {
        // Play on an item that is already playing starts it again from 0.
        if (OutputIsPlaying())
            SeekSeconds(0.0);
        audio::ChannelPlay(g_session.output, false);
    } else {
        StartWithoutOutput();
    }
    RefreshUi();
}

void Pause()
{
    if (VideoIsCurrent()) {
        VideoPause();
        RefreshUi();
        return;
    }
    if (!g_session.output)
        return;
    // A live stream cannot be paused; the user hears why instead.
    if (g_session.live) {
        Announce(TranslateUtf8("Cannot pause live stream"), true);
        return;
    }
    audio::ChannelPause(g_session.output);
    // A stopped channel with a handle error means the engine has freed the output, so both handles
    // are dropped and nothing uses them again.
    if (audio::ChannelIsActive(g_session.output) == audio::kStateStopped && audio::AudioErrorCode() == audio::kErrHandle) {
        g_session.output = g_session.source = 0;  // the engine let go of it
        RefreshUi();
        return;
    }
    // Rewind-on-pause moves back by the setting: pausing at 30 s with 2000 ms lands on 28 s,
    // clamped between 0 and the length. It is skipped while an item is opening or changing, and
    // for items with no length.
    const int rewindMs = g_settings.playback.rewindOnPauseMs;
    if (rewindMs > 0 && !g_session.opening && !g_session.changingTrack) {
        TempoProcessor* p = CurrentTempoProcessor();
        if (p && p->isActive() && p->lengthSeconds() > 0) {
            const double target = std::clamp(p->positionSeconds() - rewindMs / 1000.0, 0.0, p->lengthSeconds());
            p->seek(target);
            FollowingItemDropped();
        }
    }
    RefreshUi();
}

void PlayPause()
{
    if (VideoIsCurrent()) {
        VideoTogglePause();
    } else if (g_session.output) {
        if (OutputIsPlaying()) {
            // A live stream is stopped instead, since Pause refuses live streams.
            if (g_session.live)
                Stop();
            else
                Pause();
        } else {
            audio::ChannelPlay(g_session.output, false);
        }
    } else {
        StartWithoutOutput();
    }
    RefreshUi();
}

void Stop()
{
    if (VideoIsCurrent()) {
        LeaveVideoItem();
    } else if (g_session.live) {
        // A live stream is freed entirely, while a file stops and rewinds to 0 so the next Play
        // starts it from the beginning.
        ReleaseLiveStream();
    } else if (g_session.output) {
        audio::ChannelStop(g_session.output);
        SeekSeconds(0.0);
    }
    RefreshUi();
}

void CycleRepeat()
{
    // Modes cycle 0, 1, 2, 0 (off, track, all), and kTexts is indexed by the new mode.
    g_settings.playback.repeatMode = (g_settings.playback.repeatMode + 1) % 3;
    static const char* const kTexts[] = {"Repeat off", "Repeat track", "Repeat all"};
    Announce(TranslateUtf8(kTexts[g_settings.playback.repeatMode]), true);
    RefreshFollowingItem();
    SaveSettings();
}
