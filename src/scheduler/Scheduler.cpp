/*
 * Turns due rows of the scheduled-events table into actions on a SchedulerHost and undoes them
 * when the end timer fires. CheckSchedule asks the database for due events, starts each through
 * StartEvent, announces it and then disables it or moves it to its next time. StartEvent leaves
 * the stop action and the muted flag in g_schedulerState, and EndScheduledEvent reads them when
 * the timer fires. LiveSchedulerHost binds the host to the real player, recorder and speech queue,
 * and the two interval functions read test overrides from the environment.
 */
#include "scheduler/Scheduler.h"

#include "i18n/Translations.h"
#include "playback/OutputVolume.h"
#include "playback/PlaybackSession.h"
#include "playlist/Playlist.h"
#include "recording/Recorder.h"
#include "scheduler/ScheduleRules.h"
#include "speech/AnnouncementQueue.h"
#include "storage/Database.h"

#include <cstdlib>

SchedulerState g_schedulerState;

namespace {

void StartEvent(const ScheduledEvent& e, const SchedulerHost& host, int64_t minuteMs)
{
    switch (e.action) {
    case sched::kPlayback:
        host.play(e.sourcePath);
        break;
    // Both plays and records; recording is started only when it is not already on, so a running
    // recording is not restarted.
    case sched::kBoth:
        host.play(e.sourcePath);
        if (!host.isRecording())
            host.startRecording();
        break;
    case sched::kRecording:
        // Recording-only plays the source muted; the flag lets EndScheduledEvent unmute only what
        // the scheduler itself muted.
        host.setMuted(true);
        g_schedulerState.mutedByScheduler = true;
        host.play(e.sourcePath);
        if (!host.isRecording())
            host.startRecording();
        break;
    default:
        break;
    }
    // Without a duration, the earlier stopAction and any running end timer are left as they are. A
    // 30-minute duration at the default minute of 60000 ms runs the timer for 1,800,000 ms.
    if (e.duration > 0) {
        g_schedulerState.stopAction = e.stopAction;
        host.startEndTimer(static_cast<int64_t>(e.duration) * minuteMs);
    }
}

int64_t EnvMs(const char* name, int64_t fallback)
{
    const char* value = std::getenv(name);
    if (!value || !*value)
        return fallback;
    char* end = nullptr;
    const long long ms = std::strtoll(value, &end, 10);
    // Only a whole positive number no larger than the fallback is taken. With fallback 60000,
    // "500" gives 500, while "90000", "5s" or "-1" give 60000.
    return *end == '\0' && ms > 0 && ms <= fallback ? ms : fallback;
}

}  // namespace

void CheckSchedule(int64_t now, const SchedulerHost& host, int64_t minuteMs)
{
    for (const ScheduledEvent& e : DueScheduledEvents(ListScheduledEvents(), now)) {
        // Failures of these writes are not reported: the event may start again.
        SetScheduledEventLastRun(e.id, now);
        StartEvent(e, host, minuteMs);
        host.announce(TranslateUtf8("Scheduled event:") + " " + e.name);
        if (e.repeatType == sched::kOnce)
            SetScheduledEventEnabled(e.id, false);
        else
            SetScheduledEventTime(e.id, NextOccurrenceAfter(e.scheduledTime, e.repeatType, now));
    }
}

void EndScheduledEvent(const SchedulerHost& host)
{
    if (g_schedulerState.mutedByScheduler) {
        g_schedulerState.mutedByScheduler = false;
        host.setMuted(false);
    }
    switch (g_schedulerState.stopAction) {
    case sched::kStopBoth:
        host.stopPlayback();
        if (host.isRecording())
            host.stopRecording();
        host.announce(TranslateUtf8("Scheduled event ended"));
        break;
    case sched::kStopPlayback:
        host.stopPlayback();
        host.announce(TranslateUtf8("Scheduled playback ended"));
        break;
    case sched::kStopRecording:
        if (host.isRecording()) {
            host.stopRecording();
            host.announce(TranslateUtf8("Scheduled recording ended"));
        }
        break;
    default:
        break;
    }
}

SchedulerHost LiveSchedulerHost(std::function<void(int64_t ms)> startEndTimer)
{
    SchedulerHost host;
    // Replaces the whole queue with this one item, so when several events start in one check, the
    // last one's source is what plays.
    host.play = [](const std::string& item) {
        g_playlist.entries = {item};
        g_playlist.current = -1;
        PlayIndex(0, true);
    };
    host.stopPlayback = [] { Stop(); };
    host.isRecording = [] { return IsRecording(); };
    host.startRecording = [] { StartRecording(); };
    host.stopRecording = [] { StopRecording(); };
    host.setMuted = [](bool muted) { SetMutedQuietly(muted); };
    host.announce = [](const std::string& text) { Announce(text, true); };
    host.startEndTimer = std::move(startEndTimer);
    return host;
}

int SchedulerCheckIntervalMs()
{
    return static_cast<int>(EnvMs("CORVANE_SCHEDULER_CHECK_MS", 60000));
}

int64_t SchedulerMinuteMs()
{
    return EnvMs("CORVANE_SCHEDULER_MINUTE_MS", 60000);
}
