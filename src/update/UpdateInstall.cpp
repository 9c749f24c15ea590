/*
 * Puts a verified download in place by starting other processes. ApplyDownloadedUpdate picks the
 * route by file kind: an archive gets a script written beside the program and launched with
 * StartDetached so it outlives the program. A package goes to pkexec apt-get, run and waited for
 * through RunChild, or, without pkexec, to xdg-open through RunAndAwaitStart. FindOnPath supplies
 * full paths because execve and posix_spawn do not search PATH. StartRestartAfterExit reuses
 * StartDetached to relaunch the program after a package install.
 */
#include "update/UpdateInstall.h"

#include "log/Log.h"
#include "platform/ChildProcess.h"
#include "platform/Paths.h"
#include "update/UpdateScript.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// Passed to execve and posix_spawn so children inherit the current environment.
extern char** environ;

namespace {

// Time for the password prompt and the install itself.
constexpr int kPackageManagerMs = 30 * 60 * 1000;

// The pointers borrow argv's strings, so argv must outlive the result unchanged; the trailing
// nullptr ends the list as exec requires.
std::vector<char*> ArgPointers(const std::vector<std::string>& argv)
{
    std::vector<char*> pointers;
    for (const std::string& a : argv)
        pointers.push_back(const_cast<char*>(a.c_str()));
    pointers.push_back(nullptr);
    return pointers;
}

bool IsExecutableFile(const std::string& path)
{
    struct stat st {};
    // A regular file the caller may execute; stat follows symlinks, so a link to a program counts,
    // while directories and missing entries fail.
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

}  // namespace

std::string FindOnPath(const std::string& name)
{
    const char* path = std::getenv("PATH");
    const std::string dirs = path && *path ? path : "/usr/local/bin:/usr/bin:/bin";
    std::size_t start = 0;
    // <= lets the last entry, which ends at dirs.size(), still be read. For '/usr/bin:/bin' the
    // second entry ends at 13, start becomes 14 and the loop stops.
    while (start <= dirs.size()) {
        std::size_t end = dirs.find(':', start);
        if (end == std::string::npos)
            end = dirs.size();
        const std::string dir = dirs.substr(start, end - start);
        start = end + 1;
        if (dir.empty() || dir[0] != '/')
            continue;   // a relative entry would depend on the working folder
        const std::string candidate = dir + "/" + name;
        if (IsExecutableFile(candidate))
            return candidate;
    }
    return {};
}

bool StartDetached(const std::vector<std::string>& argv, const std::string& folder)
{
    // execve needs an argv[0], so an empty list is refused before any fork.
    if (argv.empty())
        return false;
    // Everything the children need is made before fork: after it only
    // async-signal-safe calls run.
    std::vector<char*> args = ArgPointers(argv);
    int report[2];
    // The pipe carries errno from the grandchild; O_CLOEXEC closes its write end on a successful
    // execve, so the parent then reads end-of-file.
    if (::pipe2(report, O_CLOEXEC) != 0)
        return false;
    // Double fork: the child only starts a new session and forks again, and its exit status tells
    // whether that second fork worked.
    const pid_t child = ::fork();
    if (child < 0) {
        ::close(report[0]);
        ::close(report[1]);
        return false;
    }
    if (child == 0) {
        ::close(report[0]);
        ::setsid();
        // The grandchild is adopted by init, so nobody has to wait for it.
        const pid_t grandchild = ::fork();
        if (grandchild != 0)
            ::_exit(grandchild < 0 ? 1 : 0);
        struct sigaction dflt {};
        dflt.sa_handler = SIG_DFL;
        // Ignored signals and the blocked mask survive exec, so both are reset to defaults for the
        // started program.
        for (int sig : {SIGPIPE, SIGCHLD, SIGINT, SIGTERM, SIGHUP})
            ::sigaction(sig, &dflt, nullptr);
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        const int null = ::open("/dev/null", O_RDWR);
        if (null >= 0) {
            ::dup2(null, 0);
            ::dup2(null, 1);
            ::dup2(null, 2);
        }
        int error = 0;
        // A failed chdir skips exec and reports its errno just as a failed exec does.
        if (!folder.empty() && ::chdir(folder.c_str()) != 0)
            error = errno;
        if (error == 0) {
            ::execve(args[0], args.data(), environ);
            error = errno;
        }
        (void)!::write(report[1], &error, sizeof error);
        ::_exit(127);
    }
    ::close(report[1]);
    int status = 0;
    // Reaps the middle child, retrying when a signal interrupts the wait.
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    int error = 0;
    ssize_t n;
    // Blocks until the grandchild execs or exits, since only then is the last write end closed: n
    // == 0 means exec succeeded, a full read carries the errno.
    while ((n = ::read(report[0], &error, sizeof error)) < 0 && errno == EINTR) {
    }
    ::close(report[0]);
    // Nothing to read means exec succeeded and closed the pipe.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 && n == 0;
}

bool RunAndAwaitStart(const std::vector<std::string>& argv, int waitMs)
{
    if (argv.empty())
        return false;
    std::vector<char*> args = ArgPointers(argv);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Standard streams go to /dev/null and the program gets its own session; unlike StartDetached
    // it stays our child, so it is polled below.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
    pid_t pid = 0;
    // posix_spawn returns an error number rather than setting errno; only zero goes on to the
    // wait.
    const int spawned = posix_spawn(&pid, args[0], &actions, &attributes, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (spawned != 0)
        return false;
    // Polls every 50 ms until the deadline: with waitMs 10000 that is at most about 200 checks.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    for (;;) {
        int status = 0;
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid)
            return WIFEXITED(status) && WEXITSTATUS(status) == 0;
        // EINTR retries; any other waitpid error counts as failure.
        if (done < 0 && errno != EINTR)
            return false;
        if (std::chrono::steady_clock::now() >= end)
            return true;   // still busy opening it: the installer is on its way
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

bool StartRestartAfterExit(const std::string& program, pid_t pid)
{
    // The trailing 'corvane-restart' becomes $0 of the sh -c script, and the shell starts in the
    // program's folder.
    return StartDetached({"/bin/sh", "-c", RestartScript(pid, program), "corvane-restart"}, ParentDir(program));
}

InstallResult ApplyDownloadedUpdate(const DownloadedUpdate& file, const std::string& program, pid_t pid,
                                    const std::atomic<bool>* cancel)
{
    InstallResult result;
    result.kind = file.kind;
    // A missing file is reported before any route is chosen, so no script is written for it.
    if (file.path.empty() || !PathExists(file.path)) {
        result.outcome = InstallOutcome::FileMissing;
        return result;
    }

    if (file.kind == UpdateFileKind::Archive) {
        const std::string programDir = ParentDir(program);
        const std::string script = programDir + "/update.sh";
        // The script receives the download folder and removes it itself after unpacking, since the
        // archive is read only after this program ends.
        const PortableScript s{pid, file.path, file.folder, programDir, program};
        // The script is launched only when it was fully written; either failure gives
        // LaunchFailed.
        result.outcome = WriteScriptFile(script, PortableUpdateScript(s)) && StartDetached({"/bin/sh", script}, programDir)
                             ? InstallOutcome::Started
                             : InstallOutcome::LaunchFailed;
        return result;
    }

    if (const std::string pkexec = FindOnPath("pkexec"); !pkexec.empty()) {
        ChildRunLimits limits;
        limits.totalMs = kPackageManagerMs;
        limits.maxOutputBytes = 1u << 20;
        // Passing the worker's stop flag lets a shutdown end the wait.
        limits.cancel = cancel;
        // --no-remove: a package that would take others away is refused.
        const ChildRunResult run =
            RunChild({pkexec, "apt-get", "install", "-y", "--no-remove", file.path}, limits);
        std::error_code ec;
        // The download folder is removed whatever the run's result, including when it never
        // started.
        std::filesystem::remove_all(file.folder, ec);
        if (!run.started) {
            result.outcome = InstallOutcome::LaunchFailed;
            return result;
        }
        LogFormat("UPDATE", "pkexec apt-get install ended with status %d", run.exitStatus);
        // Any nonzero status, including -1 for a killed run, is kept in result.status.
        if (run.exitStatus != 0) {
            result.outcome = InstallOutcome::PackageFailed;
            result.status = run.exitStatus;
            return result;
        }
        result.outcome = InstallOutcome::Installed;
        return result;
    }
    // No way to ask for the password here: the desktop's package installer
    // takes the file and asks itself.
    const std::string opener = FindOnPath("xdg-open");
    // A 10000 ms window catches an opener that fails at once; still running after it counts as
    // started.
    result.outcome = !opener.empty() && RunAndAwaitStart({opener, file.path}, 10000) ? InstallOutcome::Started
                                                                                    : InstallOutcome::LaunchFailed;
    return result;
}
