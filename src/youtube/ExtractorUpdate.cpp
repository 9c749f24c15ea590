/*
 * Runs one update of the per-user extractor copy, and can start that update on a detached thread.
 * RunExtractorUpdate goes through a fixed sequence and stops at the first step that fails:
 * ownership check, latest tag, comparison with the stored version, build choice, checksum list,
 * staged download, hash check, trial run and rename. Each exit is logged through one closure. The
 * process-wide path and the stored version change only after a successful rename.
 * StartExtractorUpdate waits in short steps, so a cancel at exit ends the worker before any
 * request.
 */
#include "youtube/ExtractorUpdate.h"

#include "log/Log.h"
#include "net/HttpClient.h"
#include "net/ServiceAddress.h"
#include "platform/Paths.h"
#include "storage/IniFile.h"
#include "storage/Settings.h"
#include "update/Checksums.h"
#include "youtube/Extractor.h"
#include "youtube/YouTubeDownloads.h"

#include <chrono>
#include <cstdlib>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <thread>
#include <unistd.h>

namespace {

constexpr const char* kReleasePath = "/repos/yt-dlp/yt-dlp/releases/latest";
constexpr const char* kDownloadPath = "/yt-dlp/yt-dlp/releases/latest/download/";
// The release answer is some tens of kilobytes, the SHA-256 list a few.
constexpr std::size_t kMaxReleaseAnswerBytes = 2u << 20;
constexpr std::size_t kMaxSumsBytes = 256u << 10;

bool OnPath(const char* program)
{
    // An unset PATH reads as empty and gives nothing to search.
    const char* env = std::getenv("PATH");
    const std::string path = env ? env : "";
    std::size_t start = 0;
    // The <= bound lets the part after the last colon be visited. Only absolute entries are tried,
    // so "/usr/bin:bin" checks /usr/bin alone.
    while (start <= path.size()) {
        std::size_t end = path.find(':', start);
        if (end == std::string::npos)
            end = path.size();
        const std::string dir = path.substr(start, end - start);
        // X_OK asks whether this process may execute the file.
        if (!dir.empty() && dir[0] == '/' && access((dir + "/" + program).c_str(), X_OK) == 0)
            return true;
        start = end + 1;
    }
    return false;
}

std::string HostOf(std::string url)
{
    if (const std::size_t scheme = url.find("://"); scheme != std::string::npos)
        url = url.substr(scheme + 3);
    return url.substr(0, url.find('/'));
}

}  // namespace

ExtractorReleaseHosts ExtractorReleaseHostsNow()
{
    const char* env = std::getenv("CORVANE_EXTRACTOR_RELEASES_URL");
    // An empty or unaccepted override is ignored. An accepted one serves both the release API and
    // the downloads.
    if (env && *env && IsAcceptedServiceUrl(env)) {
        const std::string host = HostOf(env);
        return {host, host};
    }
    return {"api.github.com", "github.com"};
}

std::string ReleaseTag(const std::string& body)
{
    // Matches these exact bytes with no JSON parsing, so a space after the colon means no tag is
    // found.
    static const std::string key = "\"tag_name\":\"";
    const std::size_t at = body.find(key);
    if (at == std::string::npos)
        return {};
    const std::size_t start = at + key.size();
    const std::size_t end = body.find('"', start);
    if (end == std::string::npos)
        return {};
    std::string tag = body.substr(start, end - start);
    // A tag names a release, not a path or a line of the settings file.
    for (char c : tag) {
        // A control character or a slash rejects the whole tag, so "v1/2" gives empty. A tag over
        // 64 bytes is rejected too, the same limit used when the stored version is read.
        if (static_cast<unsigned char>(c) < 32 || c == '/' || c == '\\')
            return {};
    }
    return tag.size() <= 64 ? tag : std::string();
}

std::string ExtractorAssetName()
{
    // The machine field picks a native build. Any other architecture, or a failing uname, falls
    // back to the Python build if python3 is found.
    utsname machine{};
    if (uname(&machine) == 0) {
        const std::string arch = machine.machine;
        if (arch == "x86_64")
            return "yt-dlp_linux";
        if (arch == "aarch64")
            return "yt-dlp_linux_aarch64";
    }
    return OnPath("python3") ? "yt-dlp" : std::string();
}

ExtractorUpdateResult RunExtractorUpdate(const ExtractorReleaseHosts& hosts, const std::string& settingsPath,
                                         const std::string& target)
{
    ExtractorUpdateResult result;
    const std::string inUse = ExtractorPath();
    // Every return goes through done, which sets the outcome and logs it with the path that was in
    // use at the start.
    const auto done = [&](ExtractorUpdateOutcome outcome) {
        result.outcome = outcome;
        Log("EXTRACTOR", DescribeExtractorUpdate(result, inUse));
        return result;
    };
    // Another extractor was found first: it belongs to whoever installed it.
    if (!inUse.empty() && inUse != target)
        return done(ExtractorUpdateOutcome::NotOurs);

    std::string body;
    if (!HttpsGetBytes(hosts.api, kReleasePath, body, kMaxReleaseAnswerBytes))
        return done(ExtractorUpdateOutcome::NoRelease);
    result.tag = ReleaseTag(body);
    if (result.tag.empty())
        return done(ExtractorUpdateOutcome::NoRelease);
    const std::string installed = IniReadString(settingsPath, "YouTube", "YtdlpVersion", "", 64);
    // A matching tag is not enough on its own: a deleted copy is fetched again.
    if (installed == result.tag && PathExists(target))
        return done(ExtractorUpdateOutcome::UpToDate);
    const std::string asset = ExtractorAssetName();
    if (asset.empty())
        return done(ExtractorUpdateOutcome::NoAsset);

    // The list first: without a sum for the file there is nothing to fetch.
    std::string sums;
    // The sums come from the download host, while the tag came from the API host.
    if (!HttpsGetBytes(hosts.web, std::string(kDownloadPath) + kExtractorSumsName, sums, kMaxSumsBytes))
        return done(ExtractorUpdateOutcome::NoChecksum);
    const std::string expected = Sha256FromSumsFile(sums, asset);
    if (expected.empty())
        return done(ExtractorUpdateOutcome::NoChecksum);

    const std::string folder = ParentDir(target);
    // Failing to create the folder is reported as DownloadFailed.
    if (!MakeDirectories(folder))
        return done(ExtractorUpdateOutcome::DownloadFailed);
    // Fetched beside the target and tried there first: a file that does not
    // match or does not run never takes the working extractor's place.
    const std::string staged = target + ".download";
    // A partial staged file is removed on failure, so nothing is left beside the target.
    if (!HttpsDownloadReplace(hosts.web, std::string(kDownloadPath) + asset, staged, 3)) {
        unlink(staged.c_str());
        return done(ExtractorUpdateOutcome::DownloadFailed);
    }
    if (FileSha256(staged) != expected) {
        unlink(staged.c_str());
        return done(ExtractorUpdateOutcome::ChecksumMismatch);
    }
    // Made executable before the trial run; a file that cannot run fails that run below.
    chmod(staged.c_str(), 0755);
    const ExtractorVersionResult tried = ExtractorVersionOf(staged);
    // The rename is tried only after a --version run that started, exited 0 and printed something.
    // A failed rename is also reported as DoesNotRun. On one file system, rename replaces the
    // target in a single step.
    if (!tried.started || tried.exitStatus != 0 || tried.version.empty() || rename(staged.c_str(), target.c_str()) != 0) {
        unlink(staged.c_str());
        return done(ExtractorUpdateOutcome::DoesNotRun);
    }
    // The path and the stored tag change only once the new file is in place.
    SetExtractorPath(target);
    IniWriteString(settingsPath, "YouTube", "YtdlpVersion", result.tag);
    return done(ExtractorUpdateOutcome::Replaced);
}

std::string DescribeExtractorUpdate(const ExtractorUpdateResult& result, const std::string& inUse)
{
    // An unknown tag prints as "?".
    const std::string tag = result.tag.empty() ? "?" : result.tag;
    switch (result.outcome) {
    case ExtractorUpdateOutcome::NotOurs:
        return "Not updated: the extractor in use, " + inUse + ", is not the per-user copy";
    case ExtractorUpdateOutcome::NoRelease:
        return "Not updated: no release information";
    case ExtractorUpdateOutcome::UpToDate:
        return "Up to date (" + tag + ")";
    case ExtractorUpdateOutcome::NoAsset:
        return "Not updated: release " + tag + " has no build for this machine";
    case ExtractorUpdateOutcome::NoChecksum:
        // The asset name is worked out again here, not carried in the result.
        return "Not updated: release " + tag + " publishes no SHA-256 for " + ExtractorAssetName();
    case ExtractorUpdateOutcome::DownloadFailed:
        return "Not updated: the download of release " + tag + " failed";
    case ExtractorUpdateOutcome::ChecksumMismatch:
        return "Not updated: the download of release " + tag + " does not match its published SHA-256 and was dropped";
    case ExtractorUpdateOutcome::DoesNotRun:
        return "Not updated: the download of release " + tag + " does not run";
    case ExtractorUpdateOutcome::Replaced:
        return "Updated to " + tag;
    }
    return {};
}

void StartExtractorUpdate(bool enabled)
{
    if (!enabled) {
        Log("EXTRACTOR", "Automatic update is off");
        return;
    }
    std::thread([] {
        // An exit within the delay ends the worker before it touches the network.
        for (int i = 0; i < 50; ++i) {
            if (ExtractorRunsCancelled())
                return;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        // Hosts and paths are read when the delay ends. Nothing waits for the thread, and its
        // outcome reaches only the log.
        RunExtractorUpdate(ExtractorReleaseHostsNow(), SettingsFilePath(), PerUserExtractorPath());
    }).detach();
}
