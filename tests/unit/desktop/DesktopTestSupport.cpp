/*
 * Helpers for the desktop tests: a temporary home with per-user folders, whole-file text reading
 * and writing, and shell commands with captured output. TempXdgHome overwrites HOME,
 * XDG_CONFIG_HOME and XDG_DATA_HOME after recording each one's old value, or that it was unset.
 * Its destructor puts those back and then removes the temporary tree.
 */
#include "DesktopTestSupport.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/wait.h>

TempXdgHome::TempXdgHome()
{
    char pattern[] = "/tmp/corvane-xdg-XXXXXX";
    // mkdtemp replaces the XXXXXX in place, so the pattern must be a writable array. Only config
    // is created here; data is left to the code under test.
    root = mkdtemp(pattern);
    config = root + "/config";
    data = root + "/data";
    std::filesystem::create_directories(config);
    for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME"}) {
        if (const char* v = std::getenv(name))
            saved_.emplace_back(name, v);
        else
            unset_.emplace_back(name);
    }
    setenv("HOME", root.c_str(), 1);
    setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    setenv("XDG_DATA_HOME", data.c_str(), 1);
}

TempXdgHome::~TempXdgHome()
{
    for (const auto& [name, value] : saved_)
        setenv(name.c_str(), value.c_str(), 1);
    for (const std::string& name : unset_)
        unsetenv(name.c_str());
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
}

std::string ReadFileText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void WriteFileText(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

std::string RunCommand(const std::string& command, int* status)
{
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    if (!p) {
        if (status)
            *status = -1;
        return out;
    }
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0)
        out.append(buf, n);
    const int rc = pclose(p);
    if (status)
        *status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    // Only trailing newlines and spaces are trimmed, so single-line output compares as a bare
    // string.
    while (!out.empty() && (out.back() == '\n' || out.back() == ' '))
        out.pop_back();
    return out;
}
