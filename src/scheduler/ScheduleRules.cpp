/*
 * Holds the scheduler's time arithmetic: which events are due, where a repeating event moves next,
 * and conversion between Unix seconds and local calendar fields through localtime_r and mktime.
 * The dialog's date and clock texts are formatted here and parsed field by field with strict
 * checks. No function reads the clock; the present is always an argument.
 */
#include "scheduler/ScheduleRules.h"

#include <algorithm>
#include <cstdio>
#include <ctime>

namespace {

std::tm LocalTm(int64_t t)
{
    const std::time_t tt = static_cast<std::time_t>(t);
    std::tm local{};
    // localtime_r fills a tm owned by the caller, so it does not share localtime's static buffer.
    localtime_r(&tt, &local);
    return local;
}

int LocalWeekday(int64_t t)
{
    return LocalTm(t).tm_wday;  // 0 Sunday .. 6 Saturday
}

bool IsWeekday(int wday) { return wday >= 1 && wday <= 5; }

int64_t NextMonth(int64_t t)
{
    // tm_isdst stays as localtime gave it: the daylight-saving state of t.
    std::tm local = LocalTm(t);
    // The month wraps to January of the next year, and the day is kept for mktime to normalise. 31
    // January becomes 31 February, which becomes 3 March, or 2 March in a leap year.
    local.tm_mon += 1;
    if (local.tm_mon > 11) {
        local.tm_mon = 0;
        local.tm_year += 1;
    }
    const std::time_t next = std::mktime(&local);
    // If mktime cannot represent the result, t comes back unchanged, which NextOccurrenceAfter
    // treats as no progress.
    return next == static_cast<std::time_t>(-1) ? t : static_cast<int64_t>(next);
}

bool ReadNumber(const std::string& text, size_t& pos, int digits, int& value)
{
    // Reads exactly `digits` characters, all 0-9, and moves pos past them on success. On failure,
    // value may hold a partial number and pos is not moved.
    if (pos + digits > text.size())
        return false;
    value = 0;
    for (int i = 0; i < digits; ++i) {
        const char c = text[pos + i];
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + (c - '0');
    }
    pos += digits;
    return true;
}

int DaysInMonth(int year, int month)
{
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // Gregorian leap rule: 2000 is a leap year, 1900 is not. month must be 1..12, which
    // ParseDateText checks before calling.
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : days[month - 1];
}

}  // namespace

bool IsScheduledEventDue(const ScheduledEvent& e, int64_t now)
{
    // A lastRun at or after scheduledTime means the event already ran for its current time.
    return e.enabled && e.scheduledTime <= now && e.lastRun < e.scheduledTime;
}

std::vector<ScheduledEvent> DueScheduledEvents(const std::vector<ScheduledEvent>& events, int64_t now)
{
    std::vector<ScheduledEvent> due;
    for (const ScheduledEvent& e : events) {
        if (IsScheduledEventDue(e, now))
            due.push_back(e);
    }
    // Ordered by time, then id; stable_sort keeps list order when both are equal.
    std::stable_sort(due.begin(), due.end(), [](const ScheduledEvent& a, const ScheduledEvent& b) {
        return a.scheduledTime != b.scheduledTime ? a.scheduledTime < b.scheduledTime : a.id < b.id;
    });
    return due;
}

int64_t NextOccurrence(int64_t t, int repeatType)
{
    // A day is taken as 86400 seconds, so across a daylight-saving change the local hour moves by
    // one.
    constexpr int64_t kDay = 86400;
    switch (repeatType) {
    case sched::kDaily: return t + kDay;
    case sched::kWeekly: return t + 7 * kDay;
    case sched::kWeekdays: {
        // Whole days are added and each one's local weekday is tested: Friday 09:00 leads to
        // Monday 09:00.
        int64_t next = t + kDay;
        while (!IsWeekday(LocalWeekday(next)))
            next += kDay;
        return next;
    }
    case sched::kWeekends: {
        int64_t next = t + kDay;
        while (IsWeekday(LocalWeekday(next)))
            next += kDay;
        return next;
    }
    case sched::kMonthly: return NextMonth(t);
    default: return t;
    }
}

int64_t NextOccurrenceAfter(int64_t t, int repeatType, int64_t now)
{
    int64_t next = NextOccurrence(t, repeatType);
    // A conversion that cannot move on would loop for ever.
    for (int guard = 0; next <= now && guard < 1000000; ++guard) {
        const int64_t after = NextOccurrence(next, repeatType);
        if (after <= next)
            break;
        next = after;
    }
    return next;
}

LocalDateTime LocalDateTimeOf(int64_t t)
{
    const std::tm local = LocalTm(t);
    // tm counts years from 1900 and months from 0.
    return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min};
}

int64_t LocalDateTimeToTime(const LocalDateTime& l)
{
    std::tm local{};
    local.tm_year = l.year - 1900;
    local.tm_mon = l.month - 1;
    local.tm_mday = l.day;
    local.tm_hour = l.hour;
    local.tm_min = l.minute;
    local.tm_sec = 0;
    // -1 lets mktime decide whether daylight saving applies to this local time.
    local.tm_isdst = -1;
    return static_cast<int64_t>(std::mktime(&local));
}

std::string DateText(const LocalDateTime& l)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", l.year, l.month, l.day);
    return buf;
}

std::string ClockText(const LocalDateTime& l)
{
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d:%02d", l.hour, l.minute);
    return buf;
}

bool ParseDateText(const std::string& raw, LocalDateTime& local)
{
    // Trailing spaces are cut. For an all-blank text, find_last_not_of gives npos and npos + 1
    // wraps to 0, which gives empty text.
    const std::string text = raw.substr(0, raw.find_last_not_of(' ') + 1);
    size_t pos = text.find_first_not_of(' ');
    if (pos == std::string::npos)
        return false;
    int y = 0, m = 0, d = 0;
    // The shape must be exact: four digits, '-', two digits, '-', two digits, then nothing.
    // "2024-3-05" fails because the month needs two digits.
    if (!ReadNumber(text, pos, 4, y) || pos >= text.size() || text[pos++] != '-')
        return false;
    if (!ReadNumber(text, pos, 2, m) || pos >= text.size() || text[pos++] != '-')
        return false;
    if (!ReadNumber(text, pos, 2, d) || pos != text.size())
        return false;
    // Years before 1970 are refused. The day is checked against the real month length, so
    // 2023-02-29 fails and 2024-02-29 passes.
    if (y < 1970 || m < 1 || m > 12 || d < 1 || d > DaysInMonth(y, m))
        return false;
    local.year = y;
    local.month = m;
    local.day = d;
    return true;
}

bool ParseClockText(const std::string& raw, LocalDateTime& local)
{
    const std::string text = raw.substr(0, raw.find_last_not_of(' ') + 1);
    size_t pos = text.find_first_not_of(' ');
    if (pos == std::string::npos)
        return false;
    int h = 0, m = 0;
    // One or two hour digits: "7:05" is as good as "07:05".
    const size_t colon = text.find(':', pos);
    // The hour is whatever lies between the first non-space and the colon, one or two characters:
    // "7:05" gives one digit, "123:00" fails.
    if (colon == std::string::npos || colon - pos < 1 || colon - pos > 2)
        return false;
    if (!ReadNumber(text, pos, static_cast<int>(colon - pos), h))
        return false;
    ++pos;
    // Minutes need exactly two digits with nothing after them.
    if (!ReadNumber(text, pos, 2, m) || pos != text.size())
        return false;
    if (h > 23 || m > 59)
        return false;
    local.hour = h;
    local.minute = m;
    return true;
}

int StoredDuration(int minutes)
{
    return minutes < 0 ? 0 : minutes;
}
