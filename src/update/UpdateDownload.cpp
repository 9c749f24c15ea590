#include "update/UpdateDownload.h"

#include "i18n/Translations.h"
#include "net/HttpTransfer.h"

#include <openssl/evp.h>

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

constexpr std::size_t kMaxChecksumFileBytes = 1u << 20;

std::string Lower(std::string text)
{
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return text;
}

bool IsHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// The 64 hex digits at the start of `text`, lower-cased; empty when absent.
std::string LeadingSha256(std::string_view text)
{
    if (text.size() < 64)
        return {};
    for (std::size_t i = 0; i < 64; ++i)
        if (!IsHex(text[i]))
            return {};
    if (text.size() > 64 && IsHex(text[64]))
        return {};
    return Lower(std::string(text.substr(0, 64)));
}

bool IsSumsFileName(const std::string& lowerName)
{
    for (const char* known : {"sha256sums", "sha256sums.txt", "sha256sum.txt", "checksums.txt", "checksums.sha256"}) {
        if (lowerName == known)
            return true;
    }
    return lowerName.size() > 11 && lowerName.compare(lowerName.size() - 11, 11, ".sha256sums") == 0;
}

// A small text asset; nothing for an error status or a broken transfer.
bool FetchSmallText(const std::string& url, std::string& text, const std::function<bool()>& keepGoing)
{
    text.clear();
    TransferRequest request;
    request.url = url;
    request.keepGoing = keepGoing;
    request.sink = [&](const ResponseHead& head, const char* data, std::size_t size) {
        if (head.status >= 400 || text.size() + size > kMaxChecksumFileBytes)
            return false;
        text.append(data, size);
        return true;
    };
    const TransferResult result = PerformGet(request);
    return result.curlCode == 0 && result.head.status < 400 && !text.empty();
}

std::string TemporaryFolder()
{
    const char* tmp = std::getenv("TMPDIR");
    std::string folder = tmp && *tmp == '/' ? tmp : "/tmp";
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    return folder;
}

void RemoveFolder(const std::string& folder)
{
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
}

}  // namespace

std::string Sha256FromSumsFile(std::string_view text, const std::string& name)
{
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view line = text.substr(start, end - start);
        start = end + 1;
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        const std::string hex = LeadingSha256(line);
        if (hex.empty() || line.size() < 66 || line[64] != ' ')
            continue;
        std::string_view listed = line.substr(65);
        if (!listed.empty() && (listed[0] == ' ' || listed[0] == '*'))
            listed.remove_prefix(1);
        if (const auto slash = listed.rfind('/'); slash != std::string_view::npos)
            listed.remove_prefix(slash + 1);
        if (listed == name)
            return hex;
    }
    return {};
}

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

PublishedChecksum FindPublishedChecksum(const ReleaseInfo& release, const std::string& url,
                                        const std::function<bool()>& keepGoing)
{
    const ReleaseAsset* target = nullptr;
    for (const ReleaseAsset& asset : release.assets)
        if (asset.url == url && !target)
            target = &asset;
    if (!target || target->name.empty())
        return {};
    if (!target->sha256.empty())
        return {true, target->sha256};

    const std::string own = Lower(target->name) + ".sha256";
    for (const ReleaseAsset& asset : release.assets) {
        if (Lower(asset.name) != own)
            continue;
        std::string text;
        if (!FetchSmallText(asset.url, text, keepGoing))
            return {true, {}};
        return {true, LeadingSha256(text)};
    }
    for (const ReleaseAsset& asset : release.assets) {
        if (!IsSumsFileName(Lower(asset.name)))
            continue;
        std::string text;
        if (!FetchSmallText(asset.url, text, keepGoing))
            return {true, {}};
        return {true, Sha256FromSumsFile(text, target->name)};
    }
    return {};
}

std::string FileSha256(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return {};
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    if (!context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1)
        return {};
    std::vector<char> buffer(1 << 16);
    while (in) {
        in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
        if (in.gcount() > 0 && EVP_DigestUpdate(context.get(), buffer.data(), static_cast<std::size_t>(in.gcount())) != 1)
            return {};
    }
    if (in.bad())
        return {};
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(context.get(), digest, &length) != 1)
        return {};
    static const char* const kHex = "0123456789abcdef";
    std::string hex;
    for (unsigned int i = 0; i < length; ++i) {
        hex += kHex[digest[i] >> 4];
        hex += kHex[digest[i] & 15];
    }
    return hex;
}

bool DownloadUpdate(const std::string& url, const std::string& path, const DownloadProgress& progress,
                    const std::function<bool()>& keepGoing)
{
    return DownloadWithProgress(url, path, progress, 5, keepGoing);
}

UpdateDownloadResult DownloadUpdateFile(const ReleaseInfo& release, const DownloadPlan& plan,
                                        UpdateProgress& progress, const std::function<void()>& onProgress,
                                        const std::function<bool()>& keepGoing)
{
    UpdateDownloadResult result;
    const auto goOn = [&] { return !progress.cancelled.load() && (!keepGoing || keepGoing()); };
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
    if (!fetched || !goOn())
        return finish("Failed to download update.");

    const PublishedChecksum expected = FindPublishedChecksum(release, plan.url, goOn);
    if (!goOn())
        return finish("Failed to download update.");
    if (expected.published && (expected.sha256.empty() || FileSha256(result.file.path) != expected.sha256))
        return finish("The downloaded update could not be verified against its published checksum.");
    result.ok = true;
    return result;
}
