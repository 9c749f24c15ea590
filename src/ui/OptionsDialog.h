#pragma once
// The Options dialog: thirteen pages of settings, applied and saved on OK.
class wxWindow;

// Runs the dialog modally over `owner`, the main window.
void ShowOptionsDialog(wxWindow* owner);
