#pragma once
// The window side of the update check: the result, the question, the
// download progress dialog and the hand-over to the installer.
class wxWindow;
struct ReleaseInfo;
struct DownloadedUpdate;
struct InstallResult;

// Help > Check for Updates: a check whose result is always told.
void CheckForUpdatesCommand();

// The main window's handling of msg::WM_UPDATE_RESULT.
void ShowUpdateResult(wxWindow* frame, const ReleaseInfo& info);

// The main window's handling of msg::WM_RUN_UPDATE: hands the file to the
// install worker.
void InstallUpdate(wxWindow* frame, const DownloadedUpdate& file);

// The main window's handling of msg::WM_UPDATE_INSTALLED: closes the program
// when the update goes on without it, else tells what went wrong.
void FinishUpdateInstall(wxWindow* frame, const InstallResult& result);
