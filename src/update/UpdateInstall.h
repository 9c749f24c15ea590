#pragma once
// Handing a downloaded update to whatever puts it in place.
#include "update/UpdateDownload.h"

#include <atomic>
#include <string>
#include <sys/types.h>
#include <vector>

enum class InstallOutcome {
    Started,        // the program should now close; a script finishes the work
    Installed,      // the package manager installed the package
    PackageFailed,  // the package manager ended with another status
    FileMissing,
    LaunchFailed,
};

struct InstallResult {
    UpdateFileKind kind = UpdateFileKind::Archive;
    InstallOutcome outcome = InstallOutcome::LaunchFailed;
    int status = 0;             // PackageFailed: the exit status, -1 when none (killed)
};

// An archive goes to update.sh beside `program`, which waits for `pid` to
// end. A package goes, while the program runs, to `pkexec apt-get install -y
// --no-remove` (which asks for the password), waited for here, then the
// download folder is removed. Without pkexec the package goes to the
// desktop's package installer through xdg-open. Setting `cancel` stops the
// wait for the package manager (what it started as root goes on).
InstallResult ApplyDownloadedUpdate(const DownloadedUpdate& file, const std::string& program, pid_t pid,
                                    const std::atomic<bool>* cancel = nullptr);

// A detached shell that starts `program` again once `pid` has ended (after
// a package was installed); true when it was started.
bool StartRestartAfterExit(const std::string& program, pid_t pid);

// The full path of an executable found on PATH; empty when none.
std::string FindOnPath(const std::string& name);

// Starts argv[0] (a full path) in a new session, with standard input and
// output on /dev/null, not as our child; true when it was executed.
bool StartDetached(const std::vector<std::string>& argv, const std::string& folder);

// Runs argv and waits up to waitMs for it to end: true when it ended with
// status 0 or is still running then.
bool RunAndAwaitStart(const std::vector<std::string>& argv, int waitMs);
