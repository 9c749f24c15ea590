#include "UpdateTestSupport.h"
#include "update/UpdateDownload.h"

#include <openssl/sha.h>

using namespace updatetest;
using nettest::Pattern;
using nettest::ReadFile;

namespace {

std::string Sha256Hex(const std::string& data)
{
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(data.data()), data.size(), digest);
    static const char* hex = "0123456789abcdef";
    std::string out;
    for (unsigned char b : digest) {
        out += hex[b >> 4];
        out += hex[b & 15];
    }
    return out;
}

class UpdateDownload : public UpdateTest {
protected:
    void SetUp() override
    {
        UpdateTest::SetUp();
        tmp_ = Path("tmp");
        std::filesystem::create_directory(tmp_);
        const char* old = std::getenv("TMPDIR");
        oldTmp_ = old ? old : "";
        setenv("TMPDIR", tmp_.c_str(), 1);
    }
    void TearDown() override
    {
        if (oldTmp_.empty())
            unsetenv("TMPDIR");
        else
            setenv("TMPDIR", oldTmp_.c_str(), 1);
        UpdateTest::TearDown();
    }

    UpdateDownloadResult Fetch(const ReleaseInfo& release, const std::string& url, UpdateProgress& progress)
    {
        return DownloadUpdateFile(release, {url, UpdateFileKind::Archive}, progress, nullptr);
    }

    std::string tmp_;
    std::string oldTmp_;
};

TEST_F(UpdateDownload, VerifiesTheFileAgainstEveryKindOfPublishedChecksum)
{
    const std::string archive = Pattern(150000);
    const std::string good = Sha256Hex(archive);
    const std::string bad = Sha256Hex("something else");
    const std::string name = "Corvane-2.0-linux-x86_64.tar.gz";
    struct Case {
        const char* name;
        std::string sha256;                       // from the asset's digest field
        std::map<std::string, std::string> extra; // further assets: name -> body
        bool ok;
    };
    const Case cases[] = {
        {"nothing published", "", {}, true},
        {"digest field", good, {}, true},
        {"wrong digest field", bad, {}, false},
        {"digest field wins over a sums file", good, {{"SHA256SUMS", bad + "  " + name + "\n"}}, true},
        {"sums file", "", {{"SHA256SUMS", bad + "  other.deb\n" + good + "  " + name + "\n"}}, true},
        {"sums file in binary mode with a path", "", {{"checksums.txt", good + " *dist/" + name + "\r\n"}}, true},
        {"sums file with the wrong sum", "", {{"SHA256SUMS", bad + "  " + name + "\n"}}, false},
        {"sums file without the file", "", {{"SHA256SUMS", good + "  other.tar.gz\n"}}, false},
        {"own checksum file", "", {{name + ".sha256", good + "  " + name + "\n"}}, true},
        {"own checksum file, wrong", "", {{name + ".sha256", bad + "\n"}}, false},
        {"published but missing", "", {{"SHA256SUMS", ""}}, false},
    };
    for (const Case& c : cases) {
        std::map<std::string, std::pair<int, std::string>> routes = {{"/dl/" + name, {200, archive}}};
        for (const auto& [file, body] : c.extra) {
            if (!body.empty())
                routes["/dl/" + file] = {200, body};
        }
        LocalHttpServer server(Routes(routes));
        ReleaseInfo release;
        release.assets.push_back({name, server.Url("/dl/" + name), c.sha256});
        for (const auto& [file, body] : c.extra)
            release.assets.push_back({file, server.Url("/dl/" + file), ""});

        UpdateProgress progress;
        const UpdateDownloadResult result = Fetch(release, server.Url("/dl/" + name), progress);
        EXPECT_EQ(result.ok, c.ok) << c.name;
        if (c.ok) {
            EXPECT_EQ(ReadFile(result.file.path), archive) << c.name;
            EXPECT_EQ(result.file.path.rfind(tmp_ + "/corvane-update-", 0), 0u) << result.file.path;
            EXPECT_EQ(FileNamePart(result.file.path).rfind("Corvane-update-", 0), 0u) << result.file.path;
            EXPECT_EQ(progress.received.load(), archive.size()) << c.name;
            EXPECT_EQ(progress.total.load(), archive.size()) << c.name;
            std::filesystem::remove_all(result.file.folder);
        } else {
            EXPECT_EQ(result.error, "The downloaded update could not be verified against its published checksum.")
                << c.name;
        }
        EXPECT_EQ(FilesInDir(tmp_), 0u) << c.name << ": a failed download leaves nothing";
    }
}

TEST_F(UpdateDownload, ErrorStatusesAndBrokenTransfersFail)
{
    struct Case { const char* name; std::string reply; };
    const Case cases[] = {
        {"not found", HttpResponse(404, "<h1>Not Found</h1>")},
        {"server error", HttpResponse(500, "oops")},
        {"forbidden", HttpResponse(403, "denied")},
        {"cut short", "HTTP/1.1 200 OK\r\nContent-Length: 500000\r\nConnection: close\r\n\r\n" + Pattern(70000)},
        {"empty", HttpResponse(200, "")},
    };
    for (const Case& c : cases) {
        LocalHttpServer server([&](const SeenRequest&, ServerConnection& conn) { conn.Send(c.reply); });
        UpdateProgress progress;
        const UpdateDownloadResult result = Fetch({}, server.Url("/update.tar.gz"), progress);
        EXPECT_FALSE(result.ok) << c.name;
        EXPECT_FALSE(result.cancelled) << c.name;
        EXPECT_EQ(result.error, "Failed to download update.") << c.name;
        EXPECT_EQ(FilesInDir(tmp_), 0u) << c.name;
    }
}

TEST_F(UpdateDownload, AStalledDownloadTimesOutAndCancellingEndsItAtOnce)
{
    const auto stalling = [](const SeenRequest&, ServerConnection& conn) {
        conn.Send("HTTP/1.1 200 OK\r\nContent-Length: 10000000\r\n\r\n" + Pattern(100000));
        conn.WaitForClientToLeave(std::chrono::seconds(60));
    };
    {
        SetHttpTimeouts({3000, 1500, 20000});
        LocalHttpServer server(stalling);
        UpdateProgress progress;
        const auto start = std::chrono::steady_clock::now();
        const UpdateDownloadResult result = Fetch({}, server.Url("/u.tar.gz"), progress);
        EXPECT_FALSE(result.ok);
        EXPECT_EQ(result.error, "Failed to download update.");
        EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 15.0);
        EXPECT_EQ(progress.received.load(), 100000u);
        EXPECT_EQ(FilesInDir(tmp_), 0u);
    }
    {
        SetHttpTimeouts({3000, 60000, 120000});
        LocalHttpServer server(stalling);
        UpdateProgress progress;
        UpdateDownloadResult result;
        std::thread worker([&] { result = Fetch({}, server.Url("/u.tar.gz"), progress); });
        ASSERT_TRUE(WaitFor([&] { return progress.received.load() == 100000u; }));
        const auto cancelAt = std::chrono::steady_clock::now();
        progress.cancelled.store(true);
        worker.join();
        EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - cancelAt).count(), 3.0);
        EXPECT_FALSE(result.ok);
        EXPECT_TRUE(result.cancelled);
        EXPECT_EQ(result.error, "") << "a cancelled download says nothing";
        EXPECT_EQ(FilesInDir(tmp_), 0u);
    }
}

TEST(UpdateChoice, InstalledCopyPrefersThePackageAndPortableTheArchive)
{
    ReleaseInfo both;
    both.zipUrl = "https://x/portable.tar.gz";
    both.installerUrl = "https://x/installed.deb";
    ReleaseInfo onlyPackage;
    onlyPackage.installerUrl = both.installerUrl;
    ReleaseInfo onlyArchive;
    onlyArchive.zipUrl = both.zipUrl;
    struct Case { const char* name; const ReleaseInfo& release; bool installed; std::string url; UpdateFileKind kind; };
    const Case cases[] = {
        {"installed, both", both, true, both.installerUrl, UpdateFileKind::Installer},
        {"portable, both", both, false, both.zipUrl, UpdateFileKind::Archive},
        {"portable, only a package", onlyPackage, false, both.installerUrl, UpdateFileKind::Installer},
        {"installed, only an archive", onlyArchive, true, both.zipUrl, UpdateFileKind::Archive},
    };
    for (const Case& c : cases) {
        const DownloadPlan plan = ChooseDownload(c.release, c.installed);
        EXPECT_EQ(plan.url, c.url) << c.name;
        EXPECT_EQ(plan.kind, c.kind) << c.name;
    }
    const std::string token = DownloadToken();
    EXPECT_EQ(UpdateFileName(UpdateFileKind::Installer, token), "Corvane-Setup-" + token + ".deb");
    EXPECT_EQ(UpdateFileName(UpdateFileKind::Archive, token), "Corvane-update-" + token + ".tar.gz");
    EXPECT_NE(token.find_first_not_of("0123456789abcdef"), 0u);
    EXPECT_EQ(token.find_first_not_of("0123456789abcdef"), std::string::npos) << token;
}

}  // namespace
