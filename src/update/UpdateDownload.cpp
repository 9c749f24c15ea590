/*
 * Downloads a release file into a freshly made private folder and accepts it only once its
 * signature checks out and, for a package, its control data matches the offered version.
 * DownloadUpdateFile drives the path: it makes the folder with mkdtemp, names the file from a
 * token, and streams it through DownloadUpdate while storing counts in the shared UpdateProgress.
 * It then calls CheckReleaseSignature, which fetches either a per-asset signature or a signed
 * SHA256SUMS listing through FetchSmallAsset. Every step polls the same goOn test, so a stop
 * anywhere ends with the folder removed and the result marked cancelled rather than failed.
 */
#include "update/UpdateDownload.h"

#include "i18n/Translations.h"
#include "net/HttpTransfer.h"
#include "update/Checksums.h"
#include "update/PackageCheck.h"
#include "update/ReleaseSignature.h"
#include "update/UpdateInstall.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string_view>
#include <vector>
#include <unistd.h>

namespace {

// The sums listing may name many assets, so it gets a far larger cap than a signature: 1u << 20 is
// 1,048,576 bytes.
constexpr std::size_t kMaxChecksumFileBytes = 1u << 20;
// A signature is 64 bytes; a little room for a server that adds a line end
// is still refused by its length later.
constexpr std::size_t kMaxSignatureFileBytes = 4096;
constexpr const char* kSumsName = "SHA256SUMS";

// A small asset (a signature, a sums listing) over https only; false for
// an error status, a broken transfer or more than maxBytes.
bool FetchSmallAsset(const std::string& url, std::size_t maxBytes, std::string& bytes,
                     const std::function<bool()>& keepGoing)
{
    // Cleared first so a reused buffer never mixes old bytes into the limit count or the result.
    bytes.clear();
    TransferRequest request;
    request.url = url;
    request.httpsOnly = true;
    request.keepGoing = keepGoing;
    // Returning false from the sink stops the transfer; the size check runs before appending, so
    // bytes never grows past maxBytes. With maxBytes 4096, a 4000-byte buffer refuses a 200-byte
    // chunk.
    request.sink = [&](const ResponseHead& head, const char* data, std::size_t size) {
        if (head.status >= 400 || bytes.size() + size > maxBytes)
            return false;
        bytes.append(data, size);
        return true;
    };
    const TransferResult result = PerformGet(request);
    // An empty body counts as failure, so a success status with nothing in it never reaches a
    // signature check.
    return result.curlCode == 0 && result.head.status < 400 && !bytes.empty();
}

// Returns a pointer into release.assets, valid only while release lives and its list is unchanged;
// the first match wins.
const ReleaseAsset* FindAsset(const ReleaseInfo& release, const std::function<bool(const ReleaseAsset&)>& match)
{
    for (const ReleaseAsset& asset : release.assets)
        if (match(asset))
            return &asset;
    return nullptr;
}

std::string TemporaryFolder()
{
    const char* tmp = std::getenv("TMPDIR");
    // Only an absolute TMPDIR is used; an unset, empty or relative one falls back to /tmp.
    std::string folder = tmp && *tmp == '/' ? tmp : "/tmp";
    // Trailing slashes are trimmed so the appended name gets exactly one separator; a lone '/'
    // stays. '/var/tmp//' becomes '/var/tmp'.
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    return folder;
}

void RemoveFolder(const std::string& folder)
{
    std::error_code ec;
    // Errors go into ec and are ignored, so this never throws; folder is still empty when mkdtemp
    // failed.
    std::filesystem::remove_all(folder, ec);
}

}  // namespace

// Only an installed copy prefers the package; otherwise the archive is taken, and only without one
// does the installer URL come back, which may itself be empty.
DownloadPlan ChooseDownload(const ReleaseInfo& release, bool installedCopy)
{
    if (installedCopy && !release.installerUrl.empty())
        return {release.installerUrl, UpdateFileKind::Installer};
    if (!release.zipUrl.empty())
        return {release.zipUrl, UpdateFileKind::Archive};
    return {release.installerUrl, UpdateFileKind::Installer};
}

std::string DownloadToken()
{
    char token[64];
    // Milliseconds since the steady clock's epoch in hex, then the pid in hex, with no separator:
    // 1000 ms and pid 255 give '3e8ff'.
    std::snprintf(token, sizeof token, "%llx%x", static_cast<unsigned long long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                      std::chrono::steady_clock::now().time_since_epoch()).count()),
                  static_cast<unsigned>(getpid()));
    return token;
}

std::string UpdateFileName(UpdateFileKind kind, const std::string& token)
{
    return kind == UpdateFileKind::Installer ? "Corvane-Setup-" + token + ".deb"
                                             : "Corvane-update-" + token + ".tar.gz";
}

SignatureCheck CheckReleaseSignature(const ReleaseInfo& release, const std::string& url, const std::string& path,
                                     std::string_view publicKeyPem, const std::function<bool()>& keepGoing)
{
    // A missing keepGoing never counts as stopped.
    const auto stopped = [&] { return keepGoing && !keepGoing(); };
    // The asset is found by its exact download URL; its name then drives both signature lookups,
    // so an unknown URL or an unnamed asset is refused before anything is fetched.
    const ReleaseAsset* target = FindAsset(release, [&](const ReleaseAsset& a) { return a.url == url; });
    if (!target || target->name.empty())
        return SignatureCheck::Refused;

    std::string signature;
    const std::string signatureName = target->name + ".sig";
    // A per-asset signature, when present, decides alone: the sums route is not tried even when
    // this one fails.
    if (const ReleaseAsset* own = FindAsset(release, [&](const ReleaseAsset& a) { return a.name == signatureName; })) {
        const bool fetched = FetchSmallAsset(own->url, kMaxSignatureFileBytes, signature, keepGoing);
        // Cancellation is tested before the fetch is judged, so a transfer cut short by a stop
        // gives Cancelled rather than Refused.
        if (stopped())
            return SignatureCheck::Cancelled;
        return fetched && VerifyFileSignature(path, signature, publicKeyPem) ? SignatureCheck::Verified
                                                                            : SignatureCheck::Refused;
    }

    const ReleaseAsset* sums = FindAsset(release, [](const ReleaseAsset& a) { return a.name == kSumsName; });
    const ReleaseAsset* sumsSignature = FindAsset(
        release, [](const ReleaseAsset& a) { return a.name == std::string(kSumsName) + ".sig"; });
    if (!sums || !sumsSignature)
        return SignatureCheck::Refused;   // nothing signed: not ours to install
    std::string listing;
    // The signature is fetched only when the listing arrived, because && short-circuits.
    const bool fetched = FetchSmallAsset(sums->url, kMaxChecksumFileBytes, listing, keepGoing) &&
                         FetchSmallAsset(sumsSignature->url, kMaxSignatureFileBytes, signature, keepGoing);
    if (stopped())
        return SignatureCheck::Cancelled;
    // The listing's own signature is checked before any line of it is used as a hash.
    if (!fetched || !VerifySignature(listing, signature, publicKeyPem))
        return SignatureCheck::Refused;
    const std::string expected = Sha256FromSumsFile(listing, target->name);
    // An empty expected hash is refused outright, before any comparison with the file.
    return !expected.empty() && FileSha256(path) == expected ? SignatureCheck::Verified : SignatureCheck::Refused;
}

bool DownloadUpdate(const std::string& url, const std::string& path, const DownloadProgress& progress,
                    const std::function<bool()>& keepGoing)
{
    // Wraps the caller's progress so every report also enforces the size cap; returning false
    // aborts the transfer.
    const auto bounded = [&](std::uint64_t received, std::uint64_t total) {
        // Larger than anything the verifier reads: not a release file.
        if (received > kMaxSignedFileBytes || total > kMaxSignedFileBytes)
            return false;
        return !progress || progress(received, total);
    };
    return DownloadWithProgress(url, path, bounded, 5, keepGoing, Transport::HttpsOnly);
}

UpdateDownloadResult DownloadUpdateFile(const ReleaseInfo& release, const DownloadPlan& plan,
                                        UpdateProgress& progress, const std::function<void()>& onProgress,
                                        const std::function<bool()>& keepGoing, std::string_view publicKeyPem)
{
    UpdateDownloadResult result;
    // One stop test for the transfer, the signature fetches and the package read: the dialog's
    // flag or the worker-wide keepGoing ends the work.
    const auto goOn = [&] { return !progress.cancelled.load() && (!keepGoing || keepGoing()); };
    // Every failure path goes through here: a stop marks the result cancelled and leaves error
    // empty, and the folder is removed and file cleared so a failed result never points at a file.
    const auto finish = [&](const char* error) {
        result.cancelled = !goOn();
        if (!result.cancelled)
            result.error = Translate(error);
        RemoveFolder(result.file.folder);
        result.file = {};
        return result;
    };

    // A folder only we can enter: nobody can swap the file between the
    // check and the install.
    std::string pattern = TemporaryFolder() + "/corvane-update-XXXXXX";
    // mkdtemp fills in the XXXXXX in place, which is why pattern is then used as the folder name.
    if (!mkdtemp(pattern.data()))
        return finish("Failed to download update.");
    result.file.folder = pattern;
    result.file.kind = plan.kind;
    result.file.path = pattern + "/" + UpdateFileName(plan.kind, DownloadToken());

    const bool fetched = DownloadUpdate(
        plan.url, result.file.path,
        [&](std::uint64_t received, std::uint64_t total) {
            progress.received.store(received);
            progress.total.store(total);
            if (onProgress)
                onProgress();
            return goOn();
        },
        goOn);
    // goOn is tested again because the transfer may complete just as a stop arrives.
    if (!fetched || !goOn())
        return finish("Failed to download update.");

    switch (CheckReleaseSignature(release, plan.url, result.file.path, publicKeyPem, goOn)) {
    case SignatureCheck::Verified:
        break;
    case SignatureCheck::Cancelled:
        // Cancelled comes only after goOn turned false, so finish marks the result cancelled and
        // no error text is set.
        return finish("Failed to download update.");
    case SignatureCheck::Refused:
        return finish(kUpdateNotVerified);
    }
    // An archive skips this step, leaving its signature as its only check.
    if (plan.kind == UpdateFileKind::Installer) {
        const PackageControl control = ReadPackageControl(FindOnPath("dpkg-deb"), result.file.path);
        if (!goOn())
            return finish("Failed to download update.");
        if (!PackageMatchesOffer(control, release.latestVersion))
            return finish(kUpdateNotVerified);
    }
    // Reached only after every check passed; the folder stays for the installer.
    result.ok = true;
    return result;
}
