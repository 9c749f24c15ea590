#pragma once
// What the event dialog's controls hold, and the checks of its OK button,
// without the window.
#include <string>
#include <vector>

#include "scheduler/ScheduleRules.h"
#include "storage/Database.h"

struct EventForm {
    std::string name;
    int action = sched::kPlayback;
    int source = sched::kFile;
    std::string path;
    int favorite = -1;  // index into the favourites shown, -1 for none
    std::string date;   // "YYYY-MM-DD"
    std::string time;   // "HH:MM"
    int repeat = sched::kOnce;
    std::string duration = "0";
    int stopAction = sched::kStopBoth;
    bool enabled = true;
};

enum class EventField { None, Name, Radio, File, Date, Time };

struct EventFormCheck {
    const char* problem = nullptr;  // English key of the warning, null when fine
    EventField field = EventField::None;
    ScheduledEvent event;           // filled when fine; id and lastRun left 0
};

// `favorites` is the list as ListRadioFavorites gives it now: a Radio event
// takes the chosen favourite's current URL.
EventFormCheck CheckEventForm(const EventForm& form, const std::vector<RadioFavorite>& favorites);

// The controls for a new event: one hour from now, the current queue item.
EventForm NewEventForm(int64_t now, const std::string& currentItem);
// The controls for a stored event; the favourite found by its id.
EventForm EventFormOf(const ScheduledEvent& event, const std::vector<RadioFavorite>& favorites);
