/*
 * Runs every update task on background workers and sends results to the main window as app
 * messages. All workers start through StartWorker under g_lock, and StopUpdateWorkers sets both
 * stop flags, wakes any delayed start and joins them all, so none outlives the stop. Only one
 * check runs at a time: g_checking marks it, and a request arriving meanwhile can only make its
 * result less silent. After a stop the flags reset, so the functions work again.
 */
#include "update/UpdateWorkers.h"

#include "platform/WorkerGroup.h"
#include "update/ReleaseCheck.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>

namespace {

std::mutex g_lock;
std::condition_variable g_wake;
bool g_stopping = false;              // guarded by g_lock
std::atomic<bool> g_stopFlag{false};  // the same, for polling inside transfers
WorkerGroup g_workers;
bool g_checking = false;              // guarded by g_lock
bool g_checkSilent = true;            // guarded by g_lock

bool KeepGoing() { return !g_stopFlag.load(); }

// Finished workers are joined as new ones start, the rest at shutdown.
void StartWorker(std::function<void()> work)
{
    // Under g_lock, so a stop either refuses it or joins it.
    std::lock_guard lock(g_lock);
    // Once a stop has begun, new work is dropped without notice.
    if (!g_stopping)
        g_workers.Start(std::move(work));
}

void RunCheck()
{
    // The network check runs outside the lock, so new requests can merge into it meanwhile.
    ReleaseInfo info = CheckForUpdate(RunningBuild(), KeepGoing);
    {
        std::lock_guard lock(g_lock);
        g_checking = false;
        // Silence is read only after the check, so a manual request made during it still gets its
        // result shown.
        info.silent = g_checkSilent;
        if (g_stopping)
            return;
    }
    PostAppMessage(msg::WM_UPDATE_RESULT, 0, std::make_unique<ReleaseInfoPayload>(std::move(info)));
}

}  // namespace

void StartupUpdateCheck(bool enabled, int delayMs)
{
    if (!enabled)
        return;
    StartWorker([delayMs] {
        {
            std::unique_lock lock(g_lock);
            // wait_for with a predicate returns true only when g_stopping is set, so a stop during
            // the delay ends the worker; a timeout goes on to the check.
            if (g_wake.wait_for(lock, std::chrono::milliseconds(delayMs), [] { return g_stopping; }))
                return;
        }
        // The startup check is silent and runs only while a main window exists.
        if (HasMainWindow())
            StartUpdateCheck(true);
    });
}

void StartUpdateCheck(bool silent)
{
    {
        std::lock_guard lock(g_lock);
        if (g_stopping)
            return;
        if (g_checking) {
            // The running check stays silent only if every request was silent: a manual request
            // during a silent check makes its result shown.
            g_checkSilent = g_checkSilent && silent;
            return;
        }
        g_checking = true;
        g_checkSilent = silent;
    }
    StartWorker(RunCheck);
}

void StartUpdateDownload(ReleaseInfo release, DownloadPlan plan, std::shared_ptr<UpdateProgress> progress,
                         UpdateDialogPost post)
{
    StartWorker([release = std::move(release), plan = std::move(plan), progress, post = std::move(post)] {
        UpdateDownloadResult result = DownloadUpdateFile(
            release, plan, *progress, [&] { post(msg::WM_UPDATE_PROGRESS, {}); }, KeepGoing);
        // The dialog always gets DONE or FAILED, with the translated error, before any install
        // message is posted.
        post(result.ok ? msg::WM_UPDATE_DONE : msg::WM_UPDATE_FAILED, result.error);
        if (!result.ok)
            return;
        // A cancel arriving after a successful download still discards the file and posts nothing
        // to install.
        if (progress->cancelled.load() || !KeepGoing()) {
            std::error_code ec;
            std::filesystem::remove_all(result.file.folder, ec);
            return;
        }
        PostAppMessage(msg::WM_RUN_UPDATE, 0, std::make_unique<RunUpdatePayload>(std::move(result.file)));
    });
}

void StartUpdateInstall(DownloadedUpdate file, std::string program, pid_t pid)
{
    StartWorker([file = std::move(file), program = std::move(program), pid] {
        // &g_stopFlag lets a stop end the wait on the package manager.
        const InstallResult result = ApplyDownloadedUpdate(file, program, pid, &g_stopFlag);
        // No result is posted once a stop has begun.
        if (KeepGoing())
            PostAppMessage(msg::WM_UPDATE_INSTALLED, 0, std::make_unique<InstallResultPayload>(result));
    });
}

void StartUpdateRestart(std::string program, pid_t pid)
{
    StartWorker([program = std::move(program), pid] { StartRestartAfterExit(program, pid); });
}

void StopUpdateWorkers()
{
    {
        std::lock_guard lock(g_lock);
        g_stopping = true;
        g_stopFlag.store(true);
    }
    g_wake.notify_all();
    // Joined outside g_lock, since the workers take g_lock themselves.
    g_workers.JoinAll();
    std::lock_guard lock(g_lock);
    // A later window (tests run several) starts afresh.
    g_stopping = false;
    g_stopFlag.store(false);
    g_checking = false;
}
