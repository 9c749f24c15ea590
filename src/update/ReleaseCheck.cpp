#include "update/ReleaseCheck.h"

#include "i18n/Translations.h"
#include "net/BodyText.h"
#include "net/HttpClient.h"
#include "net/HttpTransfer.h"
#include "net/ServiceAddress.h"
#include "update/Version.h"

#include <nlohmann/json.hpp>

#include <cstdio>
#include <cstdlib>

namespace {

constexpr const char* kReleaseApiHost = "https://api.github.com";
constexpr const char* kReleaseListPath = "/repos/kelmora/Corvane/releases";
// A release list is a few hundred kilobytes; anything far beyond is not one.
constexpr std::size_t kMaxReleaseListBytes = 8u << 20;
constexpr std::size_t kMaxAssets = 500;
// A list nests five deep (list, release, assets, asset, uploader) and holds
// some tens of thousands of values. Past these a parse could take hundreds
// of megabytes for a few megabytes of brackets, so such text is not parsed.
constexpr int kMaxReleaseListDepth = 32;
constexpr std::size_t kMaxReleaseListValues = 200000;

std::string Formatted(const char* key, long value)
{
    char text[512];
    std::snprintf(text, sizeof text, Translate(key), static_cast<int>(value));
    return text;
}

std::string StringField(const nlohmann::json& object, const char* key)
{
    const auto it = object.find(key);
    return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// The first run of `allowed` characters right after `marker`, at the first
// place where at least one follows.
std::string CaptureAfter(std::string_view text, std::string_view marker, bool (*allowed)(char))
{
    for (std::size_t at = text.find(marker); at != std::string_view::npos; at = text.find(marker, at + 1)) {
        std::size_t end = at + marker.size();
        while (end < text.size() && allowed(text[end]))
            ++end;
        if (end > at + marker.size())
            return std::string(text.substr(at + marker.size(), end - at - marker.size()));
    }
    return {};
}

bool IsLowerHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }
bool IsVersionChar(char c) { return (c >= '0' && c <= '9') || c == '.'; }

// Nesting depth and the number of values (every value follows an opening
// bracket or a comma) measured on the raw text, strings skipped.
bool JsonShapeWithinLimits(std::string_view text, int maxDepth, std::size_t maxValues)
{
    int depth = 0;
    std::size_t values = 0;
    bool inString = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
            continue;
        }
        switch (c) {
        case '"':
            inString = true;
            break;
        case '[':
        case '{':
            if (++depth > maxDepth)
                return false;
            [[fallthrough]];
        case ',':
            if (++values > maxValues)
                return false;
            break;
        case ']':
        case '}':
            --depth;
            break;
        default:
            break;
        }
    }
    return true;
}

// Nothing when the text is too deep or too large to be a release list, or
// is not JSON.
nlohmann::json ParseReleaseList(std::string_view body)
{
    if (!JsonShapeWithinLimits(body, kMaxReleaseListDepth, kMaxReleaseListValues))
        return nlohmann::json(nlohmann::json::value_t::discarded);
    try {
        return nlohmann::json::parse(body.begin(), body.end(), nullptr, false);
    } catch (...) {
        // Only running out of memory gets here; it reads as an unreadable list.
        return nlohmann::json(nlohmann::json::value_t::discarded);
    }
}

std::string Lower(std::string text)
{
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return text;
}

bool Contains(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }

bool EndsWith(const std::string& text, std::string_view tail)
{
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// A download meant for another system.
bool NamesOtherSystem(const std::string& name)
{
    for (const char* mark : {"windows", "win64", "win32", "win-", "-win", "macos", "darwin", "mac-", "-mac"}) {
        if (Contains(name, mark))
            return true;
    }
    return false;
}

// A build for another processor, by the names Debian and common release
// scripts give them.
bool NamesOtherProcessor(const std::string& name)
{
#if defined(__x86_64__)
    static const char* const kOurs[] = {"amd64", "x86_64", "x86-64"};
#elif defined(__aarch64__)
    static const char* const kOurs[] = {"arm64", "aarch64"};
#else
    static const char* const kOurs[] = {""};
#endif
    static const char* const kKnown[] = {"amd64", "x86_64", "x86-64", "arm64", "aarch64", "armhf", "armel",
                                         "armv7", "i386", "i686", "riscv64", "ppc64el", "s390x"};
    for (const char* arch : kKnown) {
        if (!Contains(name, arch))
            continue;
        bool ours = false;
        for (const char* mine : kOurs)
            ours = ours || (*mine && std::string_view(arch) == mine);
        if (!ours)
            return true;
    }
    return false;
}

// Update files come only over TLS.
bool IsHttpsUrl(const std::string& url)
{
    return url.rfind("https://", 0) == 0;
}

}  // namespace

std::string ReleaseApiBase()
{
    return ServiceBaseUrl("CORVANE_RELEASES_URL", kReleaseApiHost);
}

std::string ReleaseListUrl()
{
    return ReleaseApiBase() + kReleaseListPath;
}

CurrentBuild RunningBuild()
{
    return {CurrentVersion(), CurrentBuildId()};
}

void ChooseAssets(ReleaseInfo& info)
{
    std::string genericArchive;
    for (const ReleaseAsset& asset : info.assets) {
        const std::string name = Lower(asset.name);
        if (!IsHttpsUrl(asset.url) || NamesOtherSystem(name) || NamesOtherProcessor(name))
            continue;
        if (EndsWith(name, ".deb")) {
            info.installerUrl = asset.url;   // a later match replaces an earlier one
        } else if (EndsWith(name, ".tar.gz") || EndsWith(name, ".tgz")) {
            if (Contains(name, "linux"))
                info.zipUrl = asset.url;
            else if (genericArchive.empty())
                genericArchive = asset.url;
        }
    }
    if (info.zipUrl.empty())
        info.zipUrl = genericArchive;
}

ReleaseInfo EvaluateReleaseList(std::string_view body, long status, const CurrentBuild& current)
{
    ReleaseInfo info;
    if (status >= 400) {
        info.error = Formatted("The release server answered with error %d.", status);
        return info;
    }
    if (body.empty()) {
        info.error = Translate("Failed to connect to GitHub. Please check your internet connection.");
        return info;
    }
    const nlohmann::json list = ParseReleaseList(body);
    if (list.is_discarded()) {
        info.error = Translate("The release list could not be read.");
        return info;
    }
    // Only the first (newest) release counts.
    if (!list.is_array() || list.empty() || !list.front().is_object()) {
        info.error = Translate("No releases found.");
        return info;
    }
    const nlohmann::json& release = list.front();
    const std::string notes = StringField(release, "body");
    info.commit = CaptureAfter(notes, "commit ", IsLowerHex);
    info.latestVersion = CaptureAfter(notes, "**Version:** ", IsVersionChar);
    if (info.latestVersion.empty())
        info.latestVersion = StringField(release, "tag_name");
    if (!info.latestVersion.empty() && (info.latestVersion[0] == 'v' || info.latestVersion[0] == 'V'))
        info.latestVersion.erase(0, 1);

    if (const auto assets = release.find("assets"); assets != release.end() && assets->is_array()) {
        for (const nlohmann::json& item : *assets) {
            if (info.assets.size() >= kMaxAssets)
                break;
            if (!item.is_object())
                continue;
            info.assets.push_back({StringField(item, "name"), StringField(item, "browser_download_url")});
        }
    }
    ChooseAssets(info);
    if (info.zipUrl.empty() && info.installerUrl.empty()) {
        info.error = Translate("No Linux download available for this release.");
        return info;
    }

    const int order = CompareVersions(info.latestVersion, current.version);
    // Without a known revision of our own a differing commit proves nothing.
    info.available = order > 0 || (order == 0 && !info.commit.empty() && !current.buildId.empty() &&
                                   info.commit.substr(0, 7) != current.buildId.substr(0, 7));
    return info;
}

ReleaseInfo CheckForUpdate(const CurrentBuild& current, const std::function<bool()>& keepGoing)
{
    std::string body;
    bool tooLong = false;
    TransferRequest request;
    request.url = ReleaseListUrl();
    request.headers = {"Accept: application/vnd.github.v3+json", std::string("User-Agent: ") + kHttpUserAgent};
    request.tls12Only = true;
    request.httpsOnly = true;
    request.keepGoing = keepGoing;
    request.sink = [&](const ResponseHead&, const char* data, std::size_t size) {
        if (body.size() + size > kMaxReleaseListBytes) {
            tooLong = true;
            return false;
        }
        body.append(data, size);
        return true;
    };
    const TransferResult result = PerformGet(request);
    if (tooLong) {
        ReleaseInfo info;
        info.error = Translate("The release list could not be read.");
        return info;
    }
    if (result.curlCode != 0 && !result.bodyStarted)
        return EvaluateReleaseList({}, 0, current);
    if (result.curlCode != 0) {
        // Cut short: what arrived is not the whole list.
        ReleaseInfo info;
        info.error = Translate("The release list could not be read.");
        return info;
    }
    return EvaluateReleaseList(DecodeBodyText(body), result.head.status, current);
}
