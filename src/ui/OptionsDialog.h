#pragma once
// The Options dialog: thirteen pages of settings, applied and saved on OK.
class wxDialog;
class wxWindow;

// Runs the dialog modally over `owner`, the main window.
void ShowOptionsDialog(wxWindow* owner);

// The dialog filled from the settings and translated, as it opens, but not
// shown (the layout audit measures it); the caller owns it.
wxDialog* CreateOptionsDialog(wxWindow* owner);
