#include "UpdateTestSupport.h"
#include "update/ReleaseCheck.h"

using namespace updatetest;

namespace {

const CurrentBuild kBuild{"1.9.0", "1234567"};

std::vector<Asset> LinuxAssets()
{
    return {{"Corvane-1.10.0-linux-x86_64.tar.gz", "https://example.invalid/portable.tar.gz", ""},
            {"corvane_1.10.0_amd64.deb", "https://example.invalid/installed.deb", ""}};
}

class ReleaseCheck : public UpdateTest {};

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
        LocalHttpServer server(Routes({{kListPath, {200, ReleaseList({Release(c.tag, c.notes, LinuxAssets()),
                                                                        Release("v9.9.9", "", LinuxAssets())})}}}));
        UseServer(server);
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
    LocalHttpServer server(Routes({{kListPath, {200, ReleaseList({Release("v1.0", "", LinuxAssets())})}}}));
    UseServer(server);
    CheckForUpdate(kBuild);
    const std::vector<SeenRequest> seen = server.Requests();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].target, kListPath);
    EXPECT_EQ(seen[0].Get("Accept"), "application/vnd.github.v3+json");
    EXPECT_EQ(seen[0].Get("User-Agent"), "Corvane/1.0");
}

TEST_F(ReleaseCheck, ReportsEachKindOfFailure)
{
    const std::string noAssets = ReleaseList({Release("v2.0", "", {})});
    const std::string otherSystems = ReleaseList({Release(
        "v2.0", "",
        {{"Corvane-2.0-Setup.exe", "https://example.invalid/a", ""},
         {"Corvane-2.0-windows.zip", "https://example.invalid/b", ""},
         {"Corvane-2.0-macos.tar.gz", "https://example.invalid/c", ""},
         {"Corvane-2.0-linux-arm64.tar.gz", "https://example.invalid/d", ""},
         {"corvane_2.0_armhf.deb", "https://example.invalid/e", ""},
         {"SHA256SUMS", "https://example.invalid/f", ""}})});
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
        LocalHttpServer server(Routes({{kListPath, {c.status, c.body}}}));
        UseServer(server);
        const ReleaseInfo info = CheckForUpdate(kBuild);
        EXPECT_EQ(info.error, c.error) << c.name;
        EXPECT_FALSE(info.available) << c.name;
    }
}

TEST_F(ReleaseCheck, UnreachableOrSilentServerIsAConnectionFailure)
{
    int port = 0;
    {
        LocalHttpServer gone([](const SeenRequest&, ServerConnection&) {});
        port = gone.Port();
    }
    setenv("CORVANE_RELEASES_URL", ("http://127.0.0.1:" + std::to_string(port)).c_str(), 1);
    EXPECT_EQ(CheckForUpdate(kBuild).error, "Failed to connect to GitHub. Please check your internet connection.");

    SetHttpTimeouts({3000, 1000, 20000});
    LocalHttpServer silent([](const SeenRequest&, ServerConnection& c) { c.WaitForClientToLeave(std::chrono::seconds(30)); });
    UseServer(silent);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(CheckForUpdate(kBuild).error, "Failed to connect to GitHub. Please check your internet connection.");
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 10.0);
}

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
            info.assets.push_back({name, std::string("https://example.invalid/") + name, ""});
        ChooseAssets(info);
        const std::string zip = *c.zip ? std::string("https://example.invalid/") + c.zip : "";
        const std::string installer = *c.installer ? std::string("https://example.invalid/") + c.installer : "";
        EXPECT_EQ(info.zipUrl, zip) << c.name;
        EXPECT_EQ(info.installerUrl, installer) << c.name;
    }
}

TEST(ReleaseAssets, DigestFieldsAreReadAsSha256)
{
    const std::string hex(64, 'a');
    const std::string list = ReleaseList({Release(
        "v2.0", "",
        {{"a.tar.gz", "https://x/a", "sha256:" + std::string(64, 'A')},
         {"b.deb", "https://x/b", "sha512:" + hex},
         {"c.tar.gz", "https://x/c", "sha256:" + hex.substr(1)},
         {"d.tar.gz", "https://x/d", "sha256:" + hex.substr(1) + "g"}})});
    const ReleaseInfo info = EvaluateReleaseList(list, 200, kBuild);
    ASSERT_EQ(info.assets.size(), 4u);
    EXPECT_EQ(info.assets[0].sha256, hex);
    EXPECT_EQ(info.assets[1].sha256, "");
    EXPECT_EQ(info.assets[2].sha256, "");
    EXPECT_EQ(info.assets[3].sha256, "");
}

TEST(ReleaseAssets, OnlyWebAddressesAreTaken)
{
    ReleaseInfo info;
    info.assets = {{"corvane_2.0_amd64.deb", "file:///etc/passwd", ""}, {"Corvane-linux.tar.gz", "", ""}};
    ChooseAssets(info);
    EXPECT_EQ(info.installerUrl, "");
    EXPECT_EQ(info.zipUrl, "");
}

}  // namespace
