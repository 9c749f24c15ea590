/*
 * Builds the Global Hotkeys options page and wires its check box, list and buttons to the shared
 * g_hotkeys table. The list box mirrors g_hotkeys.entries line for line, so a line index is also
 * an entry index. Each handler keeps the two in step, updates the registered grabs and saves at
 * once. Add and Edit go through AssignHotkeyDialog, while Edit and Remove act only on the selected
 * line.
 */
#include "hotkeys/HotkeysPage.h"

#include "hotkeys/AssignHotkeyDialog.h"
#include "hotkeys/GlobalKeys.h"
#include "hotkeys/Hotkeys.h"
#include "hotkeys/KeyNames.h"
#include "i18n/Translations.h"
#include "ui/Accessibility.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/frame.h>
#include <wx/listbox.h>
#include <wx/sizer.h>

#include <algorithm>

namespace {

constexpr int kListId = 540;
constexpr int kAddId = 541;
constexpr int kEditId = 542;
constexpr int kRemoveId = 543;
constexpr int kEnableId = 544;

wxString LineOf(const HotkeyEntry& entry)
{
    return wxString::FromUTF8(HotkeyListLine(entry));
}

// The grabs belong to the main window, which owns the Options dialog.
wxFrame* MainWindowOf(wxWindow* page)
{
    wxWindow* top = wxGetTopLevelParent(page);
    if (auto* frame = wxDynamicCast(top, wxFrame))
        return frame;
    // When the page sits in a dialog, its top-level parent is that dialog, and the frame is looked
    // up from the dialog's parent; the result is null when neither is a frame.
    return top ? wxDynamicCast(wxGetTopLevelParent(top->GetParent()), wxFrame) : nullptr;
}

// The selected line, when it stands for an entry.
int SelectedEntry(const wxListBox* list)
{
    const int line = list->GetSelection();
    // No selection (-1) and a line past the end of the entries both give wxNOT_FOUND.
    return line >= 0 && line < static_cast<int>(g_hotkeys.entries.size()) ? line : wxNOT_FOUND;
}

void OnEnable(wxWindow* page, bool on)
{
    // An unchanged state does nothing, so nothing is registered or saved again.
    if (on == g_hotkeys.hotkeysEnabled)
        return;
    g_hotkeys.hotkeysEnabled = on;
    // Switching off drops every grab before registering again; switching on only registers.
    if (!on)
        UnregisterHotkeys();
    // Switched off, this grabs the media keys again and nothing else: they
    // keep working whatever the switch says.
    RegisterHotkeys(MainWindowOf(page));
    SaveHotkeys();
}

void OnAdd(wxWindow* page, wxListBox* list)
{
    HotkeyEntry entry;
    if (!AssignHotkeyDialog(wxGetTopLevelParent(page), entry, false))
        return;
    AddHotkey(g_hotkeys, entry.modifiers, entry.vk, entry.action);
    // The new line is built from entries.back(), keeping the list in the same order as the
    // entries.
    list->Append(LineOf(g_hotkeys.entries.back()));
    UnregisterHotkeys();
    RegisterHotkeys(MainWindowOf(page));
    SaveHotkeys();
}

void OnEdit(wxWindow* page, wxListBox* list)
{
    const int line = SelectedEntry(list);
    if (line == wxNOT_FOUND)
        return;
    // The dialog edits a copy, so Cancel leaves the stored entry as it was.
    HotkeyEntry edited = g_hotkeys.entries[line];
    if (!AssignHotkeyDialog(wxGetTopLevelParent(page), edited, true))
        return;
    // The old grab is released by the entry's id before its key changes; a new one is made only
    // while hotkeys are enabled.
    HotkeyEntry& entry = g_hotkeys.entries[line];
    UnregisterHotkeyId(entry.id);
    entry.modifiers = edited.modifiers;
    entry.vk = edited.vk;
    entry.action = edited.action;
    if (g_hotkeys.hotkeysEnabled)
        RegisterHotkeyEntry(entry);
    list->SetString(line, LineOf(entry));
    // The edited line is selected again after its text is replaced.
    list->SetSelection(line);
    SaveHotkeys();
}

void OnRemove(wxListBox* list)
{
    const int line = SelectedEntry(list);
    if (line == wxNOT_FOUND)
        return;
    // The grab goes first, while the entry and its id still exist.
    UnregisterHotkeyId(g_hotkeys.entries[line].id);
    g_hotkeys.entries.erase(g_hotkeys.entries.begin() + line);
    list->Delete(line);
    if (const int count = static_cast<int>(list->GetCount()); count > 0)
        list->SetSelection(std::min(line, count - 1));
    SaveHotkeys();
}

}  // namespace

void BuildGlobalHotkeysPage(wxWindow* page)
{
    auto* enable = new wxCheckBox(page, kEnableId, "&Enable global hotkeys");
    auto* list = new wxListBox(page, kListId);
    auto* add = new wxButton(page, kAddId, "&Add...");
    auto* edit = new wxButton(page, kEditId, "&Edit...");
    auto* remove = new wxButton(page, kRemoveId, "&Remove");

    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    buttons->Add(add, 0, wxRIGHT, 6);
    buttons->Add(edit, 0, wxRIGHT, 6);
    buttons->Add(remove, 0);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(enable, 0, wxALL, 7);
    sizer->Add(list, 1, wxEXPAND | wxLEFT | wxRIGHT, 7);
    sizer->Add(buttons, 0, wxALL, 7);
    page->SetSizer(sizer);

    enable->SetValue(g_hotkeys.hotkeysEnabled);
    for (const HotkeyEntry& entry : g_hotkeys.entries)
        list->Append(LineOf(entry));
    // The list has no label of its own; the page's title names it. Buttons
    // and the check box take their names from their labels, in whatever
    // language the dialog is translated to afterwards.
    SetAccessibleName(list, wxString::FromUTF8(Translate("Global Hotkeys")));

    // Each handler captures the page and list pointers; both are children of the page and live as
    // long as it does.
    enable->Bind(wxEVT_CHECKBOX, [page](wxCommandEvent& event) { OnEnable(page, event.IsChecked()); });
    add->Bind(wxEVT_BUTTON, [page, list](wxCommandEvent&) { OnAdd(page, list); });
    edit->Bind(wxEVT_BUTTON, [page, list](wxCommandEvent&) { OnEdit(page, list); });
    remove->Bind(wxEVT_BUTTON, [list](wxCommandEvent&) { OnRemove(list); });
}
