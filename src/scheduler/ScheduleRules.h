#pragma once
// When scheduled events are due and where a repeating one goes next. Local
// calendar time comes from the process's time zone; the present is always
// passed in, never read here.
#include <cstdint>
#include <string>
#include <vector>

#include "storage/Database.h"

namespace sched {
enum Action { kPlayback = 0, kRecording = 1, kBoth = 2 };
enum Source { kFile = 0, kRadio = 1 };
enum Repeat { kOnce = 0, kDaily = 1, kWeekly = 2, kWeekdays = 3, kWeekends = 4, kMonthly = 5 };
enum StopAction { kStopBoth = 0, kStopPlayback = 1, kStopRecording = 2 };
}  // namespace sched

// Enabled, its time not after now, and not started since that time.
bool IsScheduledEventDue(const ScheduledEvent& event, int64_t now);
// The due events of a list, earliest first (ties by id).
std::vector<ScheduledEvent> DueScheduledEvents(const std::vector<ScheduledEvent>& events, int64_t now);

// One period on from t; t itself for Once and unknown repeats.
int64_t NextOccurrence(int64_t t, int repeatType);
// Periods on from t until the result lies after now: a repeating event
// missed while the program was closed starts once, then resumes its rhythm.
int64_t NextOccurrenceAfter(int64_t t, int repeatType, int64_t now);

struct LocalDateTime {
    int year = 1970, month = 1, day = 1, hour = 0, minute = 0;
};
LocalDateTime LocalDateTimeOf(int64_t t);
// Seconds 0; daylight saving decided by the system (normalising conversion).
int64_t LocalDateTimeToTime(const LocalDateTime& local);

// "YYYY-MM-DD" and "HH:MM" as the event dialog shows and reads them; the
// parsers refuse anything that is not a real date or clock time.
std::string DateText(const LocalDateTime& local);
std::string ClockText(const LocalDateTime& local);
bool ParseDateText(const std::string& text, LocalDateTime& local);
bool ParseClockText(const std::string& text, LocalDateTime& local);

// A typed negative duration is stored as 0.
int StoredDuration(int minutes);
