#include "playback/FollowingItem.h"

#include "app/AppMessages.h"
#include "audio/MidiStream.h"
#include "playback/Chapters.h"
#include "playback/PlaybackSession.h"
#include "playback/TrackAnnouncement.h"
#include "playlist/Playlist.h"
#include "playlist/ShuffleRandom.h"
#include "recording/Recorder.h"
#include "speech/AnnouncementQueue.h"
#include "storage/Database.h"
#include "storage/RecentFiles.h"
#include "storage/Settings.h"
#include "tempo/TempoProcessor.h"
#include "video/MpvLibrary.h"

#include <algorithm>
#include <memory>
#include <tuple>
#include <vector>

namespace {

// The settings a chain is built from at open time. When one changes, the next
// item must be opened afresh to take it, so nothing is joined.
using ChainOptions = std::tuple<int, bool, int, bool, int, int, int, bool, int, bool, int, int>;

ChainOptions CurrentChainOptions()
{
    const Settings& s = g_settings;
    return {s.advanced.tempoAlgorithm, s.soundTouch.antiAliasFilter, s.soundTouch.aaFilterLength,
            s.soundTouch.quickAlgorithm, s.soundTouch.sequenceMs, s.soundTouch.seekWindowMs,
            s.soundTouch.overlapMs, s.soundTouch.preventClick, s.soundTouch.algorithm,
            s.speedy.nonlinearSpeedup, s.signalsmith.preset, s.signalsmith.tonalityLimit};
}

// What should be queued: the item on a decode stream, and the shuffle
// generator it was picked with. decode 0 means nothing.
struct Wish {
    audio::Handle decode = 0;
    int index = -1;
    std::string path;
    std::uint32_t randomBefore = 0;
    bool operator==(const Wish&) const = default;
};

// A file the engine accepted, until its join is reported.
struct QueuedFile {
    std::uint32_t number = 0;       // the engine's count of accepted files on the stream
    Wish wish;
    std::uint32_t randomAfter = 0;  // the generator after its pick
    std::string leftPath;           // the item it follows
    double leftLength = 0.0;
};

// A file dropped just after the engine had started on it still joins, so
// the last few accepted are kept; older ones can no longer join.
constexpr std::size_t kKeptQueuedFiles = 4;

struct FollowingState {
    audio::Handle chainDecode = 0;   // the decode stream the options below belong to
    ChainOptions chainOptions{};
    audio::Handle joinSync = 0;
    Wish wish;                      // the last wish acted on (queued or refused)
    bool queued = false;            // the wish is the engine's queued file (files.back())
    std::uint32_t accepted = 0;     // files the engine accepted on chainDecode
    std::vector<QueuedFile> files;  // accepted, join not reported yet; oldest first
};

FollowingState g_following;

bool HasCurrentEntry()
{
    return g_playlist.current >= 0 && g_playlist.current < static_cast<int>(g_playlist.entries.size());
}

// Posts only: the engine calls this off the UI thread.
void OnDecodeJoin(audio::Handle, audio::Handle channel, std::uint32_t number, void*)
{
    PostAppMessage(msg::WM_ITEM_JOINED, channel, std::make_unique<ItemJoinedPayload>(number));
}

// A local file the plain audio chain plays: not a link, not video, not MIDI.
bool JoinableEntry(const std::string& entry)
{
    return !entry.empty() && !IsStreamUrl(entry) && !HasPlayableVideoExtension(entry) && !audio::HasMidiExtension(entry);
}

Wish CurrentWish()
{
    Wish none;
    const PlaybackSession& s = g_session;
    if (s.mode != EngineMode::Audio || !s.output || !s.tagChannel || s.live || s.opening || s.changingTrack)
        return none;
    if (!HasCurrentEntry() || !JoinableEntry(g_playlist.entries[g_playlist.current]))
        return none;
    // Without auto-advance the next item waits paused: nothing to join.
    if (!g_settings.playback.autoAdvance && g_settings.playback.repeatMode == 0)
        return none;
    // A recording ends with its item; joining would run it on into the next.
    if (IsRecording())
        return none;
    if (g_following.chainDecode == s.tagChannel && g_following.chainOptions != CurrentChainOptions())
        return none;

    ShuffleRandom random = g_shuffleRandom;
    const int next = NextIndexAfterCurrent(random);
    if (next < 0 || !JoinableEntry(g_playlist.entries[next]))
        return none;
    return Wish{s.tagChannel, next, g_playlist.entries[next], g_shuffleRandom.state};
}

// Checks that need the disk: done once per wish, not on every refresh.
bool OpensPlainly(const std::string& path)
{
    if (audio::FileHasMidiMagic(path))
        return false;
    // An item with a resume point starts part-way: it is opened afresh.
    if (g_settings.playback.rememberPosMinutes > 0 && LoadFilePosition(path) > 0)
        return false;
    return true;
}

void DropQueued()
{
    if (g_following.queued && g_following.wish.decode == g_session.tagChannel)
        audio::StreamQueueNextFile(g_following.wish.decode, std::string());
    g_following.queued = false;
}

}  // namespace

void ForgetFollowingItem()
{
    g_following = FollowingState{};
}

void RefreshFollowingItem()
{
    if (g_session.tagChannel && g_following.chainDecode != g_session.tagChannel) {
        g_following = FollowingState{};
        g_following.chainDecode = g_session.tagChannel;
        g_following.chainOptions = CurrentChainOptions();
    }
    const Wish wish = CurrentWish();
    if (wish == g_following.wish)
        return;
    DropQueued();
    g_following.wish = wish;
    if (!wish.decode || !OpensPlainly(wish.path))
        return;
    // The report is asked for first: a join right after queueing is not missed.
    if (!g_following.joinSync)
        g_following.joinSync = audio::ChannelSetSync(wish.decode, audio::kSyncJoin, 0, OnDecodeJoin, nullptr);
    if (!g_following.joinSync || !audio::StreamQueueNextFile(wish.decode, wish.path))
        return;  // the end of the item moves on as it always did
    ShuffleRandom random = g_shuffleRandom;
    NextIndexAfterCurrent(random);
    QueuedFile file{++g_following.accepted, wish, random.state, g_playlist.entries[g_playlist.current],
                    CurrentLengthSeconds()};
    if (g_following.files.size() >= kKeptQueuedFiles)
        g_following.files.erase(g_following.files.begin());
    g_following.files.push_back(std::move(file));
    g_following.queued = true;
}

void FollowingItemDropped()
{
    g_following.queued = false;
    g_following.wish = Wish{};
    RefreshFollowingItem();
}

std::string QueuedFollowingPath()
{
    return g_following.queued && g_following.wish.decode == g_session.tagChannel ? g_following.wish.path
                                                                                 : std::string();
}

void FollowingItemJoined(audio::Handle decode, std::uint32_t number)
{
    if (!decode || decode != g_session.tagChannel || g_following.chainDecode != decode)
        return;
    auto& files = g_following.files;
    const auto found = std::find_if(files.begin(), files.end(), [&](const QueuedFile& f) { return f.number == number; });
    if (found == files.end())
        return;
    const QueuedFile file = *found;
    files.erase(files.begin(), found + 1);
    const Wish& joined = file.wish;
    // Anything accepted after it was queued while it joined: it follows this
    // item now. Otherwise nothing is queued any more.
    if (files.empty()) {
        g_following.queued = false;
        g_following.wish = Wish{};
    }

    // What Next does on leaving an item: its resume point, taken at its end.
    if (g_settings.playback.rememberPosMinutes > 0 &&
        file.leftLength >= g_settings.playback.rememberPosMinutes * 60.0)
        SaveFilePosition(file.leftPath, file.leftLength);

    // The queue may have been edited since the pick: find the entry again.
    int index = joined.index;
    const int size = static_cast<int>(g_playlist.entries.size());
    if (index >= size || g_playlist.entries[index] != joined.path) {
        index = -1;
        for (int i = 0; i < size && index < 0; ++i) {
            if (g_playlist.entries[i] == joined.path)
                index = i;
        }
    }
    g_playlist.current = index;
    g_shuffleRandom.state = file.randomAfter;

    float bitrate = 0;
    g_session.openBitrate =
        audio::ChannelGetAttribute(decode, audio::kAttribBitrate, &bitrate) ? static_cast<int>(bitrate) : 0;
    ClearChapters();
    ReadChapters(g_session.tagChannel);

    AddRecentFile(joined.path);
    NotifyCurrentEntryChanged();
    if (g_settings.speech.trackChange)
        Announce(TrackAnnouncementText(joined.path), true);
    PlaybackRefresh();
    for (QueuedFile& later : files) {
        later.leftPath = joined.path;
        later.leftLength = CurrentLengthSeconds();
    }
    RefreshFollowingItem();
}
