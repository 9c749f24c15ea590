// The extractor's self-update against a local TLS server standing in for
// the release API and its downloads.
#include "YouTubeTestSupport.h"

#include "../net/NetTestSupport.h"
#include "log/Log.h"
#include "storage/IniFile.h"
#include "update/Checksums.h"
#include "youtube/ExtractorUpdate.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

// Runs the extractor's self-update against a local HTTPS server whose replies come from the
// fixture's fields. Each test sets the release JSON, the checksum list, the asset redirect target
// and the served program, then calls RunExtractorUpdate. It then checks the target file, the tag
// stored in the ini file, ExtractorPath and the last extractor log line. kWorkingProgram is a
// shell script that prints the release tag, so an installed copy reports the expected version when
// run.
const char* kWorkingProgram = "#!/bin/sh\necho 2099.02.02\n";
// The server answers this path with the checksum list; it is built from kExtractorSumsName so it
// follows the name the updater asks for.
const std::string kSumsPath = std::string("/yt-dlp/yt-dlp/releases/latest/download/") + kExtractorSumsName;

// Hashes the bytes through a scratch file and the same FileSha256 helper, so the expected sums are
// computed the way downloads are; folder must exist and be writable.
std::string Sha256Of(const std::string& bytes, const std::string& folder)
{
    const std::string path = folder + "/sha-input";
    WriteBytes(path, bytes);
    const std::string sum = FileSha256(path);
    std::filesystem::remove(path);
    return sum;
}

class ExtractorUpdateTest : public ExtractorTest {
protected:
    void SetUp() override
    {
        ExtractorTest::SetUp();
        // A no_proxy of "*" keeps any proxy set in the environment out of the requests to the
        // local server.
        setenv("no_proxy", "*", 1);
        SetHttpTimeouts({3000, 2000, 20000});
        // Trusting the test certificate lets TLS to the local server verify like a real host.
        SetHttpTrustedCaFile(nettest::Certificate().certificatePem);
        // The handler reads the fixture fields when each request arrives, so a test can change
        // them between runs without restarting the server; an unset sums list and any unknown
        // target get a 404.
        server = std::make_unique<LocalHttpServer>(
            [this](const SeenRequest& r, ServerConnection& c) {
                if (r.target == "/repos/yt-dlp/yt-dlp/releases/latest")
                    c.Send(HttpResponse(200, release));
                else if (r.target == kSumsPath && sums)
                    c.Send(HttpResponse(200, *sums));
                else if (r.target == "/yt-dlp/yt-dlp/releases/latest/download/" + ExtractorAssetName())
                    c.Send(RedirectResponse(302, assetLocation.empty() ? "https://" + server->HostPort() + "/assets/extractor"
                                                                       : assetLocation));
                else if (r.target == "/assets/extractor")
                    c.Send(HttpResponse(200, program));
                else
                    c.Send(HttpResponse(404, "not here"));
            },
            &nettest::Certificate());
        ASSERT_TRUE(server->Running());
        // Both host entries point at the one local server.
        hosts = {server->HostPort(), server->HostPort()};
        settings = Path("Corvane.ini");
        target = Path("state/Corvane/yt-dlp");
        // The per-user copy is the one in use (or would be, once there).
        SetExtractorPath(target);
        // The default list matches the default program, so a plain run passes the checksum.
        sums = MatchingSums(program);
        // LastLogLine reads this log file.
        LogStart(Path("corvane.log"));
    }
    void TearDown() override
    {
        // The log stops and the server closes first; then timeouts and the CA file go back to
        // their defaults so later tests are unaffected.
        LogStop();
        server.reset();
        SetHttpTimeouts(HttpTimeouts{});
        SetHttpTrustedCaFile({});
        ExtractorTest::TearDown();
    }

    // The release's list, as the extractor's releases publish it.
    std::string MatchingSums(const std::string& file) const
    {
        // Three lines in "hash, two spaces, name" form: only the middle one names this platform's
        // asset, and the other two hash unrelated text, so a match requires finding the line by
        // its name rather than its position.
        return Sha256Of("other", dir) + "  yt-dlp.exe\n" + Sha256Of(file, dir) + "  " + ExtractorAssetName() +
               "\n" + Sha256Of("zip", dir) + "  yt-dlp_linux.zip\n";
    }
    int Downloads() const
    {
        // Counts only requests for the asset itself; each match adds 1 because the bool converts
        // to 0 or 1.
        int n = 0;
        for (const SeenRequest& r : server->Requests())
            n += r.target == "/assets/extractor";
        return n;
    }
    std::string LastLogLine() const
    {
        // Rereads the whole log each call and keeps the last line tagged [EXTRACTOR]; an empty
        // string means none was written.
        std::ifstream in(Path("corvane.log"));
        std::string line, last;
        while (std::getline(in, line))
            if (line.find("[EXTRACTOR]") != std::string::npos)
                last = line;
        return last;
    }

    // Other keys come before tag_name, and tag_name has no space after its colon, the form
    // ReleaseTag accepts.
    std::string release = R"({"url": "x", "tag_name":"2099.02.02", "name": "yt-dlp 2099.02.02"})";
    std::string program = kWorkingProgram;
    std::optional<std::string> sums;
    std::string assetLocation;
    std::unique_ptr<LocalHttpServer> server;
    ExtractorReleaseHosts hosts;
    std::string settings, target;
};

TEST_F(ExtractorUpdateTest, AMatchingChecksumInstallsTheReleaseAndRemembersItsTag)
{
    std::filesystem::create_directories(Path("state/Corvane"));
    // A copy is present but no tag is stored, so the update must still download and replace it.
    WriteBytes(target, "#!/bin/sh\necho old\n");  // a copy exists, but no tag was stored
    ASSERT_EQ(RunExtractorUpdate(hosts, settings, target).outcome, ExtractorUpdateOutcome::Replaced);
    EXPECT_EQ(ReadBytes(target), kWorkingProgram);
    struct stat st{};
    ASSERT_EQ(stat(target.c_str(), &st), 0);
    // The installed file must have the owner's execute bit set.
    EXPECT_TRUE(st.st_mode & S_IXUSR);
    EXPECT_EQ(ExtractorPath(), target);
    EXPECT_EQ(IniReadString(settings, "YouTube", "YtdlpVersion", "", 64), "2099.02.02");
    // ExtractorVersion runs the installed script, which prints the tag.
    EXPECT_EQ(ExtractorVersion().version, "2099.02.02");
    // The temporary download file must be gone once it has been moved into place.
    EXPECT_FALSE(std::filesystem::exists(target + ".download"));
    EXPECT_NE(LastLogLine().find("Updated to 2099.02.02"), std::string::npos) << LastLogLine();
}

TEST_F(ExtractorUpdateTest, WithNoExtractorAnywhereThePerUserCopyIsFetched)
{
    // With no extractor found anywhere, the update still installs the per-user copy and points
    // ExtractorPath at it.
    SetExtractorPath({});
    ASSERT_EQ(RunExtractorUpdate(hosts, settings, target).outcome, ExtractorUpdateOutcome::Replaced);
    EXPECT_EQ(ExtractorPath(), target);
    EXPECT_EQ(ReadBytes(target), kWorkingProgram);
}

TEST_F(ExtractorUpdateTest, TheSameTagWithTheCopyPresentDownloadsNothingButAMissingCopyComesBack)
{
    ASSERT_EQ(RunExtractorUpdate(hosts, settings, target).outcome, ExtractorUpdateOutcome::Replaced);
    EXPECT_EQ(Downloads(), 1);
    // The stored tag equals the release tag and the file exists, so the second run reports
    // UpToDate and the download count stays at 1.
    EXPECT_EQ(RunExtractorUpdate(hosts, settings, target).outcome, ExtractorUpdateOutcome::UpToDate);
    EXPECT_EQ(Downloads(), 1);
    EXPECT_NE(LastLogLine().find("Up to date (2099.02.02)"), std::string::npos) << LastLogLine();
    // Deleting the file makes the next run download again, even though the tag is still stored.
    std::filesystem::remove(target);
    ASSERT_EQ(RunExtractorUpdate(hosts, settings, target).outcome, ExtractorUpdateOutcome::Replaced);
    EXPECT_EQ(Downloads(), 2);
}

// An extractor the program did not put there (a distribution's package on
// PATH, one shipped beside the program) is used as it is: nothing is asked
// for, nothing is written.
TEST_F(ExtractorUpdateTest, AnExtractorInstalledElsewhereIsLeftAlone)
{
    const std::string system = Path("usr/bin/yt-dlp");
    std::filesystem::create_directories(Path("usr/bin"));
    WriteBytes(system, "#!/bin/sh\necho 2020.01.01\n");
    chmod(system.c_str(), 0755);
    SetExtractorPath(system);
    EXPECT_EQ(RunExtractorUpdate(hosts, settings, target).outcome, ExtractorUpdateOutcome::NotOurs);
    // NotOurs is decided before any request is sent.
    EXPECT_TRUE(server->Requests().empty());
    EXPECT_EQ(ReadBytes(system), "#!/bin/sh\necho 2020.01.01\n");
    EXPECT_FALSE(std::filesystem::exists(target));
    // Not even the per-user folder is created.
    EXPECT_FALSE(std::filesystem::exists(Path("state/Corvane")));
    EXPECT_EQ(ExtractorPath(), system);
    EXPECT_EQ(IniReadString(settings, "YouTube", "YtdlpVersion", "", 64), "");
    EXPECT_NE(LastLogLine().find("is not the per-user copy"), std::string::npos) << LastLogLine();
}

TEST_F(ExtractorUpdateTest, AnythingButAFileMatchingItsPublishedChecksumChangesNothing)
{
    std::filesystem::create_directories(Path("state/Corvane"));
    const std::string old = "#!/bin/sh\necho 2020.01.01\n";
    const std::string other = "#!/bin/sh\necho 2099.02.02 from elsewhere\n";
    struct Case {
        const char* what;
        std::string release;
        std::string program;
        std::optional<std::string> sums;   // nullopt: not published
        std::string assetLocation;         // empty: the server's own TLS address
        ExtractorUpdateOutcome outcome;
        const char* logged;
    };
    const Case cases[] = {
        {"no checksum list", R"({"tag_name":"2099.02.02"})", kWorkingProgram, std::nullopt, "",
         ExtractorUpdateOutcome::NoChecksum, "publishes no SHA-256"},
        {"the list does not name the file", R"({"tag_name":"2099.02.02"})", kWorkingProgram,
         Sha256Of(kWorkingProgram, dir) + "  yt-dlp.exe\n", "", ExtractorUpdateOutcome::NoChecksum,
         "publishes no SHA-256"},
        {"a file other than the listed one", R"({"tag_name":"2099.02.02"})", other, std::string(), "",
         ExtractorUpdateOutcome::ChecksumMismatch, "does not match its published SHA-256"},
        {"the download sent to plain HTTP", R"({"tag_name":"2099.02.02"})", kWorkingProgram, std::string(),
         "http://127.0.0.1:9/assets/extractor", ExtractorUpdateOutcome::DownloadFailed, "failed"},
        {"blank after the colon", R"({"tag_name": "2099.02.02"})", kWorkingProgram, std::string(), "",
         ExtractorUpdateOutcome::NoRelease, "no release information"},
        {"no tag", R"({"message": "Not Found"})", kWorkingProgram, std::string(), "", ExtractorUpdateOutcome::NoRelease,
         "no release information"},
        {"a file that does not run", R"({"tag_name":"2099.02.02"})", std::string("\x7f" "ELF garbage", 12),
         std::string(), "", ExtractorUpdateOutcome::DoesNotRun, "does not run"},
        {"a program that fails", R"({"tag_name":"2099.02.02"})", "#!/bin/sh\nexit 1\n", std::string(), "",
         ExtractorUpdateOutcome::DoesNotRun, "does not run"},
        {"a program that says nothing", R"({"tag_name":"2099.02.02"})", "#!/bin/sh\nexit 0\n", std::string(), "",
         ExtractorUpdateOutcome::DoesNotRun, "does not run"},
    };
    for (const Case& c : cases) {
        // Each case starts from the same old executable copy, so an unchanged file proves nothing
        // was installed.
        WriteBytes(target, old);
        chmod(target.c_str(), 0755);
        release = c.release;
        program = c.program;
        // An empty text stands for the list that matches what is served.
        sums = c.sums && c.sums->empty() ? MatchingSums(kWorkingProgram) : c.sums;
        // For run failures with a different program, the list is rebuilt to match that program, so
        // the checksum passes and only the run check can reject it; the mismatch case is excluded
        // because its outcome differs.
        if (c.program != kWorkingProgram && c.outcome == ExtractorUpdateOutcome::DoesNotRun)
            sums = MatchingSums(c.program);
        assetLocation = c.assetLocation;
        // Each case must leave the file, the path and the ini tag as they were, with no temporary
        // file left behind.
        EXPECT_EQ(RunExtractorUpdate(hosts, settings, target).outcome, c.outcome) << c.what;
        EXPECT_EQ(ReadBytes(target), old) << c.what;
        EXPECT_EQ(ExtractorPath(), target) << c.what;
        EXPECT_EQ(IniReadString(settings, "YouTube", "YtdlpVersion", "", 64), "") << c.what;
        EXPECT_FALSE(std::filesystem::exists(target + ".download")) << c.what;
        EXPECT_FALSE(std::filesystem::exists(target + ".download.new")) << c.what;
        EXPECT_NE(LastLogLine().find(c.logged), std::string::npos) << c.what << ": " << LastLogLine();
    }
    // No server at all.
    server.reset();
    EXPECT_EQ(RunExtractorUpdate(hosts, settings, target).outcome, ExtractorUpdateOutcome::NoRelease);
}

TEST(ExtractorRelease, TagNeedsTheExactKeyAndStaysASimpleName)
{
    // Only the exact key with no space before or after its colon yields a tag; a value with path
    // separators or a newline, an unterminated value or an empty one all give "".
    EXPECT_EQ(ReleaseTag(R"({"tag_name":"2025.01.15"})"), "2025.01.15");
    EXPECT_EQ(ReleaseTag(R"({"tag_name" :"2025.01.15"})"), "");
    EXPECT_EQ(ReleaseTag(R"({"tag_name":"../../x"})"), "");
    EXPECT_EQ(ReleaseTag("{\"tag_name\":\"a\nb\"}"), "");
    EXPECT_EQ(ReleaseTag(R"({"tag_name":"unterminated)"), "");
    EXPECT_EQ(ReleaseTag(R"({"tag_name":""})"), "");
}

}  // namespace
