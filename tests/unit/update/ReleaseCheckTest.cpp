/*
 * Tests the update check against local TLS servers. CheckForUpdate fetches a release list and
 * compares the first release with the running build, by version number and, where the notes name
 * one, by commit id. It then picks a Linux archive and package from that release's assets. Each
 * case starts a server with fixed routes and points the check at it with UseServer. Further cases
 * cover failure messages, timeouts, refusal of plain HTTP, memory bounds on hostile JSON, and
 * direct calls to ChooseAssets and EvaluateReleaseList.
 */
#include "UpdateTestSupport.h"
#include "update/ReleaseCheck.h"

#include <fstream>

using namespace updatetest;

namespace {

// The running build is version 1.9.0 with commit 1234567, which the revision cases compare
// against.
const CurrentBuild kBuild{"1.9.0", "1234567"};

std::vector<Asset> LinuxAssets()
{
    // One archive naming linux and x86_64 and one package naming amd64; the distinct URLs show
    // which one was chosen for which slot.
    return {{"Corvane-1.10.0-linux-x86_64.tar.gz", "https://example.invalid/portable.tar.gz"},
            {"corvane_1.10.0_amd64.deb", "https://example.invalid/installed.deb"}};
}

class ReleaseCheck : public UpdateTest {};

// Only the first release in the list is judged, so the later v9.9.9 is never reported. Versions
// compare by number: 1.10.0 beats 1.9.0, "1.9" equals 1.9.0, and a leading v or V is dropped. A
// "**Version:**" line in the notes supplies the version when the tag has none. A "commit" id in
// lowercase hex makes a same-version release available unless it begins with the build's own id,
// as 1234567890ab begins with 1234567.
TEST_F(ReleaseCheck, TellsNewerSameAndOlderReleasesApart)
{
    struct Case {
        const char* name;
        std::string tag;
        std::string notes;
        bool available;
        std::string latest;
        std::string commit;
    };
    const Case cases[] = {
        {"newer by number", "v1.10.0", "Fixes.", true, "1.10.0", ""},
        {"same", "v1.9.0", "", false, "1.9.0", ""},
        {"same with padding", "1.9", "", false, "1.9", ""},
        {"older", "V1.8.5", "", false, "1.8.5", ""},
        {"notes name the version", "nightly", "**Version:** 2.0.1\nBuilt from commit 89abcdef0123", true, "2.0.1", "89abcdef0123"},
        {"same version, other revision", "v1.9.0", "Built from commit abcdef9", true, "1.9.0", "abcdef9"},
        {"same version, same revision", "v1.9.0", "Built from commit 1234567890ab", false, "1.9.0", "1234567890ab"},
        {"upper-case hex is no revision id", "v1.9.0", "commit ABCDEF1", false, "1.9.0", ""},
    };
    for (const Case& c : cases) {
        // A fresh server per case keeps one case's requests and routes apart from the next.
        const auto server = TlsServer(Routes({{kListPath, {200, ReleaseList({Release(c.tag, c.notes, LinuxAssets()),
                                                                               Release("v9.9.9", "", LinuxAssets())})}}}));
        UseServer(*server);
        const ReleaseInfo info = CheckForUpdate(kBuild);
        EXPECT_EQ(info.error, "") << c.name;
        EXPECT_EQ(info.available, c.available) << c.name;
        EXPECT_EQ(info.latestVersion, c.latest) << c.name;
        EXPECT_EQ(info.commit, c.commit) << c.name;
        EXPECT_EQ(info.zipUrl, "https://example.invalid/portable.tar.gz") << c.name;
        EXPECT_EQ(info.installerUrl, "https://example.invalid/installed.deb") << c.name;
    }
}

TEST_F(ReleaseCheck, AsksTheReleaseListWithTheApiHeaders)
{
    const auto server = TlsServer(Routes({{kListPath, {200, ReleaseList({Release("v1.0", "", LinuxAssets())})}}}));
    UseServer(*server);
    CheckForUpdate(kBuild);
    const std::vector<SeenRequest> seen = server->Requests();
    // Exactly one request is made, to the list path, with the REST API's media type and the
    // program's fixed user agent.
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].target, kListPath);
    EXPECT_EQ(seen[0].Get("Accept"), "application/vnd.github.v3+json");
    EXPECT_EQ(seen[0].Get("User-Agent"), "Corvane/1.0");
}

// The status is checked before the body, so a 500 carrying a valid list still reports error 500. A
// 200 with an empty body counts as a connection failure. JSON that is not a list of release
// objects gives "No releases found.", and text that does not parse gives the read error. A release
// with no amd64 or x86_64 Linux asset gives the no-download message. None of these reports an
// update.
TEST_F(ReleaseCheck, ReportsEachKindOfFailure)
{
    const std::string noAssets = ReleaseList({Release("v2.0", "", {})});
    const std::string otherSystems = ReleaseList({Release(
        "v2.0", "",
        {{"Corvane-2.0-Setup.exe", "https://example.invalid/a"},
         {"Corvane-2.0-windows.zip", "https://example.invalid/b"},
         {"Corvane-2.0-macos.tar.gz", "https://example.invalid/c"},
         {"Corvane-2.0-linux-arm64.tar.gz", "https://example.invalid/d"},
         {"corvane_2.0_armhf.deb", "https://example.invalid/e"},
         {"SHA256SUMS", "https://example.invalid/f"}})});
    struct Case { const char* name; int status; std::string body; std::string error; };
    const Case cases[] = {
        {"no assets", 200, noAssets, "No Linux download available for this release."},
        {"no Linux asset", 200, otherSystems, "No Linux download available for this release."},
        {"empty list", 200, "[]", "No releases found."},
        {"not a list", 200, "{\"message\":\"Moved\"}", "No releases found."},
        {"list of strings", 200, "[\"v2.0\"]", "No releases found."},
        {"malformed JSON", 200, "[{\"tag_name\": \"v2.0\", \"assets\": [", "The release list could not be read."},
        {"not JSON", 200, "<html>maintenance</html>", "The release list could not be read."},
        {"empty body", 200, "", "Failed to connect to GitHub. Please check your internet connection."},
        {"rate limited", 403, "{\"message\":\"API rate limit exceeded\"}", "The release server answered with error 403."},
        {"missing", 404, "{\"message\":\"Not Found\"}", "The release server answered with error 404."},
        {"server error with a list", 500, noAssets, "The release server answered with error 500."},
    };
    for (const Case& c : cases) {
        const auto server = TlsServer(Routes({{kListPath, {c.status, c.body}}}));
        UseServer(*server);
        const ReleaseInfo info = CheckForUpdate(kBuild);
        EXPECT_EQ(info.error, c.error) << c.name;
        EXPECT_FALSE(info.available) << c.name;
    }
}

TEST_F(ReleaseCheck, UnreachableOrSilentServerIsAConnectionFailure)
{
    // The server is destroyed when the block ends, so nothing listens on the port it had.
    int port = 0;
    {
        LocalHttpServer gone([](const SeenRequest&, ServerConnection&) {});
        port = gone.Port();
    }
    // The check takes its list address from this variable, here a port where the connection is
    // refused.
    setenv("CORVANE_RELEASES_URL", ("https://127.0.0.1:" + std::to_string(port)).c_str(), 1);
    EXPECT_EQ(CheckForUpdate(kBuild).error, "Failed to connect to GitHub. Please check your internet connection.");

    // Three timeouts in milliseconds. The silent server holds the connection for up to 30 s
    // without answering, so finishing within 10 s shows that a timeout, not the server, ended the
    // wait.
    SetHttpTimeouts({3000, 1000, 20000});
    const auto silent = TlsServer([](const SeenRequest&, ServerConnection& c) { c.WaitForClientToLeave(std::chrono::seconds(30)); });
    UseServer(*silent);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(CheckForUpdate(kBuild).error, "Failed to connect to GitHub. Please check your internet connection.");
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 10.0);
}

// Archives (.tar.gz, .tgz) fill zipUrl and packages (.deb) fill installerUrl. An archive naming
// Linux beats generic ones; otherwise the first generic archive wins. Among packages, a later
// match replaces an earlier one. Checksums, signatures, other systems and other processors are
// skipped, while a package that names no processor, such as _all, is taken.
TEST(ReleaseAssets, PicksThePackageAndTheArchiveForThisSystem)
{
    struct Case {
        const char* name;
        std::vector<const char*> assets;
        const char* zip;
        const char* installer;
    };
    const Case cases[] = {
        {"both kinds", {"corvane_2.0_amd64.deb", "Corvane-2.0-linux-x86_64.tar.gz"},
         "Corvane-2.0-linux-x86_64.tar.gz", "corvane_2.0_amd64.deb"},
        {"Linux archive beats a generic one", {"Corvane-2.0.tar.gz", "Corvane-2.0-Linux.tgz", "Corvane-src.tar.gz"},
         "Corvane-2.0-Linux.tgz", ""},
        {"first generic archive when none names Linux", {"Corvane-2.0.tar.gz", "Corvane-src.tar.gz"}, "Corvane-2.0.tar.gz", ""},
        {"later package replaces earlier", {"corvane_2.0_amd64.deb", "corvane-dbgsym_2.0_amd64.deb"}, "",
         "corvane-dbgsym_2.0_amd64.deb"},
        {"checksum files are not downloads", {"corvane_2.0_amd64.deb.sha256", "Corvane-2.0-linux.tar.gz.asc", "SHA256SUMS"}, "", ""},
        {"other systems and processors skipped",
         {"Corvane-2.0-win64.tar.gz", "Corvane-2.0-darwin.tar.gz", "corvane_2.0_arm64.deb", "corvane_2.0_i386.deb",
          "Corvane-2.0-linux-aarch64.tar.gz", "Corvane-Setup-2.0.exe", "Corvane-2.0-mac-universal.tar.gz"},
         "", ""},
        {"no processor named is fine", {"corvane_2.0_all.deb"}, "", "corvane_2.0_all.deb"},
    };
    for (const Case& c : cases) {
        ReleaseInfo info;
        for (const char* name : c.assets)
            info.assets.push_back({name, std::string("https://example.invalid/") + name});
        ChooseAssets(info);
        // An empty expected name means nothing was chosen, which ChooseAssets shows as an empty
        // URL.
        const std::string zip = *c.zip ? std::string("https://example.invalid/") + c.zip : "";
        const std::string installer = *c.installer ? std::string("https://example.invalid/") + c.installer : "";
        EXPECT_EQ(info.zipUrl, zip) << c.name;
        EXPECT_EQ(info.installerUrl, installer) << c.name;
    }
}

TEST(ReleaseAssets, OnlyHttpsAddressesAreTaken)
{
    ReleaseInfo info;
    info.assets = {{"corvane_2.0_amd64.deb", "file:///etc/passwd"},
                   {"Corvane-linux.tar.gz", ""},
                   {"Corvane-2.0-linux.tar.gz", "http://example.invalid/Corvane-2.0-linux.tar.gz"},
                   {"corvane_2.0_all.deb", "HTTPS-ish://example.invalid/x.deb"}};
    ChooseAssets(info);
    EXPECT_EQ(info.installerUrl, "");
    EXPECT_EQ(info.zipUrl, "");
}

// The list is asked for over TLS only: a plain address, or a redirect from
// TLS to plain text, never reaches the plain server.
TEST_F(ReleaseCheck, TheListIsNeverFetchedInTheClear)
{
    const std::string list = ReleaseList({Release("v9.0", "", LinuxAssets())});
    LocalHttpServer plain(Routes({{kListPath, {200, list}}}));
    const auto redirecting = TlsServer([&](const SeenRequest&, ServerConnection& c) {
        c.Send(RedirectResponse(302, plain.Url(kListPath)));
    });
    // The plain server is tried directly and through the TLS redirect. Both must fail with some
    // error; the message text is not checked here.
    for (const LocalHttpServer* server : {&plain, redirecting.get()}) {
        UseServer(*server);
        const ReleaseInfo info = CheckForUpdate(kBuild);
        EXPECT_FALSE(info.available) << server->Url("");
        EXPECT_NE(info.error, "") << server->Url("");
    }
    EXPECT_EQ(plain.Requests().size(), 0u);
    EXPECT_EQ(redirecting->Requests().size(), 1u);
}

// Peak memory of this process, in kilobytes, since the last reset.
long PeakKilobytes()
{
    // VmHWM is the resident-set high-water mark in kB. -1 comes back when the file or line is
    // missing, and the memory check is then skipped.
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stol(line.substr(6));
    return -1;
}

bool ResetPeak()
{
    // This write asks the kernel to reset the peak that VmHWM shows. good() turns false where the
    // write is refused, and the caller then skips the memory bound.
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
    clear.flush();
    return clear.good();
}

// A list of nothing but brackets, or of very many small values, is refused
// before it is parsed: the parse of such text would take far more memory
// than the text itself.
TEST_F(ReleaseCheck, HostileListsAreRefusedWithinBoundedMemory)
{
    // 8 shifted left by 20 bits, so 8 MiB.
    const std::size_t size = 8u << 20;   // at the size limit
    struct Case { const char* name; std::string body; };
    const std::string release = Release("v9.0", "", LinuxAssets()).dump();
    std::string wide = "[" + release;
    // Each ",[]" adds 3 bytes, so the loop stops between 4 and 2 bytes short of the limit. The
    // closing bracket added later keeps the body under 8 MiB.
    while (wide.size() + 4 < size)
        wide += ",[]";
    const Case cases[] = {
        {"nested arrays", std::string(size / 2, '[') + std::string(size / 2, ']')},
        {"nested objects", [] {
             std::string text;
             // Each opening is 5 bytes, so size / 5 closing braces match them, up to about 4 MiB
             // of nesting.
             while (text.size() + 12 < 4u << 20)
                 text += "{\"a\":";
             return text + "1" + std::string(text.size() / 5, '}');
         }()},
        {"a release followed by millions of empty lists", wide + "]"},
    };
    for (const Case& c : cases) {
        const auto server = TlsServer(Routes({{kListPath, {200, c.body}}}));
        UseServer(*server);
        const bool measured = ResetPeak();
        const long before = PeakKilobytes();
        const ReleaseInfo info = CheckForUpdate(kBuild);
        const long peak = PeakKilobytes();
        EXPECT_EQ(info.error, "The release list could not be read.") << c.name;
        EXPECT_FALSE(info.available) << c.name;
        // The bound applies only when the peak could be reset and read. Growth must stay below 96
        // × 1024 kB, that is 96 MiB.
        if (measured && before > 0) {
            EXPECT_LT(peak - before, 96 * 1024) << c.name << ": peak grew by " << (peak - before) << " kB";
        }
    }
    // One byte past the size limit is not read at all.
    const auto server = TlsServer(Routes({{kListPath, {200, "[" + std::string(size, ' ') + "]"}}}));
    UseServer(*server);
    EXPECT_EQ(CheckForUpdate(kBuild).error, "The release list could not be read.");
}

// A release list with a few hundred releases and assets stays well inside
// the limits.
TEST(ReleaseList, ARealisticLongListIsRead)
{
    // Each release carries 30 unrelated assets plus the two Linux ones.
    std::vector<Asset> assets;
    for (int i = 0; i < 30; ++i)
        assets.push_back({"extra-" + std::to_string(i) + ".txt", "https://example.invalid/" + std::to_string(i)});
    for (const Asset& a : LinuxAssets())
        assets.push_back(a);
    nlohmann::json list = nlohmann::json::array();
    for (int i = 0; i < 100; ++i) {
        // Tags run down from v2.100 to v2.1, each with 2000 bytes of notes and an author copied
        // onto every asset. The first release, 2.100, is the one reported.
        nlohmann::json release = Release("v2." + std::to_string(100 - i), std::string(2000, 'n'), assets);
        release["author"] = {{"login", "someone"}, {"id", 1}, {"site_admin", false}};
        for (nlohmann::json& asset : release["assets"])
            asset["uploader"] = release["author"];
        list.push_back(release);
    }
    // EvaluateReleaseList takes the body and status directly, so no server is involved.
    const ReleaseInfo info = EvaluateReleaseList(list.dump(), 200, kBuild);
    EXPECT_EQ(info.error, "");
    EXPECT_EQ(info.latestVersion, "2.100");
    EXPECT_TRUE(info.available);
}

}  // namespace
