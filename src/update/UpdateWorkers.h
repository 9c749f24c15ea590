#pragma once
// The worker threads of the update check and download. Results reach the
// UI thread only as posted messages; every worker is joined at shutdown.
#include "update/UpdateDownload.h"
#include "update/UpdateInstall.h"

#include <functional>
#include <memory>
#include <string>

// Carried by msg::WM_RUN_UPDATE.
struct RunUpdatePayload : MessagePayload {
    explicit RunUpdatePayload(DownloadedUpdate f) : file(std::move(f)) {}
    DownloadedUpdate file;
};

// When enabled: waits delayMs (cut short by shutdown), then, while a main
// window exists, starts a silent check.
void StartupUpdateCheck(bool enabled, int delayMs = 3000);

// Posts msg::WM_UPDATE_RESULT with a ReleaseInfoPayload when done. A check
// asked for while one runs joins it (and makes it speak when this one is
// not silent).
void StartUpdateCheck(bool silent);

// How the download worker reaches the progress dialog: msg::WM_UPDATE_PROGRESS,
// then msg::WM_UPDATE_DONE or msg::WM_UPDATE_FAILED (with the error text,
// empty when cancelled). Called on the worker thread.
using UpdateDialogPost = std::function<void(unsigned message, const std::string& error)>;

// On success, and unless cancelled, also posts msg::WM_RUN_UPDATE with a
// RunUpdatePayload to the main window.
void StartUpdateDownload(ReleaseInfo release, DownloadPlan plan, std::shared_ptr<UpdateProgress> progress,
                         UpdateDialogPost post);

// Carried by msg::WM_UPDATE_INSTALLED.
struct InstallResultPayload : MessagePayload {
    explicit InstallResultPayload(InstallResult r) : result(r) {}
    InstallResult result;
};

// Puts the downloaded update in place (ApplyDownloadedUpdate) on a worker,
// then posts msg::WM_UPDATE_INSTALLED with an InstallResultPayload.
void StartUpdateInstall(DownloadedUpdate file, std::string program, pid_t pid);

// On a worker: StartRestartAfterExit. Shutdown waits for it, so asked for
// just before the program closes, the restart is in place when it ends.
void StartUpdateRestart(std::string program, pid_t pid);

// Abandons running transfers and joins every worker.
void StopUpdateWorkers();
