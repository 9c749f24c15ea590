/*
 * Works out program, resource and per-user folders from /proc/self/exe, HOME, the passwd entry,
 * the XDG variables and user-dirs.dirs. ParentDir and the existence checks underpin the other
 * functions. An installed copy (a marker file, a system prefix, or a bin folder beside
 * share/corvane) keeps its data under the config home; a portable copy keeps it beside the
 * executable. RuntimeDir and PrivateFolder make sure a /tmp fallback is a folder owned only by
 * this user.
 */
#include "platform/Paths.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Only absolute values count, so an empty or relative XDG variable falls back.
std::string EnvOr(const char* name, const std::string& fallback)
{
    const char* v = std::getenv(name);
    if (v && *v == '/')
        return v;
    return fallback;
}

std::string StripTrailingSlash(std::string p)
{
    // A lone "/" is kept, so the root does not become empty.
    while (p.size() > 1 && p.back() == '/')
        p.pop_back();
    return p;
}

}  // namespace

std::string ExecutablePath()
{
    char buf[PATH_MAX];
    // readlink does not add a terminator; the returned length bounds the string. On failure the
    // result is empty, and so are ExecutableDir and the folders derived from it.
    const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0)
        return {};
    return std::string(buf, static_cast<size_t>(n));
}

std::string ExecutableDir()
{
    return ParentDir(ExecutablePath());
}

std::string ResourceDir()
{
    const std::string exeDir = ExecutableDir();
    // A build tree or portable copy has docs or lib beside the binary, which is checked first.
    if (IsDirectory(exeDir + "/docs") || IsDirectory(exeDir + "/lib"))
        return exeDir;
    // <prefix>/bin/corvane -> <prefix>/share/corvane
    const std::string shared = ParentDir(exeDir) + "/share/corvane";
    if (IsDirectory(shared))
        return shared;
    return exeDir;
}

bool IsInstalledCopy()
{
    const std::string exeDir = ExecutableDir();
    if (PathExists(exeDir + "/installed.txt"))
        return true;
    // These are prefix matches on the folder text. "/opt/" carries its slash, so any folder below
    // /opt matches.
    for (const char* prefix : {"/usr/bin", "/usr/local/bin", "/opt/"}) {
        if (exeDir.rfind(prefix, 0) == 0)
            return true;
    }
    // Installed under any other prefix (a package unpacked elsewhere,
    // cmake --install --prefix): <prefix>/bin beside <prefix>/share/corvane.
    return FileNamePart(exeDir) == "bin" && IsDirectory(ParentDir(exeDir) + "/share/corvane");
}

std::string HomeDir()
{
    // HOME comes first, then the passwd entry; "/tmp" is used only when both are missing.
    const char* h = std::getenv("HOME");
    if (h && *h)
        return StripTrailingSlash(h);
    if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir)
        return StripTrailingSlash(pw->pw_dir);
    return "/tmp";
}

std::string XdgConfigHome() { return StripTrailingSlash(EnvOr("XDG_CONFIG_HOME", HomeDir() + "/.config")); }
std::string XdgStateHome() { return StripTrailingSlash(EnvOr("XDG_STATE_HOME", HomeDir() + "/.local/state")); }
std::string XdgCacheHome() { return StripTrailingSlash(EnvOr("XDG_CACHE_HOME", HomeDir() + "/.cache")); }

std::string UserDirFromUserDirs(std::string_view text, const std::string& name, const std::string& home,
                                const std::string& fallback)
{
    std::istringstream in{std::string(text)};
    std::string line;
    const std::string key = name + "=";
    // The first line whose value ends up absolute wins. For XDG_MUSIC_DIR="$HOME/Music" with home
    // "/home/u", the quotes are stripped and the result is "/home/u/Music". Relative or empty
    // values are skipped.
    while (std::getline(in, line)) {
        if (line.rfind(key, 0) != 0)
            continue;
        std::string v = line.substr(key.size());
        if (v.size() >= 2 && v.front() == '"' && v.back() == '"')
            v = v.substr(1, v.size() - 2);
        if (v.rfind("$HOME", 0) == 0)
            v = home + v.substr(5);
        if (!v.empty() && v[0] == '/')
            return StripTrailingSlash(v);
    }
    return home + "/" + fallback;
}

std::string MusicDirFromUserDirs(std::string_view text, const std::string& home)
{
    return UserDirFromUserDirs(text, "XDG_MUSIC_DIR", home, "Music");
}

namespace {

// A folder of user-dirs.dirs ("XDG_MUSIC_DIR"...), else ~/<fallback>.
std::string XdgUserDir(const std::string& name, const char* fallback)
{
    std::ifstream in(XdgConfigHome() + "/user-dirs.dirs");
    std::string text;
    // The file is a few lines; more than this is not a user-dirs file.
    text.resize(64 * 1024);
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<size_t>(std::max<std::streamsize>(0, in.gcount())));
    return UserDirFromUserDirs(text, name, HomeDir(), fallback);
}

}  // namespace

std::string XdgMusicDir() { return XdgUserDir("XDG_MUSIC_DIR", "Music"); }
std::string XdgDownloadDir() { return XdgUserDir("XDG_DOWNLOAD_DIR", "Downloads"); }

std::string RuntimeDir()
{
    const char* v = std::getenv("XDG_RUNTIME_DIR");
    if (v && *v == '/' && IsDirectory(v))
        return StripTrailingSlash(v);
    // Made once: a refused folder must not give a new folder on every call.
    static const std::string fallback = PrivateFolder("/tmp/corvane-" + std::to_string(getuid()));
    return fallback;
}

std::string PrivateFolder(const std::string& preferred)
{
    // The mkdir result is ignored; the lstat check below decides whether an existing or new folder
    // is acceptable.
    mkdir(preferred.c_str(), 0700);
    struct stat st {};
    // lstat: a symbolic link is refused, not followed.
    if (lstat(preferred.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == getuid() &&
        (st.st_mode & 077) == 0)
        return preferred;
    // mkdtemp creates a uniquely named folder with mode 0700; an empty string reports failure.
    std::string fresh = preferred + "-XXXXXX";
    return mkdtemp(fresh.data()) ? fresh : std::string();
}

std::string UserDataDir()
{
    // Creation failure is not reported; the path is returned anyway.
    if (IsInstalledCopy()) {
        const std::string dir = XdgConfigHome() + "/Corvane";
        MakeDirectories(dir);
        return dir;
    }
    return ExecutableDir();
}

bool MakeDirectories(const std::string& path)
{
    if (path.empty())
        return false;
    if (IsDirectory(path))
        return true;
    const std::string parent = ParentDir(path);
    // Recursion stops at "/" (its parent is itself) or at a relative first part (no parent).
    // Parents are created before the child folder.
    if (!parent.empty() && parent != path)
        MakeDirectories(parent);
    // EEXIST still needs the IsDirectory check, because a plain file of that name yields false.
    return mkdir(path.c_str(), 0755) == 0 || errno == EEXIST ? IsDirectory(path) : false;
}

bool PathExists(const std::string& path)
{
    struct stat st{};
    return !path.empty() && stat(path.c_str(), &st) == 0;
}

bool IsDirectory(const std::string& path)
{
    struct stat st{};
    return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string FileNamePart(const std::string& path)
{
    // A backslash is also treated as a separator here, unlike ParentDir.
    const auto pos = path.find_last_of("/\\");
    return pos == std::string::npos ? path : path.substr(pos + 1);
}

std::string ParentDir(const std::string& path)
{
    // "/usr/bin" gives "/usr", "/bin" gives "/", and "name" gives "".
    const auto pos = path.find_last_of('/');
    if (pos == std::string::npos)
        return {};
    if (pos == 0)
        return "/";
    return path.substr(0, pos);
}
