/*
 * Keeps one download queue for the whole process, guarded by one mutex. AddDownload and
 * AddDownloads put jobs on the waiting queue. StartQueuedJobs moves them into the active map, at
 * most kMaxActiveDownloads at a time, and gives each a thread running DownloadToFile on a copy of
 * its transfer. Each WM_DOWNLOAD_DONE result goes to JobFinished, which removes and joins the
 * worker, counts it toward the batch and starts waiting jobs. The cancel flag and byte counters
 * are shared pointers, so the map entry and the worker's copy see the same values, and
 * CancelAllDownloads and DownloadProgressText rely on that.
 */
#include "podcasts/DownloadManager.h"

#include "app/AppMessages.h"
#include "i18n/Translations.h"
#include "net/HttpClient.h"
#include "platform/Paths.h"

#include <algorithm>
#include <cstdio>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

namespace {

struct Job {
    DownloadJob transfer;
    std::string title;
};

// worker stays empty (not joinable) when its thread could not be started.
struct ActiveJob {
    Job job;
    std::thread worker;
};

// Every field is guarded by lock. batchTotal, completed and failed describe the current batch and
// are reset whenever jobs are added. nextId only grows, so ids are not reused while the process
// runs.
struct DownloadManager {
    std::mutex lock;
    std::deque<Job> queue;
    std::map<int, ActiveJob> active;
    int nextId = 1;
    int batchTotal = 0;
    int completed = 0;
    int failed = 0;
};

DownloadManager& Manager()
{
    static DownloadManager manager;
    return manager;
}

// Caller holds the lock.
bool AlreadyTaken(const DownloadManager& m, const std::string& url, const std::string& destination)
{
    // Jobs are matched by URL only. The destination is checked against the disk, not against other
    // jobs.
    for (const Job& j : m.queue) {
        if (j.transfer.url == url)
            return true;
    }
    for (const auto& [id, a] : m.active) {
        if (a.job.transfer.url == url)
            return true;
    }
    return PathExists(destination);
}

// Caller holds the lock.
void Enqueue(DownloadManager& m, const std::string& url, const std::string& destination, const std::string& title)
{
    Job job;
    job.transfer.jobId = m.nextId++;
    job.transfer.url = url;
    job.transfer.destinationPath = destination;
    // Each job gets its own flag and counters, which the worker shares through its copy of the
    // transfer.
    job.transfer.cancel = std::make_shared<std::atomic<bool>>(false);
    job.transfer.counters = std::make_shared<DownloadCounters>();
    job.title = title;
    m.queue.push_back(std::move(job));
}

void StartQueuedJobs()
{
    DownloadManager& m = Manager();
    std::vector<int> notStarted;
    {
        std::lock_guard guard(m.lock);
        // Only free slots are filled. While three jobs run, the rest stay queued until JobFinished
        // frees a slot.
        while (static_cast<int>(m.active.size()) < kMaxActiveDownloads && !m.queue.empty()) {
            Job job = std::move(m.queue.front());
            m.queue.pop_front();
            const int id = job.transfer.jobId;
            ActiveJob& entry = m.active[id];
            entry.job = std::move(job);
            try {
                // The lambda captures a copy of the transfer, so the worker never touches the map
                // entry that JobFinished erases. Only the shared flag and counters are common to
                // both.
                entry.worker = std::thread([transfer = entry.job.transfer] { DownloadToFile(transfer); });
            } catch (const std::system_error&) {
                // The entry stays in active without a thread. The failure message is posted below,
                // after the lock is released, so that JobFinished removes the entry and counts it
                // as failed like any other result.
                notStarted.push_back(id);
            }
        }
    }
    for (const int id : notStarted)
        PostAppMessage(msg::WM_DOWNLOAD_DONE, static_cast<std::uintptr_t>(id),
                       std::make_unique<DownloadDonePayload>(false));
}

// The translated key is the printf format, so a translation must keep the same conversions. Output
// longer than 127 bytes is cut.
std::string Format(const char* key, int a)
{
    char text[128];
    std::snprintf(text, sizeof text, Translate(key), a);
    return text;
}

std::string Format(const char* key, int a, int b)
{
    char text[128];
    std::snprintf(text, sizeof text, Translate(key), a, b);
    return text;
}

}  // namespace

void AddDownload(const std::string& url, const std::string& destinationPath, const std::string& title)
{
    DownloadManager& m = Manager();
    {
        std::lock_guard guard(m.lock);
        if (AlreadyTaken(m, url, destinationPath))
            return;
        Enqueue(m, url, destinationPath, title);
        // A single added job starts a new batch of one, so its result alone decides the summary.
        m.batchTotal = 1;
        m.completed = 0;
        m.failed = 0;
    }
    StartQueuedJobs();
}

int AddDownloads(const std::vector<PlannedDownload>& jobs)
{
    DownloadManager& m = Manager();
    int created = 0;
    {
        std::lock_guard guard(m.lock);
        // Counts are reset before the loop, and skipped jobs do not count toward the batch.
        m.batchTotal = 0;
        m.completed = 0;
        m.failed = 0;
        for (const PlannedDownload& j : jobs) {
            if (AlreadyTaken(m, j.url, j.destinationPath))
                continue;
            Enqueue(m, j.url, j.destinationPath, j.title);
            ++created;
        }
        m.batchTotal = created;
    }
    if (created > 0)
        StartQueuedJobs();
    return created;
}

std::string JobFinished(int jobId, bool success)
{
    DownloadManager& m = Manager();
    std::thread finished;
    bool allDone = false;
    int total = 0, completed = 0, failed = 0;
    {
        std::lock_guard guard(m.lock);
        if (const auto it = m.active.find(jobId); it != m.active.end()) {
            // The thread is moved out so it can be joined after the lock is released, and other
            // callers are not held up while it ends. An id that is not found still counts as a
            // result.
            finished = std::move(it->second.worker);
            m.active.erase(it);
        }
        if (success)
            ++m.completed;
        else
            ++m.failed;
        // The batch is done only when nothing runs and nothing waits.
        allDone = m.active.empty() && m.queue.empty();
        total = m.batchTotal;
        completed = m.completed;
        failed = m.failed;
    }
    // The worker posted its result as its last act; it is ending now.
    if (finished.joinable())
        finished.join();

    std::string summary;
    // Example: a batch of 5 with 4 successes and 1 failure gives "4 complete, 1 failed". A batch
    // of one uses this call's own success.
    if (allDone && total > 0) {
        if (total == 1)
            summary = TranslateUtf8(success ? "Download complete" : "Download failed");
        else if (failed > 0)
            summary = Format("%d complete, %d failed", completed, failed);
        else
            summary = Format("%d downloads complete", completed);
    }
    if (!allDone)
        StartQueuedJobs();
    return summary;
}

void CancelAllDownloads()
{
    DownloadManager& m = Manager();
    std::vector<std::thread> workers;
    {
        std::lock_guard guard(m.lock);
        // Setting the flag through the entry reaches the worker, which holds the same shared flag.
        for (auto& [id, a] : m.active) {
            a.job.transfer.cancel->store(true);
            if (a.worker.joinable())
                workers.push_back(std::move(a.worker));
        }
        // Waiting jobs are dropped so that nothing new starts.
        m.queue.clear();
    }
    // Transfers poll the flag even while the server is silent, so this is short.
    for (std::thread& w : workers)
        w.join();
    // Entries are cleared only after every worker has been joined.
    std::lock_guard guard(m.lock);
    m.active.clear();
}

DownloadCounts CurrentDownloadCounts()
{
    DownloadManager& m = Manager();
    std::lock_guard guard(m.lock);
    return {static_cast<int>(m.active.size()), static_cast<int>(m.queue.size())};
}

std::string DownloadProgressText()
{
    DownloadManager& m = Manager();
    std::lock_guard guard(m.lock);
    if (m.active.empty() && m.queue.empty())
        return TranslateUtf8("No downloads running");
    std::string text = Format("%d downloading, %d waiting", static_cast<int>(m.active.size()),
                              static_cast<int>(m.queue.size()));
    for (const auto& [id, a] : m.active) {
        const DownloadCounters& c = *a.job.transfer.counters;
        const std::uint64_t received = c.received.load();
        const std::uint64_t total = c.total.load();
        char part[96];
        // Example: 512000 of 1024000 bytes gives "50%", and the cap keeps a count past the
        // announced total at 100. With no total, 1572864 bytes reads as "1.5 MB".
        if (total > 0)
            std::snprintf(part, sizeof part, "%d%%", static_cast<int>(std::min<std::uint64_t>(received * 100 / total, 100)));
        else
            std::snprintf(part, sizeof part, Translate("%.1f MB"), static_cast<double>(received) / 1048576.0);
        text += ". " + a.job.title + ": " + part;
    }
    return text;
}
