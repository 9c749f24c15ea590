// The extractor's self-update against a local TLS server standing in for
// the release API and its downloads.
#include "YouTubeTestSupport.h"

#include "../net/NetTestSupport.h"
#include "storage/IniFile.h"
#include "youtube/ExtractorUpdate.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

const char* kWorkingProgram = "#!/bin/sh\necho 2099.02.02\n";

class ExtractorUpdateTest : public ExtractorTest {
protected:
    void SetUp() override
    {
        ExtractorTest::SetUp();
        setenv("no_proxy", "*", 1);
        SetHttpTimeouts({3000, 2000, 20000});
        SetHttpTrustedCaFile(nettest::Certificate().certificatePem);
        server = std::make_unique<LocalHttpServer>(
            [this](const SeenRequest& r, ServerConnection& c) {
                if (r.target == "/repos/yt-dlp/yt-dlp/releases/latest")
                    c.Send(HttpResponse(200, release));
                else if (r.target == "/yt-dlp/yt-dlp/releases/latest/download/" + ExtractorAssetName())
                    c.Send(RedirectResponse(302, "https://" + server->HostPort() + "/assets/extractor"));
                else if (r.target == "/assets/extractor")
                    c.Send(HttpResponse(200, program));
                else
                    c.Send(HttpResponse(404, "not here"));
            },
            &nettest::Certificate());
        ASSERT_TRUE(server->Running());
        hosts = {server->HostPort(), server->HostPort()};
        settings = Path("Corvane.ini");
        target = Path("state/Corvane/yt-dlp");
        SetExtractorPath(Path("old/yt-dlp"));
    }
    void TearDown() override
    {
        server.reset();
        SetHttpTimeouts(HttpTimeouts{});
        SetHttpTrustedCaFile({});
        ExtractorTest::TearDown();
    }
    int Downloads() const
    {
        int n = 0;
        for (const SeenRequest& r : server->Requests())
            n += r.target == "/assets/extractor";
        return n;
    }

    std::string release = R"({"url": "x", "tag_name":"2099.02.02", "name": "yt-dlp 2099.02.02"})";
    std::string program = kWorkingProgram;
    std::unique_ptr<LocalHttpServer> server;
    ExtractorReleaseHosts hosts;
    std::string settings, target;
};

TEST_F(ExtractorUpdateTest, FirstRunInstallsTheReleaseAndRemembersItsTag)
{
    std::filesystem::create_directories(Path("state/Corvane"));
    WriteBytes(target, "#!/bin/sh\necho old\n");  // a copy exists, but no tag was stored
    ASSERT_TRUE(RunExtractorUpdate(hosts, settings, target));
    EXPECT_EQ(ReadBytes(target), kWorkingProgram);
    struct stat st{};
    ASSERT_EQ(stat(target.c_str(), &st), 0);
    EXPECT_TRUE(st.st_mode & S_IXUSR);
    EXPECT_EQ(ExtractorPath(), target);
    EXPECT_EQ(IniReadString(settings, "YouTube", "YtdlpVersion", "", 64), "2099.02.02");
    EXPECT_EQ(ExtractorVersion().version, "2099.02.02");
    EXPECT_FALSE(std::filesystem::exists(target + ".download"));
}

TEST_F(ExtractorUpdateTest, TheSameTagWithTheCopyPresentDownloadsNothingButAMissingCopyComesBack)
{
    ASSERT_TRUE(RunExtractorUpdate(hosts, settings, target));
    EXPECT_EQ(Downloads(), 1);
    EXPECT_FALSE(RunExtractorUpdate(hosts, settings, target));
    EXPECT_EQ(Downloads(), 1);
    std::filesystem::remove(target);
    ASSERT_TRUE(RunExtractorUpdate(hosts, settings, target));
    EXPECT_EQ(Downloads(), 2);
}

TEST_F(ExtractorUpdateTest, UnusableAnswersChangeNothing)
{
    std::filesystem::create_directories(Path("state/Corvane"));
    const std::string old = "#!/bin/sh\necho 2020.01.01\n";
    struct Case {
        const char* what;
        std::string release;
        std::string program;
    } cases[] = {
        {"blank after the colon", R"({"tag_name": "2099.02.02"})", kWorkingProgram},
        {"no tag", R"({"message": "Not Found"})", kWorkingProgram},
        {"a file that does not run", R"({"tag_name":"2099.02.02"})", std::string("\x7f" "ELF garbage", 12)},
        {"a program that fails", R"({"tag_name":"2099.02.02"})", "#!/bin/sh\nexit 1\n"},
        {"a program that says nothing", R"({"tag_name":"2099.02.02"})", "#!/bin/sh\nexit 0\n"},
    };
    for (const Case& c : cases) {
        WriteBytes(target, old);
        chmod(target.c_str(), 0755);
        release = c.release;
        program = c.program;
        EXPECT_FALSE(RunExtractorUpdate(hosts, settings, target)) << c.what;
        EXPECT_EQ(ReadBytes(target), old) << c.what;
        EXPECT_EQ(ExtractorPath(), Path("old/yt-dlp")) << c.what;
        EXPECT_EQ(IniReadString(settings, "YouTube", "YtdlpVersion", "", 64), "") << c.what;
        EXPECT_FALSE(std::filesystem::exists(target + ".download")) << c.what;
    }
    // No server at all.
    server.reset();
    EXPECT_FALSE(RunExtractorUpdate(hosts, settings, target));
}

TEST(ExtractorRelease, TagNeedsTheExactKeyAndStaysASimpleName)
{
    EXPECT_EQ(ReleaseTag(R"({"tag_name":"2025.01.15"})"), "2025.01.15");
    EXPECT_EQ(ReleaseTag(R"({"tag_name" :"2025.01.15"})"), "");
    EXPECT_EQ(ReleaseTag(R"({"tag_name":"../../x"})"), "");
    EXPECT_EQ(ReleaseTag("{\"tag_name\":\"a\nb\"}"), "");
    EXPECT_EQ(ReleaseTag(R"({"tag_name":"unterminated)"), "");
    EXPECT_EQ(ReleaseTag(R"({"tag_name":""})"), "");
}

}  // namespace
