/*
 * Puts a video's audio on disk and runs this subsystem's background threads. VideoIdOf reduces an
 * id or link to a file-safe id. DownloadToCache reuses a cached file or runs the extractor into
 * the cache folder and marks the new copy, DownloadToFolder names the file after the title in the
 * user's download folder, and StartRefreshIfNeeded downloads a copy beside the cached one on a
 * worker. Workers sit in one process-wide list guarded by a mutex: StartYouTubeWorker adds and
 * reaps them, a running count lets WaitForYouTubeWorkers wait, and StopYouTubeWorkers cancels
 * extractor runs, refuses new workers and joins every thread.
 */
#include "youtube/YouTubeDownloads.h"

#include "platform/Paths.h"
#include "youtube/Extractor.h"
#include "youtube/YouTubeCache.h"
#include "youtube/YouTubeSearch.h"

#include <atomic>
#include <condition_variable>
#include <memory>
#include <list>
#include <mutex>
#include <sys/stat.h>
#include <thread>

namespace {

// Tried in this order after a download to the user's folder; the first regular file found is
// taken.
constexpr const char* kAudioExtensions[] = {".m4a", ".mp4", ".aac", ".mp3", ".webm", ".opus"};

bool IsFile(const std::string& path)
{
    struct stat st{};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// A thread and its finished flag; the flag is shared with the thread so StartYouTubeWorker can
// tell which ones join without blocking.
struct Worker {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> done;
};

struct Workers {
    std::mutex lock;
    std::condition_variable idle;
    std::list<Worker> threads;
    // Workers whose work has not returned yet; WaitForYouTubeWorkers waits on idle until this is
    // zero.
    int running = 0;
    // Set by StopYouTubeWorkers; every later start is dropped.
    bool stopping = false;
};

Workers& TheWorkers()
{
    static Workers* w = new Workers;  // outlives static destruction: workers may end late
    return *w;
}

}  // namespace

std::string VideoIdOf(const std::string& idOrLink)
{
    std::string id = SanitizeArgument(idOrLink);
    ParsedLink link;
    // Only text with '/' or '=' is parsed as a link; anything else is taken as a bare id. Playlist
    // and channel links give no id.
    if (id.find('/') != std::string::npos || id.find('=') != std::string::npos) {
        if (!ParseYouTubeUrl(id, link) || link.isPlaylist || link.isChannel)
            return {};
        id = link.id;
    }
    return CacheId(id);
}

bool DownloadToCache(const std::string& idOrLink, std::string& path)
{
    path.clear();
    const std::string id = VideoIdOf(idOrLink);
    if (id.empty())
        return false;
    const std::string folder = YouTubeCacheDir();
    // An existing cached file is returned without running the extractor or touching its marker.
    path = FindCachedFile(folder, id);
    if (!path.empty())
        return true;
    if (!IsYtdlpAvailable())
        return false;
    // The %(ext)s template lets the extractor choose the extension, and FindCachedFile then looks
    // for whichever one it wrote. The extractor's own result is not used: success means a file
    // appeared.
    RunExtractor(DownloadArguments(ExtractorDownload::Cache, folder + "/yt-" + id + ".%(ext)s", id),
                 kExtractorDownloadMs);
    path = FindCachedFile(folder, id);
    if (path.empty())
        return false;
    // Only a fresh download is marked as carrying chapters; a file found in the cache keeps
    // whatever marker it had.
    CreateMarker(folder, id);
    return true;
}

std::string FileNameFromTitle(const std::string& title)
{
    std::string name;
    // Bytes below 32 and 127 are dropped and the listed path characters become blanks; bytes above
    // 127 pass through, so UTF-8 text survives.
    for (char c : title) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (u < 32 || u == 127)
            continue;
        if (std::string_view("\"*/:<>?\\|").find(c) != std::string_view::npos)
            c = ' ';
        name += c;
    }
    const std::size_t first = name.find_first_not_of(" \t");
    if (first == std::string::npos)
        return "video";
    name = name.substr(first, name.find_last_not_of(" \t") - first + 1);
    if (name.size() > 150) {
        // Cut at a character boundary, not inside a UTF-8 sequence.
        std::size_t cut = 150;
        // Example: for a 160-byte name whose byte 150 is a continuation byte, the cut moves back
        // to that character's lead byte, dropping the whole character; trailing blanks are then
        // trimmed again.
        while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80)
            --cut;
        name.resize(cut);
        const std::size_t last = name.find_last_not_of(" \t");
        name.resize(last == std::string::npos ? 0 : last + 1);
    }
    // "." and ".." are not names of files.
    if (name.empty() || name.find_first_not_of('.') == std::string::npos)
        return "video";
    return name;
}

std::string UserDownloadFolder()
{
    const std::string folder = XdgDownloadDir() + "/Corvane/YouTube";
    MakeDirectories(folder);
    return folder;
}

bool DownloadToFolder(const std::string& idOrLink, const std::string& title, std::string& path)
{
    path.clear();
    if (!IsYtdlpAvailable())
        return false;
    const std::string id = VideoIdOf(idOrLink);
    if (id.empty())
        return false;
    const std::string base = UserDownloadFolder() + "/" + FileNameFromTitle(title);
    RunExtractor(DownloadArguments(ExtractorDownload::UserFolder, base + ".%(ext)s", id), kExtractorDownloadMs);
    // The first audio extension found wins, so a file already there under the same title also
    // counts as success.
    for (const char* ext : kAudioExtensions) {
        if (IsFile(base + ext)) {
            path = base + ext;
            return true;
        }
    }
    return false;
}

bool StartRefreshIfNeeded(const std::string& id)
{
    const std::string clean = CacheId(id);
    if (clean.empty())
        return false;
    const std::string folder = YouTubeCacheDir();
    // Nothing starts when the cached file is already marked or a refreshed copy is waiting to be
    // promoted.
    if (IsFile(MarkerPath(folder, clean)) || !FindRefreshedFile(folder, clean).empty())
        return false;
    // Id and folder are captured by value because the worker outlives this call;
    // PromoteRefreshedFile picks up the result on a later play.
    StartYouTubeWorker([clean, folder] {
        RunExtractor(DownloadArguments(ExtractorDownload::Refresh, folder + "/yt-" + clean + ".refresh.%(ext)s", clean),
                     kExtractorDownloadMs);
    });
    return true;
}

void StartYouTubeWorker(std::function<void()> work)
{
    Workers& w = TheWorkers();
    std::lock_guard lock(w.lock);
    // Once stopping is set, the work is discarded without running.
    if (w.stopping)
        return;
    // Threads that have ended are joined here, so the list stays short.
    for (auto it = w.threads.begin(); it != w.threads.end();) {
        if (it->done->load()) {
            it->thread.join();
            it = w.threads.erase(it);
        } else {
            ++it;
        }
    }
    auto done = std::make_shared<std::atomic<bool>>(false);
    // running rises under the lock before the thread exists, so a wait begun right after this call
    // sees it.
    ++w.running;
    w.threads.push_back({std::thread([work = std::move(work), done] {
                             work();
                             // The thread lowers running and sets done under the same lock and
                             // wakes waiters; it is joined later by the next start or by a wait.
                             Workers& ws = TheWorkers();
                             std::lock_guard finished(ws.lock);
                             --ws.running;
                             *done = true;
                             ws.idle.notify_all();
                         }),
                         done});
}

void StartYouTubeWorker(void (*work)(std::string), std::string argument)
{
    // The string is moved into the task, so the function gets its own copy when it runs.
    StartYouTubeWorker([work, argument = std::move(argument)] { work(argument); });
}

void WaitForYouTubeWorkers()
{
    Workers& w = TheWorkers();
    std::list<Worker> threads;
    {
        std::unique_lock lock(w.lock);
        // Waits for running to reach zero, then takes the whole list out under the lock and joins
        // after releasing it.
        w.idle.wait(lock, [&] { return w.running == 0; });
        threads.swap(w.threads);
    }
    for (Worker& t : threads)
        t.thread.join();
}

void StopYouTubeWorkers()
{
    // Extractor runs are cancelled first so workers blocked in one can return; then new starts are
    // refused and every thread is joined.
    CancelExtractorRuns();
    {
        std::lock_guard lock(TheWorkers().lock);
        TheWorkers().stopping = true;
    }
    WaitForYouTubeWorkers();
}
