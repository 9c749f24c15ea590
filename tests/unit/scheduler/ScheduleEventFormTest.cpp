// The event dialog's OK checks and what it stores, without the window.
#include <gtest/gtest.h>

#include "scheduler/EventForm.h"
#include "unit/scheduler/SchedulerTestSupport.h"

namespace {

// form.favorite indexes this list, not the ids: index 1 is News with id 12, and index 2 is past
// its end.
std::vector<RadioFavorite> Favorites()
{
    RadioFavorite a;
    a.id = 7;
    a.name = "Jazz";
    a.url = "http://jazz.example/stream";
    RadioFavorite b;
    b.id = 12;
    b.name = "News";
    b.url = "http://news.example/live";
    return {a, b};
}

// A form that passes every check with the default source, for which the path is what gets stored;
// date and time are local.
EventForm Filled()
{
    EventForm f;
    f.name = "Evening";
    f.path = "/music/a.mp3";
    f.date = "2025-07-01";
    f.time = "21:30";
    return f;
}

// Each case breaks one field of a valid form and expects that field's own message, so the order of
// the checks is not tested here.
TEST(ScheduleEventForm, EachMissingOrWrongFieldIsNamedWithItsWarning)
{
    struct Case {
        const char* what;
        // A plain function pointer, which the captureless lambdas below convert to.
        void (*change)(EventForm&);
        const char* problem;
        EventField field;
    };
    const Case cases[] = {
        {"empty name", [](EventForm& f) { f.name.clear(); }, "Please enter a name.", EventField::Name},
        {"radio without favourite", [](EventForm& f) { f.source = sched::kRadio; f.favorite = -1; },
         "Please select a radio station.", EventField::Radio},
        {"favourite gone since", [](EventForm& f) { f.source = sched::kRadio; f.favorite = 2; },
         "Please select a radio station.", EventField::Radio},
        {"file without path", [](EventForm& f) { f.path.clear(); }, "Please select a file.", EventField::File},
        {"bad date", [](EventForm& f) { f.date = "31/12/2025"; }, "Please enter the date as YYYY-MM-DD.",
         EventField::Date},
        {"bad time", [](EventForm& f) { f.time = "25:00"; }, "Please enter the time as HH:MM.", EventField::Time},
    };
    for (const Case& c : cases) {
        EventForm f = Filled();
        c.change(f);
        const EventFormCheck check = CheckEventForm(f, Favorites());
        ASSERT_NE(check.problem, nullptr) << c.what;
        EXPECT_STREQ(check.problem, c.problem) << c.what;
        EXPECT_EQ(check.field, c.field) << c.what;
    }
    // The unchanged form passes.
    EXPECT_EQ(CheckEventForm(Filled(), Favorites()).problem, nullptr);
}

TEST(ScheduleEventForm, StoresTheSourceTimeAndDuration)
{
    // Paris is UTC+2 in July and UTC+1 in December, so 21:30 local is stored first as 19:30 UTC
    // and then as 20:30 UTC.
    ScopedTimeZone zone("Europe/Paris");
    EventForm f = Filled();
    f.action = sched::kBoth;
    f.repeat = sched::kWeekdays;
    f.stopAction = sched::kStopRecording;
    f.enabled = false;
    f.duration = "45";
    EventFormCheck check = CheckEventForm(f, Favorites());
    ASSERT_EQ(check.problem, nullptr);
    EXPECT_EQ(check.event.sourcePath, "/music/a.mp3");
    // A file source stores station id 0.
    EXPECT_EQ(check.event.radioStationId, 0);
    EXPECT_EQ(check.event.scheduledTime, Utc(2025, 7, 1, 19, 30));
    EXPECT_EQ(check.event.duration, 45);
    EXPECT_EQ(check.event.action, sched::kBoth);
    EXPECT_EQ(check.event.repeatType, sched::kWeekdays);
    EXPECT_EQ(check.event.stopAction, sched::kStopRecording);
    EXPECT_FALSE(check.event.enabled);

    f.source = sched::kRadio;
    f.favorite = 1;
    f.date = "2025-12-01";
    check = CheckEventForm(f, Favorites());
    ASSERT_EQ(check.problem, nullptr);
    // With a radio source the stored path is the favourite's URL; f.path is still set but is not
    // used.
    EXPECT_EQ(check.event.sourcePath, "http://news.example/live");
    EXPECT_EQ(check.event.radioStationId, 12);
    EXPECT_EQ(check.event.scheduledTime, Utc(2025, 12, 1, 20, 30));
}

TEST(ScheduleEventForm, DurationTextsAsStored)
{
    // Parsing takes leading digits after spaces and stops at other text, so "15 min" gives 15.
    // Negative, empty or non-numeric text stores 0, and none of these is refused.
    const std::pair<const char*, int> cases[] = {{"0", 0}, {"30", 30}, {"-5", 0}, {" 12", 12}, {"", 0}, {"abc", 0},
                                                 {"15 min", 15}};
    for (const auto& [text, stored] : cases) {
        EventForm f = Filled();
        f.duration = text;
        const EventFormCheck check = CheckEventForm(f, Favorites());
        ASSERT_EQ(check.problem, nullptr) << text;
        EXPECT_EQ(check.event.duration, stored) << "'" << text << "'";
    }
}

TEST(ScheduleEventForm, NewFormIsAnHourAheadAndEditedFormShowsTheStoredEvent)
{
    ScopedTimeZone zone("Europe/Paris");
    // The new form's time is the given moment plus an hour, shown in local time, with duration 0
    // and the event enabled.
    const EventForm fresh = NewEventForm(Utc(2025, 3, 30, 0, 30), "/music/now.mp3");
    // 01:30 winter time plus one hour is 03:30 summer time.
    EXPECT_EQ(fresh.date, "2025-03-30");
    EXPECT_EQ(fresh.time, "03:30");
    EXPECT_EQ(fresh.path, "/music/now.mp3");
    EXPECT_EQ(fresh.duration, "0");
    EXPECT_TRUE(fresh.enabled);

    ScheduledEvent e;
    e.name = "Radio hour";
    e.action = sched::kRecording;
    e.sourceType = sched::kRadio;
    e.sourcePath = "http://old.example/url";
    e.radioStationId = 12;
    e.scheduledTime = Utc(2025, 11, 2, 6, 5);
    e.repeatType = sched::kMonthly;
    e.duration = 20;
    e.stopAction = sched::kStopPlayback;
    e.enabled = false;
    const EventForm form = EventFormOf(e, Favorites());
    // The favourite is found by the stored station id 12, which gives index 1; 06:05 UTC in
    // November is 07:05 Paris winter time.
    EXPECT_EQ(form.favorite, 1);
    EXPECT_EQ(form.date, "2025-11-02");
    EXPECT_EQ(form.time, "07:05");
    // A radio event's stored URL is not put into the path field.
    EXPECT_TRUE(form.path.empty());
    // Saved unchanged, the same event comes back, with the favourite's URL of now.
    const EventFormCheck again = CheckEventForm(form, Favorites());
    ASSERT_EQ(again.problem, nullptr);
    EXPECT_EQ(again.event.scheduledTime, e.scheduledTime);
    EXPECT_EQ(again.event.sourcePath, "http://news.example/live");
    // std::tie compares the remaining fields as one tuple.
    EXPECT_EQ(std::tie(again.event.name, again.event.action, again.event.repeatType, again.event.duration,
                       again.event.stopAction, again.event.enabled),
              std::tie(e.name, e.action, e.repeatType, e.duration, e.stopAction, e.enabled));
}

}  // namespace
