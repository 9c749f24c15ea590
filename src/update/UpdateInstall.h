#pragma once
// Handing a downloaded update to whatever puts it in place.
#include "update/UpdateDownload.h"

#include <string>
#include <sys/types.h>
#include <vector>

enum class InstallOutcome {
    Started,        // the program should now close
    FileMissing,
    LaunchFailed,
};

// A package goes to `pkexec apt-get install` through a script that waits
// for `pid` to end (or, without pkexec, to the desktop's package installer
// through xdg-open); an archive goes to update.sh beside `program`.
InstallOutcome ApplyDownloadedUpdate(const DownloadedUpdate& file, const std::string& program, pid_t pid);

// The full path of an executable found on PATH; empty when none.
std::string FindOnPath(const std::string& name);

// Starts argv[0] (a full path) in a new session, with standard input and
// output on /dev/null, not as our child; true when it was executed.
bool StartDetached(const std::vector<std::string>& argv, const std::string& folder);

// Runs argv and waits up to waitMs for it to end: true when it ended with
// status 0 or is still running then.
bool RunAndAwaitStart(const std::vector<std::string>& argv, int waitMs);
