// Starting and ending events against a real database file, with a host that
// writes down what the player, recorder and speech were asked to do.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "scheduler/Scheduler.h"
#include "unit/database/DatabaseTestSupport.h"
#include "unit/scheduler/SchedulerTestSupport.h"

namespace {

// Stands in for the player, recorder and speech. calls keeps each request in order and spoken
// keeps each text said, while playing, recording and muted hold the resulting state that the
// scheduler and the tests read back.
struct FakePlayer {
    std::vector<std::string> calls;
    std::vector<std::string> spoken;
    std::string playing;
    bool recording = false;
    bool muted = false;
    std::vector<int64_t> timers;

    // Each callback captures this, so the host must not be used once this FakePlayer is gone.
    // Tests call Host() anew for every check, and player = {} resets the fields of the same
    // object.
    SchedulerHost Host()
    {
        SchedulerHost h;
        // playing is set only when the file opens. Otherwise it becomes empty and a cannot open
        // line is spoken, ahead of the scheduler's own announcement.
        h.play = [this](const std::string& item) {
            calls.push_back("play " + item);
            // What the player does with a file that has gone: it reports it.
            playing = PathExists(item) ? item : "";
            if (playing.empty())
                spoken.push_back("cannot open " + item);
        };
        h.stopPlayback = [this] {
            calls.push_back("stop");
            playing.clear();
        };
        h.isRecording = [this] { return recording; };
        // Recording takes hold only while something plays, so an event whose file is gone ends
        // with recording false.
        h.startRecording = [this] {
            calls.push_back("record");
            recording = !playing.empty();
        };
        h.stopRecording = [this] {
            calls.push_back("stop recording");
            recording = false;
        };
        h.setMuted = [this](bool m) {
            calls.push_back(m ? "mute" : "unmute");
            muted = m;
        };
        h.announce = [this](const std::string& text) { spoken.push_back(text); };
        // Keeps each requested end-timer length in milliseconds.
        h.startEndTimer = [this](int64_t ms) { timers.push_back(ms); };
        return h;
    }

    // Tests whether the file exists by opening it for reading.
    static bool PathExists(const std::string& path)
    {
        std::FILE* f = std::fopen(path.c_str(), "rb");
        if (f)
            std::fclose(f);
        return f != nullptr;
    }
};

// Each test gets a fresh database. g_schedulerState is global and is reset so that a mute or stop
// action from one test cannot leak into the next. Two small files are written so play succeeds,
// since the fake player only checks that they exist.
class SchedulerCheckTest : public FreshDatabaseTest {
protected:
    void SetUp() override
    {
        FreshDatabaseTest::SetUp();
        g_schedulerState = {};
        media = dir + "/tone.wav";
        WriteFileBytes(media, "RIFF");
        other = dir + "/other.wav";
        WriteFileBytes(other, "RIFF");
    }

    // Adds an event with the remaining arguments of AddScheduledEvent set to 0, and records a
    // failure when the returned id is negative.
    int Add(const std::string& name, int action, const std::string& path, int64_t time, int repeat,
            bool enabled = true, int duration = 0, int stopAction = 0)
    {
        const int id = AddScheduledEvent(name, action, 0, path, 0, time, repeat, enabled, duration, stopAction);
        EXPECT_GE(id, 0);
        return id;
    }

    // Reads the event back through ListScheduledEvents; an unknown id adds a failure and returns a
    // default event.
    ScheduledEvent Stored(int id)
    {
        for (const ScheduledEvent& e : ListScheduledEvents()) {
            if (e.id == id)
                return e;
        }
        ADD_FAILURE() << "no event " << id;
        return {};
    }

    FakePlayer player;
    std::string media, other;
};

// Not due one second early. At t+40 it plays and is announced. Afterwards it is disabled, keeps
// its time, has t+40 as its last start and shows the [Off] prefix, so later checks, even a day
// later, start nothing.
TEST_F(SchedulerCheckTest, OnceEventStartsAtItsTimeOnlyAndIsThenShownOff)
{
    const int64_t t = 1'750'000'020;
    const int id = Add("Morning news", sched::kPlayback, media, t, sched::kOnce);
    CheckSchedule(t - 1, player.Host());
    EXPECT_TRUE(player.calls.empty());
    EXPECT_TRUE(player.spoken.empty());

    CheckSchedule(t + 40, player.Host());
    EXPECT_EQ(player.calls, std::vector<std::string>{"play " + media});
    EXPECT_EQ(player.spoken, std::vector<std::string>{"Scheduled event: Morning news"});
    const ScheduledEvent e = Stored(id);
    EXPECT_FALSE(e.enabled);
    EXPECT_EQ(e.scheduledTime, t);
    EXPECT_EQ(e.lastRun, t + 40);
    // rfind from position 0 tests the prefix only.
    EXPECT_EQ(e.display.rfind("[Off] Morning news", 0), 0u) << e.display;

    CheckSchedule(t + 100, player.Host());
    CheckSchedule(t + 86400, player.Host());
    EXPECT_EQ(player.calls.size(), 1u);
}

TEST_F(SchedulerCheckTest, EachActionStartsWhatItNames)
{
    struct Case {
        int action;
        bool alreadyRecording;
        std::vector<std::string> calls;
        bool muted;
    };
    const std::string play = "play " + media;
    // kBoth records unless a recording already runs. kRecording mutes before playing, and
    // mutedByScheduler notes that the scheduler did it. Action 7 starts nothing.
    const Case cases[] = {
        {sched::kPlayback, false, {play}, false},
        {sched::kBoth, false, {play, "record"}, false},
        {sched::kBoth, true, {play}, false},
        {sched::kRecording, false, {"mute", play, "record"}, true},
        {sched::kRecording, true, {"mute", play}, true},
        {7, false, {}, false},
    };
    int64_t t = 1'750'000'000;
    for (const Case& c : cases) {
        // Each case gets its own hour and a fresh player and scheduler state. Its event is deleted
        // at the end so that later checks see only their own event.
        t += 3600;
        player = {};
        player.recording = c.alreadyRecording;
        g_schedulerState = {};
        const int id = Add("Event", c.action, media, t, sched::kDaily);
        CheckSchedule(t, player.Host());
        EXPECT_EQ(player.calls, c.calls) << "action " << c.action;
        EXPECT_EQ(player.muted, c.muted) << "action " << c.action;
        EXPECT_EQ(g_schedulerState.mutedByScheduler, c.muted) << "action " << c.action;
        // Even an action that starts nothing is announced and moves on.
        EXPECT_EQ(player.spoken, std::vector<std::string>{"Scheduled event: Event"});
        // A daily event moves on 86400 seconds from the time it started.
        EXPECT_EQ(Stored(id).scheduledTime, t + 86400);
        DeleteScheduledEvent(id);
    }
}

TEST_F(SchedulerCheckTest, DisabledEventsAreSkipped)
{
    const int64_t t = 1'750'000'000;
    // The disabled event is due by its time yet keeps that time and a lastRun of 0.
    const int off = Add("Off", sched::kPlayback, other, t - 600, sched::kDaily, false);
    Add("On", sched::kPlayback, media, t - 300, sched::kOnce, true);
    CheckSchedule(t, player.Host());
    EXPECT_EQ(player.calls, std::vector<std::string>{"play " + media});
    EXPECT_EQ(player.spoken, std::vector<std::string>{"Scheduled event: On"});
    const ScheduledEvent e = Stored(off);
    EXPECT_EQ(e.scheduledTime, t - 600);
    EXPECT_EQ(e.lastRun, 0);
}

TEST_F(SchedulerCheckTest, EventWhoseFileHasGoneIsReportedAnnouncedAndMovedOn)
{
    const int64_t t = 1'750'000'000;
    const std::string gone = dir + "/gone.mp3";
    // A weekly kBoth event, 10 minutes long, whose file is never created.
    const int id = Add("Lost", sched::kBoth, gone, t, sched::kWeekly, true, 10, sched::kStopBoth);
    CheckSchedule(t + 5, player.Host());
    // The player's cannot open line comes before the announcement, so play is called before
    // announce.
    EXPECT_EQ(player.spoken, (std::vector<std::string>{"cannot open " + gone, "Scheduled event: Lost"}));
    EXPECT_FALSE(player.recording);
    EXPECT_EQ(Stored(id).scheduledTime, t + 7 * 86400);
    EXPECT_EQ(Stored(id).lastRun, t + 5);
    // A minute later the moved event is not due, so nothing more is said.
    CheckSchedule(t + 65, player.Host());
    EXPECT_EQ(player.spoken.size(), 2u);
}

TEST_F(SchedulerCheckTest, TwoEventsInOneCheckAreBothAnnouncedAndTheLaterOnePlays)
{
    const int64_t t = 1'750'000'000;
    // Added in reverse order, so the earliest-first order must come from the times. First, at
    // t-50, starts before Second, at t-10, and Second's play is the one left playing.
    Add("Second", sched::kPlayback, other, t - 10, sched::kOnce);
    Add("First", sched::kPlayback, media, t - 50, sched::kOnce);
    CheckSchedule(t, player.Host());
    EXPECT_EQ(player.spoken, (std::vector<std::string>{"Scheduled event: First", "Scheduled event: Second"}));
    EXPECT_EQ(player.playing, other);
}

// Checks once a minute through whole weeks, across the change to winter time.
TEST_F(SchedulerCheckTest, RepeatingEventsStartOncePerOccurrenceThroughWeeks)
{
    ScopedTimeZone zone("Europe/Paris");
    struct Case {
        int repeat;
        std::vector<std::string> starts;
    };
    // The clock goes back on 26 October, and daily steps are exact seconds, so from then on the
    // starts show 17:00. Weekdays skips the weekend, weekends starts from Saturday the 25th, and
    // weekly reaches the 27th at 17:00.
    const Case cases[] = {
        {sched::kDaily,
         {"2025-10-20 18:00", "2025-10-21 18:00", "2025-10-22 18:00", "2025-10-23 18:00", "2025-10-24 18:00",
          "2025-10-25 18:00", "2025-10-26 17:00", "2025-10-27 17:00", "2025-10-28 17:00", "2025-10-29 17:00",
          "2025-10-30 17:00", "2025-10-31 17:00", "2025-11-01 17:00", "2025-11-02 17:00"}},
        {sched::kWeekdays,
         {"2025-10-20 18:00", "2025-10-21 18:00", "2025-10-22 18:00", "2025-10-23 18:00", "2025-10-24 18:00",
          "2025-10-27 17:00", "2025-10-28 17:00", "2025-10-29 17:00", "2025-10-30 17:00", "2025-10-31 17:00"}},
        {sched::kWeekends, {"2025-10-25 18:00", "2025-10-26 17:00", "2025-11-01 17:00", "2025-11-02 17:00"}},
        {sched::kWeekly, {"2025-10-20 18:00", "2025-10-27 17:00"}},
    };
    const int64_t begin = Local(2025, 10, 20, 0, 0);
    const int64_t end = Local(2025, 11, 3, 0, 0);
    for (const Case& c : cases) {
        player = {};
        const int64_t first = c.repeat == sched::kWeekends ? Local(2025, 10, 25, 18, 0) : Local(2025, 10, 20, 18, 0);
        const int id = Add("Repeat", sched::kPlayback, media, first, c.repeat);
        std::vector<std::string> starts;
        // Checks run 17 seconds past each minute, so each start lands less than a minute after its
        // occurrence and LocalText shows that minute.
        for (int64_t now = begin + 17; now < end; now += 60) {
            const size_t before = player.calls.size();
            CheckSchedule(now, player.Host());
            // Any new call counts as a start, and the event's lastRun must be that check's time.
            if (player.calls.size() != before) {
                starts.push_back(LocalText(now));
                EXPECT_EQ(Stored(id).lastRun, now);
            }
        }
        // Each start comes at the first check after the occurrence, within the minute.
        EXPECT_EQ(starts, c.starts) << "repeat " << c.repeat;
        DeleteScheduledEvent(id);
    }
}

TEST_F(SchedulerCheckTest, EventsMissedWhileClosedStartOnceThenKeepTheirRhythm)
{
    ScopedTimeZone zone("Europe/Paris");
    const int64_t t = Local(2025, 6, 2, 7, 0);
    const int daily = Add("Daily", sched::kPlayback, media, t, sched::kDaily);
    // Thirty days overdue.
    const int once = Add("Once", sched::kPlayback, other, t - 30 * 86400, sched::kOnce);
    const int64_t opened = Local(2025, 6, 5, 12, 0);
    CheckSchedule(opened, player.Host());
    // Both start once on opening, earliest first. The daily event then jumps to the first
    // occurrence after now, Friday 07:00, instead of catching up Tuesday to Thursday.
    EXPECT_EQ(player.spoken, (std::vector<std::string>{"Scheduled event: Once", "Scheduled event: Daily"}));
    EXPECT_EQ(LocalText(Stored(daily).scheduledTime), "2025-06-06 07:00");
    EXPECT_FALSE(Stored(once).enabled);

    player = {};
    // Minute checks up to Friday 07:00 start nothing.
    for (int64_t now = opened + 60; now < Local(2025, 6, 6, 7, 0); now += 60)
        CheckSchedule(now, player.Host());
    EXPECT_TRUE(player.calls.empty());
    CheckSchedule(Local(2025, 6, 6, 7, 0) + 20, player.Host());
    EXPECT_EQ(player.calls, std::vector<std::string>{"play " + media});
}

TEST_F(SchedulerCheckTest, DurationStartsTheEndTimerAndTheLatestOneWins)
{
    const int64_t t = 1'750'000'000;
    Add("Short", sched::kPlayback, media, t - 20, sched::kOnce, true, 30, sched::kStopPlayback);
    Add("Unlimited", sched::kPlayback, media, t - 10, sched::kOnce, true, 0, sched::kStopRecording);
    // The third argument is the length in milliseconds of one duration unit: 30 units of 60000
    // give 30 minutes, and later 90 units of 1000 give 90 seconds. Unlimited, with duration 0,
    // starts no timer and leaves Short's stop action in place, even though it started later.
    CheckSchedule(t, player.Host(), 60000);
    EXPECT_EQ(player.timers, std::vector<int64_t>{30 * 60000});
    EXPECT_EQ(g_schedulerState.stopAction, sched::kStopPlayback);

    Add("Long", sched::kBoth, other, t + 50, sched::kOnce, true, 90, sched::kStopRecording);
    CheckSchedule(t + 60, player.Host(), 1000);
    // Long starts a second timer, and its stop action replaces the remembered one.
    EXPECT_EQ(player.timers, (std::vector<int64_t>{30 * 60000, 90 * 1000}));
    EXPECT_EQ(g_schedulerState.stopAction, sched::kStopRecording);
}

TEST_F(SchedulerCheckTest, EndTimerStopsByTheRememberedStopAction)
{
    struct Case {
        int stopAction;
        bool recording;
        std::vector<std::string> calls;
        std::vector<std::string> spoken;
        bool stillPlaying, stillRecording;
    };
    // kStopBoth stops playback, stops recording only if one runs, and announces either way.
    // kStopPlayback leaves recording on. kStopRecording with no recording running does and says
    // nothing.
    const Case cases[] = {
        {sched::kStopBoth, true, {"stop", "stop recording"}, {"Scheduled event ended"}, false, false},
        {sched::kStopBoth, false, {"stop"}, {"Scheduled event ended"}, false, false},
        {sched::kStopPlayback, true, {"stop"}, {"Scheduled playback ended"}, false, true},
        {sched::kStopRecording, true, {"stop recording"}, {"Scheduled recording ended"}, true, false},
        {sched::kStopRecording, false, {}, {}, true, false},
    };
    for (const Case& c : cases) {
        player = {};
        player.playing = media;
        player.recording = c.recording;
        g_schedulerState = {};
        g_schedulerState.stopAction = c.stopAction;
        EndScheduledEvent(player.Host());
        EXPECT_EQ(player.calls, c.calls) << c.stopAction << " " << c.recording;
        EXPECT_EQ(player.spoken, c.spoken) << c.stopAction << " " << c.recording;
        EXPECT_EQ(!player.playing.empty(), c.stillPlaying);
        EXPECT_EQ(player.recording, c.stillRecording);
    }
}

TEST_F(SchedulerCheckTest, RecordingOnlyEventPlaysMutedAndItsEndUnmutesWhilePlayingOn)
{
    const int64_t t = 1'750'000'000;
    Add("Tape", sched::kRecording, media, t, sched::kOnce, true, 30, sched::kStopRecording);
    // mute, play and record: the event records what plays, silently.
    CheckSchedule(t, player.Host());
    EXPECT_TRUE(player.muted);
    EXPECT_TRUE(player.recording);
    EXPECT_EQ(player.playing, media);
    ASSERT_EQ(player.timers, std::vector<int64_t>{30 * 60000});

    player.calls.clear();
    player.spoken.clear();
    EndScheduledEvent(player.Host());
    // The end unmutes before it stops recording, and it leaves playback running.
    EXPECT_EQ(player.calls, (std::vector<std::string>{"unmute", "stop recording"}));
    EXPECT_EQ(player.spoken, std::vector<std::string>{"Scheduled recording ended"});
    EXPECT_FALSE(player.muted);
    EXPECT_FALSE(g_schedulerState.mutedByScheduler);
    EXPECT_EQ(player.playing, media);

    // A second end does not unmute what the user muted since.
    player.muted = true;
    player.calls.clear();
    // mutedByScheduler is already false, so this end leaves the user's mute alone.
    EndScheduledEvent(player.Host());
    EXPECT_TRUE(player.muted);
}

TEST_F(SchedulerCheckTest, ClosedDatabaseStartsNothing)
{
    const int64_t t = 1'750'000'000;
    Add("Event", sched::kPlayback, media, t, sched::kOnce);
    CloseDatabase();
    // With the database closed before the due check, nothing plays or is announced.
    CheckSchedule(t + 10, player.Host());
    EXPECT_TRUE(player.calls.empty());
    EXPECT_TRUE(player.spoken.empty());
}

}  // namespace
