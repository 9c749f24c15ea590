/*
 * Builds the text of the shell scripts that finish an update after the program closes, and writes
 * a script file to disk. Both scripts begin with assignments made by Assign, which quotes each
 * value with ShellQuote, then share kWaitForExit and kRestart so waiting and relaunch behave
 * alike. WriteScriptFile writes a '.new' sibling and renames it over the target, so the launcher
 * never sees a half-written script.
 */
#include "update/UpdateScript.h"

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace {

// Waits up to a minute for the program to close; leaves everything as it
// is when it does not.
constexpr const char* kWaitForExit =
    "waited=0\n"
    "while kill -0 \"$pid\" 2>/dev/null; do\n"
    "    if [ \"$waited\" -ge 600 ]; then\n"
    "        echo \"Corvane did not close; the update was not applied.\" >&2\n"
    "        exit 1\n"
    "    fi\n"
    "    sleep 0.1\n"
    "    waited=$((waited + 1))\n"
    "done\n";

// Runs the program from its own folder in a background subshell with all streams on /dev/null, so
// the script can end without waiting for it.
constexpr const char* kRestart =
    "(cd -- \"$program_dir\" && exec \"$program\") </dev/null >/dev/null 2>&1 &\n";

std::string Assign(const char* name, const std::string& value)
{
    // Each value becomes one quoted word, so a path with blanks is assigned whole.
    return std::string(name) + "=" + ShellQuote(value) + "\n";
}

std::string ParentOf(const std::string& path)
{
    const auto slash = path.rfind('/');
    // '/opt/app/corvane' gives '/opt/app', '/corvane' gives '/', and a bare 'corvane' gives '.'.
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

std::string ShellQuote(const std::string& text)
{
    std::string quoted = "'";
    for (char c : text) {
        // Inside single quotes only the quote itself is special, so it closes the quote, adds an
        // escaped quote and reopens: it's becomes 'it'\''s'.
        if (c == '\'')
            quoted += "'\\''";
        else
            quoted += c;
    }
    return quoted + "'";
}

std::string PortableUpdateScript(const PortableScript& s)
{
    std::string text = "#!/bin/sh\n# Puts a downloaded Corvane update in place once Corvane has closed.\n";
    // The pid is a plain number and needs no quoting.
    text += "pid=" + std::to_string(s.pid) + "\n";
    text += Assign("archive", s.archive);
    text += Assign("download_dir", s.downloadFolder);
    text += Assign("program_dir", s.programDir);
    // The script deletes this folder before and after use, and the kept list stops a copy of it in
    // the archive from being copied in.
    text += Assign("unpack_dir", s.programDir + "/update_temp");
    text += Assign("program", s.program);
    text += "echo \"Updating Corvane...\"\n";
    text += kWaitForExit;
    text +=
        "rm -rf -- \"$unpack_dir\"\n"
        "if mkdir -- \"$unpack_dir\" && tar -xzf \"$archive\" -C \"$unpack_dir\"; then\n"
        "    source_dir=$unpack_dir\n"
        "    count=0\n"
        "    for entry in \"$unpack_dir\"/* \"$unpack_dir\"/.[!.]* \"$unpack_dir\"/..?*; do\n"
        "        if [ -e \"$entry\" ] || [ -L \"$entry\" ]; then\n"
        "            count=$((count + 1))\n"
        "            only=$entry\n"
        "        fi\n"
        "    done\n"
        "    if [ \"$count\" -eq 1 ] && [ -d \"$only\" ] && [ ! -L \"$only\" ]; then\n"
        "        source_dir=$only\n"
        "    fi\n"
        "    # The user's settings, database and copy marker are never replaced.\n"
        "    for kept in Corvane.ini Corvane.db Corvane.db-wal Corvane.db-shm Corvane.db-journal \\\n"
        "                installed.txt layout_audit.txt update.sh update_temp; do\n"
        "        rm -rf -- \"$source_dir/$kept\"\n"
        "    done\n"
        "    cp -R --remove-destination -- \"$source_dir\"/. \"$program_dir\"/\n"
        "fi\n"
        "rm -rf -- \"$unpack_dir\" \"$download_dir\"\n";
    // The relaunch follows the if block, so it runs even when unpacking failed; only a wait that
    // gave up skips it.
    text += kRestart;
    // $0 is the script's own path, so the script removes itself last.
    text += "rm -f -- \"$0\"\n";
    return text;
}

std::string RestartScript(pid_t pid, const std::string& program)
{
    // No shebang: the text is run with sh -c.
    std::string text = "pid=" + std::to_string(pid) + "\n";
    text += Assign("program_dir", ParentOf(program));
    text += Assign("program", program);
    text += kWaitForExit;
    text += kRestart;
    return text;
}

bool WriteScriptFile(const std::string& path, const std::string& text)
{
    const std::string temp = path + ".new";
    ::unlink(temp.c_str());
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0700);
    if (fd < 0)
        return false;
    std::size_t done = 0;
    bool ok = true;
    // Loops because write may take fewer bytes than asked; a result of 0 or -1 ends in failure.
    while (ok && done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        ok = n > 0;
        done += ok ? static_cast<std::size_t>(n) : 0;
    }
    ok = ok && ::fsync(fd) == 0;
    // close runs even after a failed write, so the descriptor is always released.
    ok = (::close(fd) == 0) && ok;
    // rename replaces path in one step, so readers see either the old script or the complete new
    // one.
    if (ok && std::rename(temp.c_str(), path.c_str()) == 0)
        return true;
    ::unlink(temp.c_str());
    return false;
}
