#pragma once
// Starting and ending scheduled events. The main window calls CheckSchedule
// from its check timer and EndScheduledEvent from its one-shot end timer;
// what an event does to playback, recording and speech goes through a host,
// so the rules run the same against the real player and in tests.
#include <cstdint>
#include <functional>
#include <string>

struct SchedulerHost {
    std::function<void(const std::string& item)> play;  // the queue becomes this one item
    std::function<void()> stopPlayback;
    std::function<bool()> isRecording;
    std::function<void()> startRecording;
    std::function<void()> stopRecording;
    std::function<void(bool)> setMuted;  // without the Mute command's announcement
    std::function<void(const std::string&)> announce;
    std::function<void(int64_t ms)> startEndTimer;  // (re)starts the one-shot end timer
};

// What the last event with a duration asked for at its end, and whether the
// scheduler muted the output for a Recording-only event.
struct SchedulerState {
    int stopAction = 0;
    bool mutedByScheduler = false;
};
extern SchedulerState g_schedulerState;

// Starts every event due at `now`, earliest first, through the database.
// A duration's minute lasts `minuteMs` (60000 but for tests).
void CheckSchedule(int64_t now, const SchedulerHost& host, int64_t minuteMs = 60000);
void EndScheduledEvent(const SchedulerHost& host);

// The player, the recorder and the announcement queue; the end timer is the
// main window's.
SchedulerHost LiveSchedulerHost(std::function<void(int64_t ms)> startEndTimer);

// The check period and the length of a duration minute: one minute each,
// shortened for tests by CORVANE_SCHEDULER_CHECK_MS and CORVANE_SCHEDULER_MINUTE_MS.
int SchedulerCheckIntervalMs();
int64_t SchedulerMinuteMs();
