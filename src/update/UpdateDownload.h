#pragma once
// Fetching the chosen release file into a private folder and checking it
// against the checksum the release publishes.
#include "net/HttpClient.h"
#include "update/ReleaseInfo.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

// Shared by the progress dialog and the download worker: counts written by
// the worker, `cancelled` by the dialog.
struct UpdateProgress {
    std::atomic<bool> cancelled{false};
    std::atomic<std::uint64_t> total{0};
    std::atomic<std::uint64_t> received{0};
};

enum class UpdateFileKind { Installer, Archive };

struct DownloadPlan {
    std::string url;
    UpdateFileKind kind = UpdateFileKind::Archive;
};

// An installed copy takes the package when there is one; otherwise the
// archive, else the package.
DownloadPlan ChooseDownload(const ReleaseInfo& release, bool installedCopy);

// Monotonic milliseconds then the process id, both in hexadecimal; made
// once per download.
std::string DownloadToken();
// "Corvane-Setup-<token>.deb" or "Corvane-update-<token>.tar.gz".
std::string UpdateFileName(UpdateFileKind kind, const std::string& token);

// What the release says the file's SHA-256 is. `published` with an empty
// sha256 means a checksum was published but could not be read.
struct PublishedChecksum {
    bool published = false;
    std::string sha256;
};
// In order: the asset's own digest field, an asset "<name>.sha256", a sums
// file (SHA256SUMS, checksums.txt, ...) listing the asset by name.
PublishedChecksum FindPublishedChecksum(const ReleaseInfo& release, const std::string& url,
                                        const std::function<bool()>& keepGoing = {});

// The sum a sha256sum listing gives `name`: "<hex>  <name>" or
// "<hex> *<name>", a listed path counting by its last part; empty when the
// listing has no such line.
std::string Sha256FromSumsFile(std::string_view text, const std::string& name);

// Lower-case hex SHA-256 of a file; empty when it cannot be read.
std::string FileSha256(const std::string& path);

// GET with 5 redirects, an error status fails; see DownloadWithProgress.
bool DownloadUpdate(const std::string& url, const std::string& path, const DownloadProgress& progress,
                    const std::function<bool()>& keepGoing = {});

struct DownloadedUpdate {
    UpdateFileKind kind = UpdateFileKind::Archive;
    std::string path;       // the downloaded file
    std::string folder;     // the private folder that holds it
};

struct UpdateDownloadResult {
    bool ok = false;
    bool cancelled = false;
    std::string error;      // translated; empty when ok or cancelled
    DownloadedUpdate file;
};

// Downloads into a fresh private folder under the temporary folder and
// verifies it. onProgress runs on this thread after the counts in `progress`
// changed. On failure nothing is left behind.
UpdateDownloadResult DownloadUpdateFile(const ReleaseInfo& release, const DownloadPlan& plan,
                                        UpdateProgress& progress, const std::function<void()>& onProgress,
                                        const std::function<bool()>& keepGoing = {});
