#include "youtube/YouTubeCache.h"

#include "platform/Paths.h"

#include <filesystem>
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
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.rfind("yt-", 0) != 0)
            continue;
        std::error_code typeError;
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
    MakeDirectories(dir);
    return dir;
}

std::uint64_t CacheSize(const std::string& folder)
{
    std::uint64_t total = 0;
    for (const fs::directory_entry& file : CacheFiles(folder)) {
        std::error_code ec;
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
        if (fs::remove(file.path(), ec) && !ec)
            ++removed;
    }
    return removed;
}

int ClearCache()
{
    return ClearCache(YouTubeCacheDir());
}
