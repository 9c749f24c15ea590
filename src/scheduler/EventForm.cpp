/*
 * Converts between the event dialog's control values and a ScheduledEvent. CheckEventForm checks
 * the fields in dialog order: name, then station or file, then date, then time. It stops at the
 * first problem, returning its English message and the field to focus, and only a form that passes
 * every check carries a filled event. NewEventForm and EventFormOf go the other way, giving the
 * starting values for a new or a stored event.
 */
#include "scheduler/EventForm.h"

#include <cstdlib>

namespace {

// Leading sign and digits, as a number edit would take them; anything else 0.
int DurationOf(const std::string& text)
{
    const char* begin = text.c_str();
    while (*begin == ' ')
        ++begin;
    char* end = nullptr;
    // strtol reads an optional sign and digits and stops at the first other character: "45 min"
    // gives 45, while "abc" leaves end at begin and gives 0.
    const long value = std::strtol(begin, &end, 10);
    if (end == begin)
        return 0;
    // Clamped to ±100000, so the long always fits an int; StoredDuration later turns negatives
    // into 0.
    if (value > 100000)
        return 100000;
    return static_cast<int>(value < -100000 ? -100000 : value);
}

}  // namespace

EventFormCheck CheckEventForm(const EventForm& form, const std::vector<RadioFavorite>& favorites)
{
    EventFormCheck check;
    ScheduledEvent& e = check.event;
    e.name = form.name.substr(0, 256);
    if (e.name.empty())
        return {"Please enter a name.", EventField::Name, {}};
    e.action = form.action;
    e.sourceType = form.source;
    if (form.source == sched::kRadio) {
        // The index must point into the list as it is now; -1 means no station was chosen.
        if (form.favorite < 0 || form.favorite >= static_cast<int>(favorites.size()))
            return {"Please select a radio station.", EventField::Radio, {}};
        // The URL is copied at check time, so the event keeps the address the favourite had then.
        e.radioStationId = favorites[form.favorite].id;
        e.sourcePath = favorites[form.favorite].url;
    } else {
        e.sourcePath = form.path.substr(0, 260);
        if (e.sourcePath.empty())
            return {"Please select a file.", EventField::File, {}};
        e.radioStationId = 0;
    }
    // local starts at 1970-01-01 00:00, and each parser fills only its own fields.
    LocalDateTime local;
    if (!ParseDateText(form.date, local))
        return {"Please enter the date as YYYY-MM-DD.", EventField::Date, {}};
    if (!ParseClockText(form.time, local))
        return {"Please enter the time as HH:MM.", EventField::Time, {}};
    e.scheduledTime = LocalDateTimeToTime(local);
    e.repeatType = form.repeat;
    e.duration = StoredDuration(DurationOf(form.duration));
    e.stopAction = form.stopAction;
    e.enabled = form.enabled;
    return check;
}

EventForm NewEventForm(int64_t now, const std::string& currentItem)
{
    EventForm form;
    // The default start is one hour after now, in local time.
    const LocalDateTime local = LocalDateTimeOf(now + 3600);
    form.date = DateText(local);
    form.time = ClockText(local);
    form.path = currentItem;
    return form;
}

EventForm EventFormOf(const ScheduledEvent& e, const std::vector<RadioFavorite>& favorites)
{
    EventForm form;
    form.name = e.name;
    form.action = e.action;
    form.source = e.sourceType;
    if (e.sourceType == sched::kRadio) {
        // No matching id leaves favorite at -1, and the radio check then refuses the form until a
        // station is chosen.
        for (size_t i = 0; i < favorites.size(); ++i) {
            if (favorites[i].id == e.radioStationId)
                form.favorite = static_cast<int>(i);
        }
    } else {
        form.path = e.sourcePath;
    }
    const LocalDateTime local = LocalDateTimeOf(e.scheduledTime);
    form.date = DateText(local);
    form.time = ClockText(local);
    form.repeat = e.repeatType;
    form.duration = std::to_string(e.duration);
    form.stopAction = e.stopAction;
    form.enabled = e.enabled;
    return form;
}
