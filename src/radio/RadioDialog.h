#pragma once
// The Internet Radio dialog (Ctrl+R): favourites and the station directories.
class wxWindow;

void ShowRadioDialog(wxWindow* owner);

// Waits for the directory workers this dialog started (at exit).
void StopRadioWorkers();
