#pragma once
// Fetching the chosen release file into a private folder and checking that
// the project signed it.
#include "net/HttpClient.h"
#include "update/Checksums.h"
#include "update/ReleaseInfo.h"
#include "update/ReleaseKey.h"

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

// GET over https only with 5 redirects; an error status, a redirect to
// anything but https or a file larger than kMaxSignedFileBytes fails. See
// DownloadWithProgress.
bool DownloadUpdate(const std::string& url, const std::string& path, const DownloadProgress& progress,
                    const std::function<bool()>& keepGoing = {});

// How a downloaded file stands against the release's signatures.
enum class SignatureCheck {
    Verified,
    Refused,        // unsigned, signed by another key, or not the signed file
    Cancelled,
};

// The file behind `url` (an asset of `release`) at `path` is verified with
// the release key `publicKeyPem`: by "<asset>.sig" when the release has one,
// else by the "SHA256SUMS" asset signed by "SHA256SUMS.sig", which must list
// the asset with the file's SHA-256. Signatures and sums are fetched over
// https only, within small size limits.
SignatureCheck CheckReleaseSignature(const ReleaseInfo& release, const std::string& url, const std::string& path,
                                     std::string_view publicKeyPem, const std::function<bool()>& keepGoing = {});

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

// Downloads into a fresh private folder under the temporary folder, checks
// its signature with `publicKeyPem` and, for a package, that it is this
// program at the offered version (see PackageCheck.h). onProgress runs on
// this thread after the counts in `progress` changed. On failure nothing is
// left behind; a file that fails a check gives kUpdateNotVerified.
UpdateDownloadResult DownloadUpdateFile(const ReleaseInfo& release, const DownloadPlan& plan,
                                        UpdateProgress& progress, const std::function<void()>& onProgress,
                                        const std::function<bool()>& keepGoing = {},
                                        std::string_view publicKeyPem = ReleasePublicKeyPem());

// The refusal every failed check gives (translated when shown).
constexpr const char* kUpdateNotVerified = "The update could not be verified. Nothing was installed.";
