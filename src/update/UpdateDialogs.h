#pragma once
// The window side of the update check: the result, the question, the
// download progress dialog and the hand-over to the installer.
class wxWindow;
struct ReleaseInfo;
struct DownloadedUpdate;

// Help > Check for Updates: a check whose result is always told.
void CheckForUpdatesCommand();

// The main window's handling of msg::WM_UPDATE_RESULT.
void ShowUpdateResult(wxWindow* frame, const ReleaseInfo& info);

// The main window's handling of msg::WM_RUN_UPDATE: starts the installer
// or update script and closes the program.
void InstallUpdate(wxWindow* frame, const DownloadedUpdate& file);
