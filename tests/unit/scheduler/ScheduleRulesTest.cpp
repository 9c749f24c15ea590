// Due times and the next occurrence of each repeat, in a zone with daylight
// saving (Paris: summer time from 30 March 2025 02:00, winter time from
// 26 October 2025 03:00).
#include <gtest/gtest.h>

#include "scheduler/ScheduleRules.h"
#include "unit/scheduler/SchedulerTestSupport.h"

namespace {

// A test event with only id, time, enabled flag and last start set; a lastRun of 0 means it has
// never started.
ScheduledEvent Event(int id, int64_t time, bool enabled, int64_t lastRun)
{
    ScheduledEvent e;
    e.id = id;
    e.scheduledTime = time;
    e.enabled = enabled;
    e.lastRun = lastRun;
    return e;
}

// Due means enabled, now at or past scheduledTime, and lastRun before scheduledTime. A start at or
// after the time, even 30 seconds later, marks that occurrence done.
TEST(ScheduleDue, DueOnlyWhenEnabledReachedAndNotYetStarted)
{
    const int64_t t = 1'750'000'000;
    struct Case {
        const char* what;
        bool enabled;
        int64_t lastRun;
        int64_t now;
        bool due;
    };
    const Case cases[] = {
        {"one second early", true, 0, t - 1, false},
        {"at its time", true, 0, t, true},
        {"late by a day", true, 0, t + 86400, true},
        {"disabled", false, 0, t + 60, false},
        {"already started at its time", true, t, t + 60, false},
        {"started later than its time", true, t + 30, t + 60, false},
        {"last start before this time", true, t - 86400, t + 60, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsScheduledEventDue(Event(1, t, c.enabled, c.lastRun), c.now), c.due) << c.what;
}

TEST(ScheduleDue, DueListIsEarliestFirstAndLeavesOthersOut)
{
    const int64_t t = 1'750'000'000;
    // At now = t+10, events 2 and 5 are 100 seconds late and 1 is due exactly now. Event 3 lies
    // ahead, 4 is disabled, and 6 already started at its time.
    const std::vector<ScheduledEvent> all = {
        Event(1, t + 10, true, 0),  Event(2, t - 100, true, 0), Event(3, t + 500, true, 0),
        Event(4, t - 50, false, 0), Event(5, t - 100, true, 0), Event(6, t - 200, true, t - 200),
    };
    std::vector<int> ids;
    for (const ScheduledEvent& e : DueScheduledEvents(all, t + 10))
        ids.push_back(e.id);
    // Earliest time first; 2 and 5 share a time and keep their input order.
    EXPECT_EQ(ids, (std::vector<int>{2, 5, 1}));
}

// Weekdays goes to the next day from Monday to Thursday, and to Monday from Friday, Saturday or
// Sunday. Weekends goes to Saturday from a weekday, to Sunday from Saturday, and to the next
// Saturday from Sunday. June has no clock change, so the time stays at 18:00.
TEST(ScheduleRepeat, WeekdaysAndWeekendsFromEachDayOfAWeek)
{
    ScopedTimeZone zone("Europe/Paris");
    struct Case {
        int day;  // June 2025: the 2nd is a Monday
        const char* weekdays;
        const char* weekends;
    };
    const Case cases[] = {
        {2, "2025-06-03 18:00", "2025-06-07 18:00"},  // Monday
        {3, "2025-06-04 18:00", "2025-06-07 18:00"},
        {4, "2025-06-05 18:00", "2025-06-07 18:00"},
        {5, "2025-06-06 18:00", "2025-06-07 18:00"},
        {6, "2025-06-09 18:00", "2025-06-07 18:00"},  // Friday to Monday
        {7, "2025-06-09 18:00", "2025-06-08 18:00"},  // Saturday to Sunday
        {8, "2025-06-09 18:00", "2025-06-14 18:00"},  // Sunday to next Saturday
    };
    for (const Case& c : cases) {
        const int64_t t = Local(2025, 6, c.day, 18, 0);
        EXPECT_EQ(LocalText(NextOccurrence(t, sched::kWeekdays)), c.weekdays) << "from June " << c.day;
        EXPECT_EQ(LocalText(NextOccurrence(t, sched::kWeekends)), c.weekends) << "from June " << c.day;
    }
}

TEST(ScheduleRepeat, DailyWeeklyAndOnceKeepTheirDistance)
{
    ScopedTimeZone zone("Europe/Paris");
    const int64_t t = Local(2025, 6, 4, 7, 30);
    EXPECT_EQ(LocalText(NextOccurrence(t, sched::kDaily)), "2025-06-05 07:30");
    EXPECT_EQ(LocalText(NextOccurrence(t, sched::kWeekly)), "2025-06-11 07:30");
    // Once, and an unknown repeat such as 42, give the same time back.
    EXPECT_EQ(NextOccurrence(t, sched::kOnce), t);
    EXPECT_EQ(NextOccurrence(t, 42), t);
}

// Daily and weekly add exact seconds, so the clock time moves with a change
// of daylight saving; weekdays step by days the same way.
TEST(ScheduleRepeat, FixedStepsAcrossDaylightSavingChanges)
{
    ScopedTimeZone zone("Europe/Paris");
    struct Case {
        const char* what;
        int64_t from;
        int repeat;
        const char* next;
    };
    // Daily adds 86400 seconds. From 10:00 on the day before the spring change it lands on 11:00,
    // since the clock jumped an hour; across the autumn change it lands on 09:00. The weekly,
    // weekday and weekend steps shift the same way.
    const Case cases[] = {
        {"daily into summer time", Local(2025, 3, 29, 10, 0), sched::kDaily, "2025-03-30 11:00"},
        {"daily into winter time", Local(2025, 10, 25, 10, 0), sched::kDaily, "2025-10-26 09:00"},
        {"weekly into summer time", Local(2025, 3, 25, 20, 0), sched::kWeekly, "2025-04-01 21:00"},
        {"weekly into winter time", Local(2025, 10, 21, 20, 0), sched::kWeekly, "2025-10-28 19:00"},
        {"weekdays Friday to Monday into winter time", Local(2025, 10, 24, 18, 0), sched::kWeekdays,
         "2025-10-27 17:00"},
        {"weekends Saturday to Sunday into summer time", Local(2025, 3, 29, 9, 0), sched::kWeekends,
         "2025-03-30 10:00"},
    };
    for (const Case& c : cases) {
        const int64_t next = NextOccurrence(c.from, c.repeat);
        EXPECT_EQ(LocalText(next), c.next) << c.what;
        // Whatever the clock shows, each step is a whole number of days in seconds.
        EXPECT_EQ((next - c.from) % 86400, 0) << c.what;
    }
}

TEST(ScheduleRepeat, MonthlyRollsOverShortMonthsAndTheYear)
{
    // UTC has no clock change, so only the calendar arithmetic is tested.
    ScopedTimeZone zone("UTC");
    const int64_t jan31 = Local(2025, 1, 31, 8, 15);
    // 31 January plus a month is 31 February, which normalises to 3 March in 2025. The next month
    // then starts from the 3rd, so the drift stays. In leap year 2024 the same step gives 2 March,
    // and December rolls into January of the next year.
    const int64_t march = NextOccurrence(jan31, sched::kMonthly);
    EXPECT_EQ(LocalText(march), "2025-03-03 08:15");
    EXPECT_EQ(LocalText(NextOccurrence(march, sched::kMonthly)), "2025-04-03 08:15");
    EXPECT_EQ(LocalText(NextOccurrence(Local(2024, 1, 31, 8, 15), sched::kMonthly)), "2024-03-02 08:15");
    EXPECT_EQ(LocalText(NextOccurrence(Local(2025, 12, 10, 23, 59), sched::kMonthly)), "2026-01-10 23:59");
}

// Monthly keeps the daylight-saving state of the time it starts from, so the
// normalising conversion moves the clock time by the change.
TEST(ScheduleRepeat, MonthlyAcrossDaylightSavingChanges)
{
    ScopedTimeZone zone("Europe/Paris");
    // 10:00 winter time a month on falls in summer time and shows 11:00, and the autumn case shows
    // 09:00. When both dates are in summer time the clock stays at 10:00.
    EXPECT_EQ(LocalText(NextOccurrence(Local(2025, 3, 15, 10, 0), sched::kMonthly)), "2025-04-15 11:00");
    EXPECT_EQ(LocalText(NextOccurrence(Local(2025, 10, 15, 10, 0), sched::kMonthly)), "2025-11-15 09:00");
    EXPECT_EQ(LocalText(NextOccurrence(Local(2025, 5, 15, 10, 0), sched::kMonthly)), "2025-06-15 10:00");
}

// Steps from the original time until the result is strictly after now.
TEST(ScheduleRepeat, MissedOccurrencesAreSkippedToTheFirstOneAfterNow)
{
    ScopedTimeZone zone("Europe/Paris");
    const int64_t t = Local(2025, 6, 2, 6, 0);  // Monday
    struct Case {
        int repeat;
        int64_t now;
        const char* next;
    };
    // Daily with now exactly at t still moves a day, since equal is not after. Weekends from
    // Monday first reaches Saturday 06:00, which is before Sunday 05:00, so Sunday 06:00 follows.
    // Monthly goes to the 2nd of July, August and then September, the first after 1 September
    // 00:00.
    const Case cases[] = {
        {sched::kDaily, Local(2025, 6, 5, 9, 0), "2025-06-06 06:00"},
        {sched::kDaily, Local(2025, 6, 2, 6, 0), "2025-06-03 06:00"},
        {sched::kWeekly, Local(2025, 6, 20, 9, 0), "2025-06-23 06:00"},
        {sched::kWeekdays, Local(2025, 6, 6, 7, 0), "2025-06-09 06:00"},
        {sched::kWeekends, Local(2025, 6, 8, 5, 0), "2025-06-08 06:00"},
        {sched::kMonthly, Local(2025, 9, 1, 0, 0), "2025-09-02 06:00"},
    };
    for (const Case& c : cases) {
        const int64_t next = NextOccurrenceAfter(t, c.repeat, c.now);
        EXPECT_EQ(LocalText(next), c.next) << "repeat " << c.repeat;
        EXPECT_GT(next, c.now);
    }
    // Once returns its own time even when now is a day past it.
    EXPECT_EQ(NextOccurrenceAfter(t, sched::kOnce, t + 86400), t);
}

TEST(ScheduleLocalTime, ConversionFollowsTheZoneInSummerAndWinter)
{
    ScopedTimeZone zone("Europe/Paris");
    // Winter is UTC+1 and summer UTC+2. 03:00 on the spring-change day is the first summer hour,
    // 01:00 UTC, and 04:00 on the autumn-change day is 03:00 UTC.
    EXPECT_EQ(LocalDateTimeToTime({2025, 1, 15, 10, 0}), Utc(2025, 1, 15, 9, 0));
    EXPECT_EQ(LocalDateTimeToTime({2025, 7, 1, 10, 0}), Utc(2025, 7, 1, 8, 0));
    EXPECT_EQ(LocalDateTimeToTime({2025, 3, 30, 3, 0}), Utc(2025, 3, 30, 1, 0));
    EXPECT_EQ(LocalDateTimeToTime({2025, 10, 26, 4, 0}), Utc(2025, 10, 26, 3, 0));
    // Out-of-range fields normalise rather than fail.
    EXPECT_EQ(LocalDateTimeToTime({2025, 2, 30, 10, 0}), Utc(2025, 3, 2, 9, 0));
    // 22:30 UTC in July is 00:30 Paris time on the next day, so the date moves too.
    const LocalDateTime back = LocalDateTimeOf(Utc(2025, 7, 1, 22, 30));
    EXPECT_EQ(DateText(back) + " " + ClockText(back), "2025-07-02 00:30");
}

TEST(ScheduleLocalTime, DateAndClockTextsAreParsedStrictly)
{
    struct Case {
        const char* text;
        bool ok;
        // a, b and c are year, month and day for dates; for clock times they are hour and minute,
        // with c unused.
        int a, b, c;
    };
    // Dates must be exactly YYYY-MM-DD with zero-padded month and day. Surrounding spaces are
    // trimmed, but trailing text fails. The day must exist in that month, leap years counted, and
    // 1969 is refused.
    const Case dates[] = {
        {"2025-06-02", true, 2025, 6, 2}, {" 2024-02-29 ", true, 2024, 2, 29},
        {"2025-02-29", false, 0, 0, 0},   {"2025-13-01", false, 0, 0, 0},
        {"2025-6-2", false, 0, 0, 0},     {"02/06/2025", false, 0, 0, 0},
        {"", false, 0, 0, 0},             {"2025-06-02x", false, 0, 0, 0},
        {"1969-12-31", false, 0, 0, 0},   {"2025-04-31", false, 0, 0, 0},
    };
    for (const Case& c : dates) {
        LocalDateTime l;
        EXPECT_EQ(ParseDateText(c.text, l), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(std::tie(l.year, l.month, l.day), std::tie(c.a, c.b, c.c)) << c.text;
        }
    }
    // Clock times take a one- or two-digit hour below 24 and exactly two minute digits below 60,
    // with nothing after them.
    const Case clocks[] = {
        {"07:05", true, 7, 5, 0}, {"7:05", true, 7, 5, 0},  {"23:59", true, 23, 59, 0},
        {"24:00", false, 0, 0, 0}, {"12:60", false, 0, 0, 0}, {"12:5", false, 0, 0, 0},
        {"1205", false, 0, 0, 0},  {":30", false, 0, 0, 0},   {"12:30pm", false, 0, 0, 0},
    };
    for (const Case& c : clocks) {
        LocalDateTime l;
        EXPECT_EQ(ParseClockText(c.text, l), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(std::tie(l.hour, l.minute), std::tie(c.a, c.b)) << c.text;
        }
    }
}

}  // namespace
