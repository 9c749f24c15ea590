/*
 * Manages the audio cache folder, where every entry is "yt-" plus a cleaned id followed by an
 * audio extension, a ".refresh" variant or a ".v2" marker. CacheId gives the only form of an id
 * used in names, or empty when the id is unusable. Lookups, markers and promotion all go through
 * it. Size, clearing and the size limit share one listing of non-folder "yt-" entries, where a
 * link counts as itself. A refreshed download is promoted by one rename and then marked. The limit
 * removes the oldest-written files first. A leftover folder in the temporary directory is removed
 * when this user owns it.
 */
#include "youtube/YouTubeCache.h"

#include "platform/Paths.h"

#include <algorithm>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace {

// "yt-" files that are not folders; a link counts as the link itself, so a
// link into another folder never costs or removes what it points at.
std::vector<fs::directory_entry> CacheFiles(const std::string& folder)
{
    std::vector<fs::directory_entry> files;
    std::error_code ec;
    // Errors end the listing quietly. A missing folder gives an empty list, and a failing step
    // keeps the entries gathered so far.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        // rfind at position 0 tests for the prefix.
        if (name.rfind("yt-", 0) != 0)
            continue;
        std::error_code typeError;
        // symlink_status does not follow links, so a link to a folder stays in the list while a
        // real folder is skipped.
        const fs::file_status status = it->symlink_status(typeError);
        if (typeError || fs::is_directory(status))
            continue;
        files.push_back(*it);
    }
    return files;
}

}  // namespace

std::string YouTubeCacheDir()
{
    const std::string dir = XdgCacheHome() + "/Corvane";
    // Created on every call, and the path is returned whether or not creation succeeded.
    MakeDirectories(dir);
    return dir;
}

std::uint64_t CacheSize(const std::string& folder)
{
    std::uint64_t total = 0;
    for (const fs::directory_entry& file : CacheFiles(folder)) {
        std::error_code ec;
        // Only regular files add to the size. Links are listed but count as 0.
        if (!fs::is_regular_file(file.symlink_status(ec)))
            continue;
        const std::uintmax_t size = file.file_size(ec);
        if (!ec)
            total += size;
    }
    return total;
}

std::uint64_t CacheSize()
{
    return CacheSize(YouTubeCacheDir());
}

int ClearCache(const std::string& folder)
{
    int removed = 0;
    for (const fs::directory_entry& file : CacheFiles(folder)) {
        std::error_code ec;
        // Links are removed themselves, not their targets. A failed removal is not counted.
        if (fs::remove(file.path(), ec) && !ec)
            ++removed;
    }
    return removed;
}

int ClearCache()
{
    return ClearCache(YouTubeCacheDir());
}

namespace {

constexpr const char* kAudioExtensions[] = {".m4a", ".mp4", ".aac", ".mp3", ".webm", ".opus"};
// Refreshed files are looked for only with these four extensions. .webm and .opus are found only
// as current files.
constexpr const char* kRefreshExtensions[] = {".m4a", ".mp4", ".aac", ".mp3"};

bool IsFile(const std::string& path)
{
    std::error_code ec;
    // A link, even one to a regular file, does not count as a file here.
    return fs::is_regular_file(fs::symlink_status(path, ec));
}

std::string Extension(const std::string& path)
{
    const std::size_t slash = path.find_last_of('/');
    const std::size_t dot = path.find_last_of('.');
    // A dot before the last slash belongs to a folder name, so "a.b/c" has no extension, while
    // "a/c.m4a" gives ".m4a".
    return dot == std::string::npos || (slash != std::string::npos && dot < slash) ? std::string() : path.substr(dot);
}

}  // namespace

std::string CacheId(const std::string& id)
{
    std::string clean;
    for (char c : id) {
        // The seven characters SanitizeArgument removes are dropped here too. Any other character
        // outside letters, digits, '-' and '_' rejects the whole id: "ab&c" gives "abc" and "a.b"
        // gives empty.
        if (c == '"' || c == '%' || c == '&' || c == '<' || c == '>' || c == '^' || c == '|')
            continue;
        const bool safe = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                          c == '_';
        if (!safe)
            return {};
        clean += c;
    }
    // An id over 128 characters after cleaning gives empty, as does empty input. Every caller
    // treats empty as no usable id.
    return clean.size() <= 128 ? clean : std::string();
}

std::string FindCachedFile(const std::string& folder, const std::string& id)
{
    const std::string clean = CacheId(id);
    if (clean.empty())
        return {};
    // When several extensions exist, the first in this order wins.
    for (const char* ext : kAudioExtensions) {
        const std::string path = folder + "/yt-" + clean + ext;
        if (IsFile(path))
            return path;
    }
    return {};
}

std::string FindCachedFile(const std::string& id)
{
    return FindCachedFile(YouTubeCacheDir(), id);
}

std::string MarkerPath(const std::string& folder, const std::string& id)
{
    const std::string clean = CacheId(id);
    return clean.empty() ? std::string() : folder + "/yt-" + clean + ".v2";
}

bool CreateMarker(const std::string& folder, const std::string& id)
{
    const std::string path = MarkerPath(folder, id);
    if (path.empty())
        return false;
    std::error_code ec;
    // An old marker is removed first so that O_EXCL can create it afresh. O_NOFOLLOW refuses a
    // link put in its place.
    fs::remove(path, ec);
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

std::string FindRefreshedFile(const std::string& folder, const std::string& id)
{
    const std::string clean = CacheId(id);
    if (clean.empty())
        return {};
    for (const char* ext : kRefreshExtensions) {
        const std::string path = folder + "/yt-" + clean + ".refresh" + ext;
        if (IsFile(path))
            return path;
    }
    return {};
}

bool PromoteRefreshedFile(const std::string& folder, const std::string& id)
{
    const std::string refreshed = FindRefreshedFile(folder, id);
    if (refreshed.empty())
        return false;
    // The refreshed file's extension is kept, so "yt-ID.refresh.mp3" becomes "yt-ID.mp3".
    const std::string target = folder + "/yt-" + CacheId(id) + Extension(refreshed);
    const std::string current = FindCachedFile(folder, id);
    std::error_code ec;
    // A current file with another extension is removed first, or FindCachedFile could keep finding
    // it ahead of the new one. A file with the same extension is replaced by the rename.
    if (!current.empty() && current != target)
        fs::remove(current, ec);
    // One rename replaces the old file, so a failure leaves it in place.
    if (::rename(refreshed.c_str(), target.c_str()) != 0)
        return false;
    // The marker is recreated after every promotion; if that fails, the result stays true.
    CreateMarker(folder, id);
    return true;
}

int EnforceCacheLimit(const std::string& folder, long long limitMB)
{
    if (limitMB <= 0)
        return 0;
    // For example, 500 MB is 524288000 bytes. Zero or a negative value means no limit.
    const std::uint64_t limit = static_cast<std::uint64_t>(limitMB) * 1048576ull;
    std::uint64_t total = CacheSize(folder);
    // At or under the limit, nothing is removed.
    if (limit >= total)
        return 0;

    struct Entry {
        fs::path path;
        std::uint64_t size;
        fs::file_time_type written;
    };
    std::vector<Entry> entries;
    for (const fs::directory_entry& file : CacheFiles(folder)) {
        std::error_code ec;
        if (!fs::is_regular_file(file.symlink_status(ec)))
            continue;
        const std::uintmax_t size = file.file_size(ec);
        if (ec)
            continue;
        const fs::file_time_type written = file.last_write_time(ec);
        if (ec)
            continue;
        entries.push_back({file.path(), size, written});
    }
    // Oldest write time first. The sort is stable, so files with equal times keep their directory
    // order.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const Entry& a, const Entry& b) { return a.written < b.written; });
    int removed = 0;
    for (const Entry& e : entries) {
        if (total <= limit)
            break;
        std::error_code ec;
        if (fs::remove(e.path, ec) && !ec) {
            // Clamped at 0 so the unsigned total never wraps below zero.
            total = e.size > total ? 0 : total - e.size;
            ++removed;
        }
    }
    return removed;
}

int EnforceCacheLimit(long long limitMB)
{
    return EnforceCacheLimit(YouTubeCacheDir(), limitMB);
}

void CleanLegacyCache(const std::string& legacyFolder)
{
    struct stat st{};
    // lstat does not follow a link of that name. The folder must be a real directory owned by this
    // user.
    if (::lstat(legacyFolder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid())
        return;
    // Only "yt-" entries are removed, so rmdir succeeds only if nothing else is left.
    ClearCache(legacyFolder);
    ::rmdir(legacyFolder.c_str());
}

void CleanLegacyCache()
{
    const char* tmp = std::getenv("TMPDIR");
    // An unset, empty or relative TMPDIR gives /tmp. Trailing slashes are trimmed, so "/var/tmp//"
    // becomes "/var/tmp".
    std::string dir = tmp && *tmp == '/' ? tmp : "/tmp";
    while (dir.size() > 1 && dir.back() == '/')
        dir.pop_back();
    CleanLegacyCache(dir + "/Corvane");
}
