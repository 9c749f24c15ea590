/*
 * Runs a program directly with posix_spawn, with stdin on /dev/null and stdout and stderr sharing
 * one pipe. The parent reads the pipe in 200 ms poll slices until end of file, the deadline, the
 * output cap or a cancel. It then either kills the child's whole process group or waits a bounded
 * time for it to exit. Every path ends with a reap attempt, so no child is left unwaited by this
 * call.
 */
#include "platform/ChildProcess.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// Passed to posix_spawn, so the child sees this process's current environment.
extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// Clamped to 0..1e9 so the int cast cannot overflow, and a passed deadline reads as 0.
int MillisecondsLeft(Clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return static_cast<int>(std::clamp<long long>(left, 0, 1000000000));
}

// The child leads its own process group, so a script's children die with it.
void KillGroup(pid_t pid)
{
    // The negative pid signals the group, which exists because the spawn sets pgroup 0; the child
    // is also signalled by its own pid.
    kill(-pid, SIGKILL);
    kill(pid, SIGKILL);
}

// Waits for the child until the deadline; true when it was reaped.
bool ReapBefore(pid_t pid, Clock::time_point deadline, int& status)
{
    for (;;) {
        const pid_t r = waitpid(pid, &status, WNOHANG);
        if (r == pid)
            return true;
        // An error other than EINTR, such as ECHILD, counts as reaped so that the caller does not
        // spin until the deadline; `status` is left unchanged.
        if (r < 0 && errno != EINTR)
            return true;  // not ours any more
        if (Clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

}  // namespace

ChildRunResult RunChild(const std::vector<std::string>& argv, const ChildRunLimits& limits)
{
    ChildRunResult result;
    if (argv.empty() || argv[0].empty())
        return result;

    int fds[2];
    // O_CLOEXEC keeps both ends out of any other program this process starts. The dup2 onto fds 1
    // and 2 gives the child copies without that flag.
    if (pipe2(fds, O_CLOEXEC) != 0)
        return result;

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 2);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults;
    // Signals that the parent may ignore or block are reset to default and unmasked, so the child
    // can be stopped by SIGPIPE or SIGTERM as usual.
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigaddset(&defaults, SIGINT);
    sigaddset(&defaults, SIGTERM);
    sigaddset(&defaults, SIGCHLD);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setsigmask(&attributes, &none);
    // Group 0 makes the child lead a new group whose id equals its pid, which KillGroup relies on.
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);

    pid_t pid = -1;
    // posix_spawn rather than posix_spawnp: argv[0] is used as a path and PATH is not searched.
    const int spawned = posix_spawn(&pid, argv[0].c_str(), &actions, &attributes, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    // The parent's write end must be closed, or read would never see end of file after the child
    // and its descendants exit.
    close(fds[1]);
    if (spawned != 0) {
        close(fds[0]);
        return result;
    }
    result.started = true;

    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(limits.totalMs);
    // At least one byte, so that a chunkBytes of 0 cannot make read return 0 and be mistaken for
    // end of file.
    std::vector<char> buffer(std::max<std::size_t>(1, limits.chunkBytes));
    bool stop = false;
    while (!stop) {
        if (limits.cancel && limits.cancel->load()) {
            result.cancelled = true;
            break;
        }
        pollfd p{fds[0], POLLIN, 0};
        const int left = MillisecondsLeft(deadline);
        if (left == 0) {
            result.timedOut = true;
            break;
        }
        // Short slices, so that a cancel is noticed while the program is quiet.
        const int ready = poll(&p, 1, std::min(left, 200));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready < 0)
            break;
        if (ready == 0)
            continue;
        const ssize_t n = read(fds[0], buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR)
            continue;
        // n == 0 is end of file (every writer closed); a read error also ends reading, and the
        // exit wait follows.
        if (n <= 0)
            break;
        // A stray zero byte is dropped; the text around it is kept.
        std::string chunk;
        chunk.reserve(static_cast<std::size_t>(n));
        for (ssize_t i = 0; i < n; ++i) {
            if (buffer[static_cast<std::size_t>(i)] != 0)
                chunk += buffer[static_cast<std::size_t>(i)];
        }
        // The cap counts bytes after zero bytes are removed. With maxOutputBytes 10, 8 bytes kept
        // and a 5-byte chunk, only 2 are appended and the child is killed.
        if (result.output.size() + chunk.size() > limits.maxOutputBytes) {
            result.output.append(chunk, 0, limits.maxOutputBytes - result.output.size());
            result.truncated = true;
            stop = true;
        } else {
            result.output += chunk;
        }
    }
    close(fds[0]);

    int status = 0;
    // Killed runs keep exitStatus -1; the reap is bounded at 5 s so that a stuck child cannot hang
    // the caller.
    if (result.timedOut || result.truncated || result.cancelled) {
        KillGroup(pid);
        ReapBefore(pid, Clock::now() + std::chrono::seconds(5), status);
        return result;
    }
    // The overall deadline still wins: with totalMs 60000 and 59000 ms already spent, the wait is
    // 1000 ms even though exitWaitMs is 30000.
    const Clock::time_point exitDeadline =
        std::min(deadline, Clock::now() + std::chrono::milliseconds(limits.exitWaitMs));
    if (!ReapBefore(pid, exitDeadline, status)) {
        result.timedOut = true;
        KillGroup(pid);
        ReapBefore(pid, Clock::now() + std::chrono::seconds(5), status);
        return result;
    }
    // A child ended by a signal leaves exitStatus at -1.
    if (WIFEXITED(status))
        result.exitStatus = WEXITSTATUS(status);
    return result;
}
