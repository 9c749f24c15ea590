#pragma once
// Enter on a closed drop-down list presses the dialog's OK button, as in
// every other control; GTK would open the list (Space and Alt+Down still
// do). Other keys go on as usual.
class wxDialog;
class wxKeyEvent;
class wxNotebook;

// For a dialog's char-hook handler: true when the key was taken.
bool PressOkOnEnterInDropDown(wxDialog& dialog, const wxKeyEvent& event);

// Binds the rule above as the dialog's own char hook.
void BindEnterInDropDownPressesOk(wxDialog& dialog);

// Ctrl+Tab and Ctrl+Shift+Tab turn a dialog's pages from anywhere in it
// (GTK does it only from the page tabs), then the rule above.
void BindDialogPageKeys(wxDialog& dialog, wxNotebook* notebook);
