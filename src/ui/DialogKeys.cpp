/*
 * Makes Enter in a GTK combo box press the dialog's OK button, and Ctrl+Tab turn notebook pages,
 * through char hooks that see the key before the focused control does. PressOkOnEnterInDropDown is
 * the shared test; any handler that does not take the key skips it so normal handling goes on.
 */
#include "ui/DialogKeys.h"

#include <gtk/gtk.h>
#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/notebook.h>

namespace {

// The focus sits on a button inside GTK's combo box, which wx does not
// know as a window of its own.
bool FocusInDropDownList(wxDialog& dialog)
{
    GtkWidget* focus = gtk_window_get_focus(GTK_WINDOW(dialog.GetHandle()));
    // Walks up from the focused widget, because the focus sits on a child of the combo box rather
    // than on the combo itself.
    for (; focus; focus = gtk_widget_get_parent(focus))
        if (GTK_IS_COMBO_BOX(focus))
            return true;
    return false;
}

}  // namespace

bool PressOkOnEnterInDropDown(wxDialog& dialog, const wxKeyEvent& event)
{
    const int key = event.GetKeyCode();
    if ((key != WXK_RETURN && key != WXK_NUMPAD_ENTER) || event.GetModifiers() != wxMOD_NONE ||
        !FocusInDropDownList(dialog))
        return false;
    wxWindow* ok = dialog.FindWindow(wxID_OK);
    if (!ok)
        return false;
    wxCommandEvent click(wxEVT_BUTTON, wxID_OK);
    // The click goes through OK's own event handler, so whatever is bound to that button runs as
    // on a real press.
    click.SetEventObject(ok);
    ok->GetEventHandler()->ProcessEvent(click);
    return true;
}

void BindEnterInDropDownPressesOk(wxDialog& dialog)
{
    dialog.Bind(wxEVT_CHAR_HOOK, [&dialog](wxKeyEvent& event) {
        if (!PressOkOnEnterInDropDown(dialog, event))
            event.Skip();
    });
}

void BindDialogPageKeys(wxDialog& dialog, wxNotebook* notebook)
{
    dialog.Bind(wxEVT_CHAR_HOOK, [&dialog, notebook](wxKeyEvent& e) {
        const int key = e.GetKeyCode();
        const int mods = e.GetModifiers();
        if (key == WXK_TAB && (mods == wxMOD_CONTROL || mods == (wxMOD_CONTROL | wxMOD_SHIFT)))
            notebook->AdvanceSelection(!(mods & wxMOD_SHIFT));
        else if (!PressOkOnEnterInDropDown(dialog, e))
            e.Skip();
    });
}
