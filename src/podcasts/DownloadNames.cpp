/*
 * Turns episode titles and enclosure URLs into download jobs. SafeFileName makes a title into one
 * file name, ExtensionFromUrl picks the extension, and DownloadFolder creates the target folder.
 * PlanDownloads joins these, skips episodes with no audio URL or whose file already exists, and
 * numbers names that repeat within the plan.
 */
#include "podcasts/DownloadNames.h"

#include "platform/Paths.h"

#include <algorithm>
#include <cctype>
#include <set>
#include <strings.h>

namespace {

// Well below NAME_MAX (255 bytes), leaving room for " (n)" and an extension.
constexpr std::size_t kMaxBaseBytes = 200;

bool IsDeviceName(std::string_view name)
{
    // Only the part before the first dot counts, so "con.txt" is a device name too.
    const std::string_view stem = name.substr(0, name.find('.'));
    for (const char* device : {"CON", "PRN", "AUX", "NUL"}) {
        if (stem.size() == 3 && strncasecmp(stem.data(), device, 3) == 0)
            return true;
    }
    // This matches COM1 to COM9 and LPT1 to LPT9. COM0 and COM10 are left alone.
    if (stem.size() == 4 && (strncasecmp(stem.data(), "COM", 3) == 0 || strncasecmp(stem.data(), "LPT", 3) == 0))
        return stem[3] >= '1' && stem[3] <= '9';
    return false;
}

void TrimTrailing(std::string& name)
{
    while (!name.empty() && (name.back() == ' ' || name.back() == '.'))
        name.pop_back();
}

}  // namespace

std::string SafeFileName(std::string_view text)
{
    std::string name;
    name.reserve(text.size());
    for (const char c : text) {
        const auto u = static_cast<unsigned char>(c);
        const bool refused = std::string_view("/|\"*:<>?\\").find(c) != std::string_view::npos;
        name.push_back(refused || u < 0x20 || u == 0x7F ? '_' : c);
    }
    TrimTrailing(name);
    if (name.size() > kMaxBaseBytes) {
        std::size_t cut = kMaxBaseBytes;
        // Steps back over UTF-8 continuation bytes so the cut falls on a character's first byte,
        // and that whole character is dropped.
        while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80)
            --cut;
        name.resize(cut);
        // Trimmed again because the cut may leave a blank or full stop at the end.
        TrimTrailing(name);
    }
    // Checked last so that the test sees the final name: "NUL" becomes "_NUL".
    if (IsDeviceName(name))
        name.insert(0, "_");
    return name;
}

std::string ExtensionFromUrl(std::string_view url)
{
    url = url.substr(0, url.find('?'));
    url = url.substr(0, url.find('#'));
    const std::size_t dot = url.rfind('.');
    const std::size_t slash = url.rfind('/');
    // A dot before the last slash belongs to a folder or host name, not to the file.
    if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash))
        return ".mp3";
    const std::string_view ext = url.substr(dot);
    // A dot plus one to ten letters or digits. "/ep.m4a?t=1" gives ".m4a", while "/ep.mp3-hq"
    // falls back to ".mp3".
    const bool plain = ext.size() >= 2 && ext.size() <= 11 &&
                       std::all_of(ext.begin() + 1, ext.end(), [](char c) { return std::isalnum(static_cast<unsigned char>(c)); });
    return plain ? std::string(ext) : ".mp3";
}

std::string DownloadFolder(const std::string& downloadsPath, bool organizeByFeed, const std::string* podcastName)
{
    if (downloadsPath.empty())
        return {};
    std::string folder = downloadsPath;
    if (folder.back() != '/')
        folder += '/';
    if (organizeByFeed && podcastName) {
        const std::string sub = SafeFileName(*podcastName);
        // When the podcast name leaves nothing safe, the downloads folder itself is used.
        if (!sub.empty())
            folder += sub + "/";
    }
    MakeDirectories(folder);
    return folder;
}

EpisodeDownloadPlan PlanDownloads(const std::vector<const Episode*>& episodes, const std::string& folder)
{
    EpisodeDownloadPlan plan;
    std::set<std::string> used;
    for (const Episode* e : episodes) {
        if (e->enclosureUrl.empty()) {
            ++plan.skipped;
            continue;
        }
        std::string base = SafeFileName(e->title);
        if (base.empty())
            base = "episode";
        const std::string ext = ExtensionFromUrl(e->enclosureUrl);
        std::string name = base + ext;
        // Only the unnumbered name is checked on disk, and an existing file skips the episode.
        if (PathExists(folder + name)) {
            ++plan.skipped;
            continue;
        }
        // Example: three episodes titled "News" give "News.mp3", "News (2).mp3" and "News
        // (3).mp3".
        for (int n = 2; used.count(name); ++n)
            name = base + " (" + std::to_string(n) + ")" + ext;
        used.insert(name);
        plan.jobs.push_back({e->enclosureUrl, folder + name, e->title});
    }
    return plan;
}
