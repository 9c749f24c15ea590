/*
 * Resolves a program name against the PATH directories, starts it with posix_spawn with its
 * standard input, output and error bound to /dev/null, and polls it until it exits or a deadline
 * passes. FindOnPath hands RunTool the full path, which goes straight to posix_spawn, so no shell
 * parses the arguments.
 */
#include "desktop/ToolRunner.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// Passed to posix_spawn so the child inherits this process's environment.
extern char** environ;

namespace {

std::string FindOnPath(const std::string& name)
{
    // A name containing a slash is used as given and only checked for execute permission; PATH is
    // not searched.
    if (name.find('/') != std::string::npos)
        return access(name.c_str(), X_OK) == 0 ? name : std::string();
    const char* path = std::getenv("PATH");
    // An unset or empty PATH falls back to this fixed list.
    std::string dirs = path && *path ? path : "/usr/local/bin:/usr/bin:/bin";
    std::size_t at = 0;
    // The `<=` lets the entry after the last colon be visited: for "a:b", "a" is tried, then "b"
    // with colon set to size(), and then at becomes size()+1 and the loop ends.
    while (at <= dirs.size()) {
        std::size_t colon = dirs.find(':', at);
        if (colon == std::string::npos)
            colon = dirs.size();
        const std::string dir = dirs.substr(at, colon - at);
        // Empty entries, such as those from "::" or a trailing colon, are skipped rather than
        // treated as the current directory.
        if (!dir.empty()) {
            const std::string candidate = dir + "/" + name;
            struct stat st{};
            // The candidate must be a regular file as well as executable, so an executable
            // directory of the same name is passed over.
            if (stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(candidate.c_str(), X_OK) == 0)
                return candidate;
        }
        at = colon + 1;
    }
    return {};
}

}  // namespace

int RunTool(const std::vector<std::string>& argv, int timeoutMs)
{
    if (argv.empty())
        return -1;
    const std::string program = FindOnPath(argv[0]);
    if (program.empty())
        return -1;
    // The pointers stay valid while the caller's strings live, which covers the spawn; posix_spawn
    // wants a null-terminated char* array.
    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, args.data(), environ);
    // The child has already applied the actions, so they can be destroyed straight after the
    // spawn.
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0)
        return -1;

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    int status = 0;
    while (true) {
        const pid_t done = waitpid(pid, &status, WNOHANG);
        // A child ended by a signal is reported as -1, the same as a timeout.
        if (done == pid)
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        // EINTR only retries on the next pass.
        if (done < 0 && errno != EINTR)
            return -1;
        if (std::chrono::steady_clock::now() >= deadline) {
            kill(pid, SIGKILL);
            // The blocking wait reaps the killed child so it does not stay behind as a zombie.
            waitpid(pid, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}
