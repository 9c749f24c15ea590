/*
 * Owns one libmpv player for the whole program, plus a background thread that turns the player's
 * events into the atomic mirror in g_video. StartPlayer loads the library, configures and
 * initialises the player, observes five properties and starts the thread. The UI-thread operations
 * then send commands and properties, while position and state reads come from the mirror. The
 * thread posts cmd::Next once per item when playback reaches the end. ShutdownVideo stops the
 * thread, waiting a bounded time, before it destroys the player.
 */
#include "video/VideoEngine.h"
#include "video/VideoPlayer.h"

#include "app/AppMessages.h"
#include "app/Commands.h"
#include "video/MpvLibrary.h"

#include <chrono>
#include <clocale>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// Allocated on the heap so that a thread which fails to stop can be detached with its own state;
// that state is then never freed.
struct EventThread {
    std::thread thread;
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
};

// Read only when a player is created, so it must be set before StartPlayer to take effect.
std::string g_extractorPath;
EventThread* g_events = nullptr;

// The mirror of an idle, paused player with nothing loaded. endPosted is left alone.
void ResetMirror()
{
    VideoState& v = g_video;
    v.timePos = 0.0;
    v.duration = 0.0;
    v.paused = true;
    v.idleActive = true;
    v.eofReached = false;
}

// One Next per loaded item, whichever of the two end signals comes first.
void PostEndOfItem()
{
    // exchange tests and sets in one step, so eof-reached and end-file for the same item post only
    // one Next. LoadItem clears the flag for the next item.
    if (!g_video.endPosted.exchange(true))
        PostCommand(cmd::Next, 0);
}

void OnPropertyChange(const mpv_event_property& p)
{
    VideoState& v = g_video;
    // Data is read only when it carries the format the property was observed with; any other
    // format is ignored.
    if (p.format == MPV_FORMAT_DOUBLE && p.data) {
        const double value = *static_cast<double*>(p.data);
        if (std::strcmp(p.name, "time-pos") == 0)
            v.timePos = value;
        else if (std::strcmp(p.name, "duration") == 0)
            v.duration = value;
    } else if (p.format == MPV_FORMAT_FLAG && p.data) {
        const bool value = *static_cast<int*>(p.data) != 0;
        if (std::strcmp(p.name, "pause") == 0) {
            v.paused = value;
        } else if (std::strcmp(p.name, "idle-active") == 0) {
            v.idleActive = value;
        } else if (std::strcmp(p.name, "eof-reached") == 0) {
            // Only a change from false to true counts, so repeated true reports do not post again.
            const bool was = v.eofReached.exchange(value);
            if (value && !was)
                PostEndOfItem();
        }
    }
}

void RunEvents(mpv_handle* handle, EventThread* self)
{
    const MpvApi& mpv = Mpv();
    while (g_video.eventThreadRunning) {
        // The 0.1-second timeout limits how long the loop takes to notice that ShutdownVideo
        // cleared eventThreadRunning.
        mpv_event* event = mpv.waitEvent(handle, 0.1);
        if (!event)
            continue;
        switch (event->event_id) {
        case MPV_EVENT_SHUTDOWN:
            // The player is going away, so the loop ends after this event.
            g_video.eventThreadRunning = false;
            break;
        case MPV_EVENT_PROPERTY_CHANGE:
            if (event->data)
                OnPropertyChange(*static_cast<mpv_event_property*>(event->data));
            break;
        case MPV_EVENT_END_FILE:
            // Only a natural end advances the list. A stop, an error or a replacement by loadfile
            // does not.
            if (event->data && static_cast<mpv_event_end_file*>(event->data)->reason == MPV_END_FILE_REASON_EOF)
                PostEndOfItem();
            break;
        default:
            break;
        }
    }
    // done is set and signalled under the mutex, so the timed wait in ShutdownVideo sees it and
    // can then join.
    std::lock_guard lock(self->mutex);
    self->done = true;
    self->finished.notify_all();
}

const char* EnvOr(const char* name, const char* fallback)
{
    const char* v = std::getenv(name);
    return v && *v ? v : fallback;
}

std::string ScriptOptsFor(std::string path)
{
    for (char& c : path) {
        if (c == '\\')
            c = '/';
    }
    // Example: a path of C:\tools\x becomes "ytdl_hook-ytdl_path=C:/tools/x".
    return "ytdl_hook-ytdl_path=" + path;
}

void SetFlag(const char* name, bool value)
{
    if (!g_video.player)
        return;
    // A flag goes to the player as an int, 0 or 1, with MPV_FORMAT_FLAG.
    int flag = value ? 1 : 0;
    Mpv().setProperty(g_video.player, name, MPV_FORMAT_FLAG, &flag);
}

void Seek(double seconds, const char* mode)
{
    char amount[64];
    // One decimal place, so a request for 2.46 seconds seeks 2.5.
    std::snprintf(amount, sizeof amount, "%.1f", seconds);
    VideoCommand({"seek", amount, mode});
}

}  // namespace

VideoState g_video;

bool StartPlayer(std::uint64_t windowId)
{
    // An existing player is reused and windowId is then ignored.
    if (g_video.player)
        return true;
    if (!EnsureMpvLoaded())
        return false;
    const MpvApi& mpv = Mpv();
    // The player refuses to start unless numbers are read and written the C way.
    std::setlocale(LC_NUMERIC, "C");
    mpv_handle* handle = mpv.create();
    if (!handle)
        return false;

    // A zero id sets no window option.
    if (windowId != 0) {
        std::int64_t wid = static_cast<std::int64_t>(windowId);
        mpv.setOption(handle, "wid", MPV_FORMAT_INT64, &wid);
    }
    mpv.setOptionString(handle, "vo", EnvOr("CORVANE_MPV_VO", "gpu"));
    if (const char* ao = std::getenv("CORVANE_MPV_AO"); ao && *ao)
        mpv.setOptionString(handle, "ao", ao);
    mpv.setOptionString(handle, "hwdec", "auto");
    // keep-open leaves the finished item loaded, so its end also shows up as eof-reached; the
    // observer relies on that.
    mpv.setOptionString(handle, "keep-open", "yes");
    mpv.setOptionString(handle, "input-default-bindings", "no");
    mpv.setOptionString(handle, "input-vo-keyboard", "no");
    // Clicks on the picture belong to the window (context menu, full screen).
    mpv.setOptionString(handle, "input-cursor", "no");
    mpv.setOptionString(handle, "osd-level", "1");
    mpv.setOptionString(handle, "ytdl", "yes");
    if (!g_extractorPath.empty())
        mpv.setOptionString(handle, "script-opts", ScriptOptsFor(g_extractorPath).c_str());
    mpv.setOptionString(handle, "cache", "yes");
    mpv.setOptionString(handle, "demuxer-max-bytes", "150MiB");
    mpv.setOptionString(handle, "sub-auto", "fuzzy");
    // The program's volume goes up to 400 % with amplification allowed.
    mpv.setOptionString(handle, "volume-max", "400");

    // Only initialise is checked for failure. When it fails the handle is destroyed and no player
    // exists.
    if (mpv.initialize(handle) < 0) {
        mpv.destroy(handle);
        return false;
    }
    mpv.observeProperty(handle, 0, "time-pos", MPV_FORMAT_DOUBLE);
    mpv.observeProperty(handle, 0, "duration", MPV_FORMAT_DOUBLE);
    mpv.observeProperty(handle, 0, "pause", MPV_FORMAT_FLAG);
    mpv.observeProperty(handle, 0, "idle-active", MPV_FORMAT_FLAG);
    mpv.observeProperty(handle, 0, "eof-reached", MPV_FORMAT_FLAG);

    // Published only after initialise succeeds, so other operations see either no player or an
    // initialised one.
    g_video.player = handle;
    ResetMirror();
    g_video.eventThreadRunning = true;
    g_events = new EventThread;
    // The thread gets the handle and its own EventThread as arguments rather than reading the
    // globals.
    g_events->thread = std::thread(RunEvents, handle, g_events);
    return true;
}

bool PlayerRunning()
{
    return g_video.player != nullptr;
}

void SetVideoExtractorPath(const std::string& path)
{
    g_extractorPath = path;
}

bool LoadItem(const std::string& pathOrUrl)
{
    if (!g_video.player)
        return false;
    // Cleared before the command, so the old item's end flags cannot post Next for the new one.
    g_video.eofReached = false;
    g_video.idleActive = false;
    g_video.endPosted = false;
    // The last item's time is not this one's.
    g_video.timePos = 0.0;
    g_video.duration = 0.0;
    const char* args[] = {"loadfile", pathOrUrl.c_str(), nullptr};
    if (Mpv().command(g_video.player, args) < 0)
        return false;
    // A new item plays: the pause the player keeps at the end of the last
    // one (or that the user set on it) does not carry over. Only after the
    // load is queued, or the last item's end would pause it again.
    SetFlag("pause", false);
    return true;
}

void VideoPause() { SetFlag("pause", true); }
void VideoResume() { SetFlag("pause", false); }
void VideoTogglePause() { SetFlag("pause", !g_video.paused); }
void VideoSeekRelative(double seconds) { Seek(seconds, "relative"); }
void VideoSeekAbsolute(double seconds) { Seek(seconds, "absolute"); }

void VideoSetVolume(float gain)
{
    if (!g_video.player)
        return;
    // A gain of 1.0 is volume 100, and 4.0 is 400, the volume-max set at start.
    double volume = static_cast<double>(gain) * 100.0;
    Mpv().setProperty(g_video.player, "volume", MPV_FORMAT_DOUBLE, &volume);
}

void VideoSetMute(bool muted) { SetFlag("mute", muted); }

void SetAudioOnly(bool audioOnly)
{
    // "no" drops the video track; "auto" lets the player pick one again.
    if (g_video.player)
        Mpv().setPropertyString(g_video.player, "vid", audioOnly ? "no" : "auto");
}

void StopPlayer()
{
    if (!g_video.player)
        return;
    VideoCommand({"stop"});
    g_video.timePos = 0.0;
    g_video.duration = 0.0;
    // paused and eofReached stay as they were. idleActive alone makes both IsPlayingVideo and
    // IsPausedVideo false.
    g_video.idleActive = true;
}

double VideoPosition() { return g_video.timePos; }
double VideoDuration() { return g_video.duration; }

bool IsPausedVideo()
{
    // An idle player counts as neither paused nor playing.
    return g_video.player && g_video.paused && !g_video.idleActive;
}

bool IsPlayingVideo()
{
    return g_video.player && !g_video.paused && !g_video.idleActive;
}

std::string MediaTitle()
{
    return VideoPropertyText("media-title");
}

std::string VideoPropertyText(const char* name)
{
    if (!g_video.player)
        return {};
    char* text = Mpv().getPropertyString(g_video.player, name);
    if (!text)
        return {};
    std::string result(text);
    // The player allocates the string, so it is copied first and then freed with the player's own
    // free.
    Mpv().free(text);
    return result;
}

bool VideoCommand(std::initializer_list<const char*> words)
{
    if (!g_video.player)
        return false;
    std::vector<const char*> args(words);
    // The player expects the argument array to end with a null pointer.
    args.push_back(nullptr);
    return Mpv().command(g_video.player, args.data()) >= 0;
}

bool SetVideoPropertyText(const char* name, const char* value)
{
    return g_video.player && Mpv().setPropertyString(g_video.player, name, value) >= 0;
}

void ShutdownVideo()
{
    if (!g_video.player)
        return;
    // Clearing this makes RunEvents leave its loop within about one wait timeout.
    g_video.eventThreadRunning = false;
    bool joined = true;
    if (EventThread* events = g_events) {
        std::unique_lock lock(events->mutex);
        // Waits up to 3 seconds for RunEvents to set done.
        joined = events->finished.wait_for(lock, std::chrono::milliseconds(3000), [events] { return events->done; });
        lock.unlock();
        if (joined) {
            events->thread.join();
            delete events;
        } else {
            // Still inside the player: leave it (and the player) rather than
            // pull the handle out from under it.
            events->thread.detach();
        }
        g_events = nullptr;
    }
    // A detached thread may still hold the handle, so the player is destroyed only after a join.
    // g_video.player is cleared either way, so the next StartPlayer creates a new player.
    if (joined)
        Mpv().terminateDestroy(g_video.player);
    g_video.player = nullptr;
    ResetMirror();
}
