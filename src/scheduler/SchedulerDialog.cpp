/*
 * Lets the user list, toggle, delete, add and edit scheduled events, with each change going
 * straight to the database. ShowSchedulerDialog keeps a vector that mirrors the list box line for
 * line. After every change it refills both from the database and finds the changed event again by
 * its id. RunEventDialog fills a modal form from an EventForm: a stored event, or defaults built
 * from the clock and the current playlist entry. It checks the typed values with CheckEventForm
 * and stores them, and it closes only after the store succeeds.
 */
#include "scheduler/SchedulerDialog.h"

#include "i18n/TranslateWx.h"
#include "i18n/Translations.h"
#include "playlist/Playlist.h"
#include "scheduler/EventForm.h"
#include "speech/AnnouncementQueue.h"
#include "storage/Database.h"
#include "ui/Accessibility.h"
#include "ui/DialogKeys.h"
#include "ui/ListDialog.h"
#include "ui/MessageBox.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/dialog.h>
#include <wx/filedlg.h>
#include <wx/listbox.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <algorithm>
#include <ctime>

namespace {

// Translates an English key and converts the UTF-8 result for wx controls.
wxString Text(const char* english)
{
    return wxString::FromUTF8(Translate(english));
}

void Say(const char* english)
{
    Announce(TranslateUtf8(english), true);
}

wxChoice* NewChoice(wxWindow* parent, std::initializer_list<const char*> items)
{
    // Items are appended in the given order, so an item's position is the selection index that the
    // form reads and writes.
    auto* choice = new wxChoice(parent, wxID_ANY);
    for (const char* item : items)
        choice->Append(Text(item));
    return choice;
}

// A wx wildcard made of description and pattern pairs separated by '|': the supported audio types
// first, then every file.
constexpr const char* kAudioFilters =
    "All Supported|*.mp3;*.wav;*.ogg;*.oga;*.flac;*.m4a;*.m4b;*.wma;*.aac;*.opus;*.aiff;*.ape;*.wv;*.mid;*.midi"
    "|All Files (*.*)|*.*";

// The Add/Edit event dialog; true when the event was stored.
bool RunEventDialog(wxWindow* owner, const ScheduledEvent* existing)
{
    const std::vector<RadioFavorite> favorites = ListRadioFavorites();
    // A playlist index outside the entries, such as -1 when nothing is chosen, gives an empty
    // default path for a new event.
    const int cur = g_playlist.current;
    const std::string currentItem =
        cur >= 0 && cur < static_cast<int>(g_playlist.entries.size()) ? g_playlist.entries[cur] : std::string();
    EventForm form = existing ? EventFormOf(*existing, favorites)
                              : NewEventForm(static_cast<int64_t>(std::time(nullptr)), currentItem);

    wxDialog dialog(owner, wxID_ANY, existing ? "Edit Scheduled Event" : "Add Scheduled Event");
    auto* nameLabel = new wxStaticText(&dialog, wxID_ANY, "&Name:");
    auto* name = new wxTextCtrl(&dialog, wxID_ANY, wxString::FromUTF8(form.name));
    name->SetMaxLength(256);
    auto* actionLabel = new wxStaticText(&dialog, wxID_ANY, "&Action:");
    auto* action = NewChoice(&dialog, {"Playback", "Recording", "Both"});
    auto* sourceLabel = new wxStaticText(&dialog, wxID_ANY, "&Source:");
    auto* source = NewChoice(&dialog, {"File", "Radio"});
    auto* fileLabel = new wxStaticText(&dialog, wxID_ANY, "&File:");
    auto* path = new wxTextCtrl(&dialog, wxID_ANY, wxString::FromUTF8(form.path));
    path->SetMaxLength(260);
    auto* browse = new wxButton(&dialog, wxID_ANY, "...", wxDefaultPosition, wxSize(40, -1));
    auto* radioLabel = new wxStaticText(&dialog, wxID_ANY, "Ra&dio:");
    auto* radio = new wxChoice(&dialog, wxID_ANY);
    for (const RadioFavorite& f : favorites)
        radio->Append(wxString::FromUTF8(f.name));
    auto* dateLabel = new wxStaticText(&dialog, wxID_ANY, "&Date:");
    auto* date = new wxTextCtrl(&dialog, wxID_ANY, wxString::FromUTF8(form.date));
    auto* timeLabel = new wxStaticText(&dialog, wxID_ANY, "&Time:");
    auto* clock = new wxTextCtrl(&dialog, wxID_ANY, wxString::FromUTF8(form.time));
    auto* repeatLabel = new wxStaticText(&dialog, wxID_ANY, "&Repeat:");
    auto* repeat = NewChoice(&dialog, {"Once", "Daily", "Weekly", "Weekdays", "Weekends", "Monthly"});
    auto* durationLabel = new wxStaticText(&dialog, wxID_ANY, "D&uration:");
    auto* duration = new wxTextCtrl(&dialog, wxID_ANY, wxString::FromUTF8(form.duration));
    auto* minutes = new wxStaticText(&dialog, wxID_ANY, "minutes (0 = no limit)");
    auto* stopLabel = new wxStaticText(&dialog, wxID_ANY, "S&top:");
    auto* stop = NewChoice(&dialog, {"Both", "Playback only", "Recording only"});
    auto* enabled = new wxCheckBox(&dialog, wxID_ANY, "&Enabled");
    auto* ok = new wxButton(&dialog, wxID_OK, "OK");
    auto* cancel = new wxButton(&dialog, wxID_CANCEL, "Cancel");
    ok->SetDefault();

    // Stored numbers outside a choice's range are clamped so that a real item is selected; for
    // example, an action of 5 shows as the third item.
    action->SetSelection(std::clamp(form.action, 0, 2));
    source->SetSelection(std::clamp(form.source, 0, 1));
    // Without favourites the radio choice has no items, so nothing is selected; a negative
    // favourite index selects the first favourite.
    if (!favorites.empty())
        radio->SetSelection(form.favorite >= 0 ? form.favorite : 0);
    repeat->SetSelection(std::clamp(form.repeat, 0, 5));
    stop->SetSelection(std::clamp(form.stopAction, 0, 2));
    enabled->SetValue(form.enabled);

    // Two columns (label and control) with 6 px between columns and 8 px between rows; only the
    // control column grows.
    auto* grid = new wxFlexGridSizer(2, 6, 8);
    grid->AddGrowableCol(1);
    // When there is an extra control, it shares the second cell with the main control in a
    // horizontal box, so the grid keeps two columns.
    auto row = [&](wxWindow* label, wxWindow* control, wxWindow* extra = nullptr) {
        grid->Add(label, 0, wxALIGN_CENTER_VERTICAL);
        if (!extra) {
            grid->Add(control, 1, wxEXPAND);
            return;
        }
        auto* pair = new wxBoxSizer(wxHORIZONTAL);
        pair->Add(control, 1, wxEXPAND | wxRIGHT, 6);
        pair->Add(extra, 0, wxALIGN_CENTER_VERTICAL);
        grid->Add(pair, 1, wxEXPAND);
    };
    row(nameLabel, name);
    row(actionLabel, action);
    row(sourceLabel, source);
    row(fileLabel, path, browse);
    row(radioLabel, radio);
    row(dateLabel, date);
    row(timeLabel, clock);
    row(repeatLabel, repeat);
    row(durationLabel, duration, minutes);
    row(stopLabel, stop);
    // The empty first cell places the checkbox under the controls rather than under the labels.
    grid->AddSpacer(0);
    grid->Add(enabled);
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    buttons->Add(ok, 0, wxRIGHT, 6);
    buttons->Add(cancel);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(grid, 1, wxEXPAND | wxALL, 8);
    sizer->Add(buttons, 0, wxALIGN_RIGHT | wxALL, 8);
    dialog.SetSizer(sizer);
    sizer->SetMinSize(wxSize(440, -1));

    TranslateDialog(&dialog);
    // The title is set again from the translation after the rest of the dialog has been passed to
    // TranslateDialog.
    dialog.SetTitle(Text(existing ? "Edit Scheduled Event" : "Add Scheduled Event"));
    const std::pair<wxWindow*, wxStaticText*> named[] = {
        {name, nameLabel}, {action, actionLabel}, {source, sourceLabel}, {path, fileLabel},
        {radio, radioLabel}, {date, dateLabel}, {clock, timeLabel}, {repeat, repeatLabel},
        {duration, durationLabel}, {stop, stopLabel}};
    // Each control takes its label's text as its accessible name; GetLabelText drops the &
    // mnemonic marker.
    for (const auto& [control, label] : named)
        SetAccessibleName(control, label->GetLabelText());
    SetAccessibleName(enabled, enabled->GetLabelText());

    // Any source other than radio counts as file. Hidden rows drop out of the layout, so the
    // dialog is laid out again and its size hints are recomputed to fit the visible rows.
    auto showSource = [&] {
        const bool file = source->GetSelection() != sched::kRadio;
        fileLabel->Show(file);
        path->Show(file);
        browse->Show(file);
        radioLabel->Show(!file);
        radio->Show(!file);
        dialog.Layout();
        sizer->SetSizeHints(&dialog);
    };
    showSource();
    source->Bind(wxEVT_CHOICE, [&](wxCommandEvent&) { showSource(); });
    browse->Bind(wxEVT_BUTTON, [&](wxCommandEvent&) {
        wxFileDialog open(&dialog, Text("Select Audio File"), "", "", kAudioFilters,
                          wxFD_OPEN | wxFD_FILE_MUST_EXIST);
        if (open.ShowModal() == wxID_OK)
            path->SetValue(open.GetPath());
        // Focus returns to the path field whether or not a file was picked.
        path->SetFocus();
    });
    BindEnterInDropDownPressesOk(dialog);

    // Validates before the dialog closes. Returning without Skip keeps it open with the typed
    // values, while Skip lets wx's default OK handling end it with wxID_OK.
    ok->Bind(wxEVT_BUTTON, [&](wxCommandEvent& event) {
        EventForm typed;
        typed.name = name->GetValue().utf8_string();
        typed.action = action->GetSelection();
        typed.source = source->GetSelection();
        typed.path = path->GetValue().utf8_string();
        // With no favourites GetSelection gives wxNOT_FOUND (-1), which is passed to
        // CheckEventForm unchanged.
        typed.favorite = radio->GetSelection();
        typed.date = date->GetValue().utf8_string();
        typed.time = clock->GetValue().utf8_string();
        typed.repeat = repeat->GetSelection();
        typed.duration = duration->GetValue().utf8_string();
        typed.stopAction = stop->GetSelection();
        typed.enabled = enabled->GetValue();
        // Looked up again: the favourite's URL as it is now.
        const EventFormCheck check = CheckEventForm(typed, ListRadioFavorites());
        if (check.problem) {
            ShowMessageBox(Text(check.problem), Text("Add Schedule"), wxOK | wxICON_WARNING, &dialog);
            // The field named by the check gets the focus; any field not listed here falls through
            // to the time box.
            wxWindow* field = check.field == EventField::Name    ? static_cast<wxWindow*>(name)
                              : check.field == EventField::Radio ? static_cast<wxWindow*>(radio)
                              : check.field == EventField::File  ? static_cast<wxWindow*>(path)
                              : check.field == EventField::Date  ? static_cast<wxWindow*>(date)
                                                                 : static_cast<wxWindow*>(clock);
            field->SetFocus();
            return;
        }
        const ScheduledEvent& e = check.event;
        // An edit rewrites the row with the existing id. A failed store returns without Skip, so
        // the dialog stays open.
        if (existing) {
            if (!UpdateScheduledEvent(existing->id, e.name, e.action, e.sourceType, e.sourcePath,
                                      e.radioStationId, e.scheduledTime, e.repeatType, e.enabled,
                                      e.duration, e.stopAction)) {
                ShowMessageBox(Text("Failed to update scheduled event."), Text("Edit Schedule"),
                               wxOK | wxICON_ERROR, &dialog);
                return;
            }
        } else if (AddScheduledEvent(e.name, e.action, e.sourceType, e.sourcePath, e.radioStationId,
                                     e.scheduledTime, e.repeatType, e.enabled, e.duration,
                                     e.stopAction) < 0) {
            ShowMessageBox(Text("Failed to add scheduled event."), Text("Add Schedule"),
                           wxOK | wxICON_ERROR, &dialog);
            return;
        }
        // This is the only path on which the OK press goes on to close the dialog.
        event.Skip();
    });
    name->SetFocus();
    // True only after a successful store, since Cancel and Escape end the dialog with another
    // code.
    return dialog.ShowModal() == wxID_OK;
}

}  // namespace

void ShowSchedulerDialog(wxWindow* owner)
{
    wxDialog dialog(owner, wxID_ANY, "Scheduler", wxDefaultPosition, wxSize(520, 340),
                    wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER);
    const ListDialogParts parts = BuildListDialog(
        dialog, "Scheduled events (Enter = toggle, Delete = remove, Escape = close):", "&Add...", "&Edit...");
    wxListBox* list = parts.list;
    wxButton* add = parts.first;
    wxButton* edit = parts.second;

    // Mirrors the list box: line i shows shown[i]. Pointers into it stay valid only until the next
    // fill.
    std::vector<ScheduledEvent> shown;
    auto fill = [&](int select) {
        shown = ListScheduledEvents();
        list->Clear();
        for (const ScheduledEvent& e : shown)
            list->Append(wxString::FromUTF8(e.display));
        if (!shown.empty())
            list->SetSelection(std::clamp(select, 0, static_cast<int>(shown.size()) - 1));
    };
    // The line of an event after a refill (the order is by time).
    auto lineOf = [&](int id, int fallback) {
        for (size_t i = 0; i < shown.size(); ++i) {
            if (shown[i].id == id)
                return static_cast<int>(i);
        }
        // The id is no longer listed, so the caller's old line is used.
        return fallback;
    };
    auto selected = [&]() -> const ScheduledEvent* {
        const int i = list->GetSelection();
        // No selection, or a line past the end of the vector, gives null.
        return i == wxNOT_FOUND || i >= static_cast<int>(shown.size()) ? nullptr : &shown[i];
    };
    auto toggle = [&] {
        const ScheduledEvent* e = selected();
        if (!e)
            return;
        // The id and line are copied first because fill replaces the vector that e points into.
        const int id = e->id, line = list->GetSelection();
        const bool now = !e->enabled;
        SetScheduledEventEnabled(id, now);
        Say(now ? "Enabled" : "Disabled");
        fill(line);
        list->SetSelection(lineOf(id, line));
    };
    fill(0);
    list->Bind(wxEVT_LISTBOX_DCLICK, [&](wxCommandEvent&) { toggle(); });
    // Enter toggles and Delete removes the selected event. Other keys are skipped on, so the list
    // keeps its normal navigation.
    list->Bind(wxEVT_KEY_DOWN, [&](wxKeyEvent& e) {
        if (e.GetKeyCode() == WXK_RETURN || e.GetKeyCode() == WXK_NUMPAD_ENTER) {
            toggle();
        } else if (e.GetKeyCode() == WXK_DELETE) {
            const ScheduledEvent* chosen = selected();
            if (!chosen)
                return;
            const int line = list->GetSelection();
            // The event is removed without confirmation. Refilling at the same line selects the
            // event that followed it, or the new last one.
            DeleteScheduledEvent(chosen->id);
            Say("Schedule removed");
            fill(line);
        } else {
            e.Skip();
        }
    });
    add->Bind(wxEVT_BUTTON, [&](wxCommandEvent&) {
        if (RunEventDialog(&dialog, nullptr)) {
            // Keeps the current line number; the new event itself is not looked up.
            fill(list->GetSelection() == wxNOT_FOUND ? 0 : list->GetSelection());
            Say("Schedule added");
        }
        list->SetFocus();
    });
    edit->Bind(wxEVT_BUTTON, [&](wxCommandEvent&) {
        const ScheduledEvent* chosen = selected();
        if (!chosen) {
            Say("No schedule selected");
            return;
        }
        // Copied because fill, which runs after the dialog, replaces the vector the pointer refers
        // to, while the id is still needed to reselect the event.
        const ScheduledEvent copy = *chosen;
        const int line = list->GetSelection();
        if (RunEventDialog(&dialog, &copy)) {
            fill(line);
            list->SetSelection(lineOf(copy.id, line));
            Say("Schedule updated");
        }
        // Focus returns to the list after either outcome.
        list->SetFocus();
    });
    list->SetFocus();
    dialog.ShowModal();
}
