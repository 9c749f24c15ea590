#pragma once
// The episode download queue: at most three transfers at a time, each on its
// own worker thread, results collected on the UI thread. A transfer that
// fails or is cancelled leaves no file behind (DownloadToFile).
#include "podcasts/DownloadNames.h"

#include <string>
#include <vector>

constexpr int kMaxActiveDownloads = 3;

// One job; ignored when its URL is already queued or running, or a file is
// at its destination. Starts the batch count afresh.
void AddDownload(const std::string& url, const std::string& destinationPath, const std::string& title);

// Several at once, with the same rules per job; the batch counts start
// afresh. Returns how many jobs were taken.
int AddDownloads(const std::vector<PlannedDownload>& jobs);

// On WM_DOWNLOAD_DONE (UI thread): counts the result, starts waiting jobs
// and, when nothing is left to do, returns the batch summary to speak
// (translated); empty otherwise.
std::string JobFinished(int jobId, bool success);

// At exit: cancels running transfers, drops waiting ones and waits for the
// workers to end.
void CancelAllDownloads();

// What is running and waiting, for a listener who asks (translated).
std::string DownloadProgressText();

struct DownloadCounts {
    int active = 0;
    int queued = 0;
};
DownloadCounts CurrentDownloadCounts();
