/*
 * Builds and runs a modal dialog that edits one HotkeyEntry through a drop-down of every action
 * name and a HotkeyField that records a key combination. The controls are laid out in a two-column
 * grid, translated, given accessible names and then loaded from the entry. OK is checked with
 * HotkeyAssignmentProblem before the dialog may close. Only when ShowModal returns wxID_OK are the
 * action, modifiers and key written back into the entry.
 */
#include "hotkeys/AssignHotkeyDialog.h"

#include "hotkeys/HotkeyActions.h"
#include "hotkeys/HotkeyField.h"
#include "hotkeys/Hotkeys.h"
#include "i18n/TranslateWx.h"
#include "i18n/Translations.h"
#include "ui/Accessibility.h"
#include "ui/DialogKeys.h"
#include "ui/MessageBox.h"

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/dialog.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

namespace {

constexpr int kDialogId = 600;
constexpr int kHotkeyFieldId = 601;
constexpr int kActionListId = 602;

}  // namespace

bool AssignHotkeyDialog(wxWindow* parent, HotkeyEntry& entry, bool editing)
{
    wxDialog dialog(parent, kDialogId, "Assign Global Hotkey");
    auto* actionLabel = new wxStaticText(&dialog, wxID_ANY, "&Action:");
    wxArrayString names;
    for (int i = 0; i < kHotkeyActionCount; ++i)
        names.Add(wxString::FromUTF8(HotkeyActionName(i)));
    auto* action = new wxChoice(&dialog, kActionListId, wxDefaultPosition, wxDefaultSize, names);
    auto* hotkeyLabel = new wxStaticText(&dialog, wxID_ANY, "&Hotkey:");
    auto* field = new HotkeyField(&dialog, kHotkeyFieldId);
    auto* ok = new wxButton(&dialog, wxID_OK, "OK");
    auto* cancel = new wxButton(&dialog, wxID_CANCEL, "Cancel");
    ok->SetDefault();

    auto* grid = new wxFlexGridSizer(2, wxSize(6, 6));
    grid->AddGrowableCol(1);
    grid->Add(actionLabel, 0, wxALIGN_CENTER_VERTICAL);
    grid->Add(action, 0, wxEXPAND);
    grid->Add(hotkeyLabel, 0, wxALIGN_CENTER_VERTICAL);
    grid->Add(field, 0, wxEXPAND);
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    buttons->Add(ok, 0, wxRIGHT, 6);
    buttons->Add(cancel, 0);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(grid, 1, wxEXPAND | wxALL, 8);
    sizer->Add(buttons, 0, wxALIGN_RIGHT | wxLEFT | wxRIGHT | wxBOTTOM, 8);
    dialog.SetSizer(sizer);
    // The minimum is given in dialog units, so it scales with the dialog's font rather than being
    // a fixed pixel size.
    dialog.SetMinSize(dialog.ConvertDialogToPixels(wxSize(220, 80)));
    sizer->SetSizeHints(&dialog);

    // Translation runs first so that the accessible names set below copy the translated labels,
    // not the English ones.
    TranslateDialog(&dialog);
    // GTK leaves an input control unnamed even with its label just before it.
    SetAccessibleName(action, actionLabel->GetLabelText());
    SetAccessibleName(field, hotkeyLabel->GetLabelText());
    SetAccessibleName(ok, ok->GetLabelText());
    SetAccessibleName(cancel, cancel->GetLabelText());

    // An action outside 0..kHotkeyActionCount-1 falls back to index 0, so the drop-down always
    // opens with a selection.
    action->SetSelection(entry.action >= 0 && entry.action < kHotkeyActionCount ? entry.action : 0);
    // A key of 0 means the entry has no combination, and the field is left empty.
    if (entry.vk != 0)
        field->SetHotkey(entry.modifiers, entry.vk);
    // Set after the translation on purpose: these two stay English.
    dialog.SetTitle(editing ? "Edit Global Hotkey" : "Add Global Hotkey");
    dialog.SetEscapeId(wxID_CANCEL);

    // The handler captures dialog and field by reference; both outlive ShowModal, the only time
    // the handler can run.
    ok->Bind(wxEVT_BUTTON, [&](wxCommandEvent& event) {
        // When a problem text comes back, the message is shown and the event is not skipped, so
        // the dialog stays open with its values kept.
        if (const char* problem = HotkeyAssignmentProblem(field->Modifiers(), field->VirtualKey())) {
            ShowMessageBox(wxString::FromUTF8(Translate(problem)), wxString::FromUTF8(Translate("Error")),
                           wxOK | wxICON_WARNING, &dialog);
            return;
        }
        event.Skip();  // the dialog's own OK handling closes it
    });
    action->SetFocus();

    BindEnterInDropDownPressesOk(dialog);
    // Any result other than OK leaves entry untouched.
    if (dialog.ShowModal() != wxID_OK)
        return false;
    // The entry's id is never written, only its action, modifiers and key.
    entry.action = action->GetSelection();
    entry.modifiers = field->Modifiers();
    entry.vk = field->VirtualKey();
    return true;
}
