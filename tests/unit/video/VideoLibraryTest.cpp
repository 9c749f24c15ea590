// Finding libmpv: the order of attempts, what the log says about each, the
// reasons kept for the warning box, and which names count as video.
#include "log/Log.h"
#include "video/MpvLibrary.h"
#include "video/VideoUrls.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace {

class VideoLibraryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The folder is unique per process and test name, and is cleared first so leftovers from
        // an earlier run cannot change what is found.
        dir_ = fs::temp_directory_path() / ("corvane-mpv-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_ / "lib");
        logPath_ = (dir_ / "test.log").string();
        // The log is started before the reset, so each test's search is written to its own fresh
        // file.
        LogStart(logPath_);
        ResetMpvLibraryForTests();
    }
    void TearDown() override
    {
        LogStop();
        ResetMpvLibraryForTests();
        unsetenv("CORVANE_LIB_DIR");
        unsetenv("CORVANE_MPV_SYSTEM_SEARCH");
        fs::remove_all(dir_);
    }

    // The MPV lines of the log, without their time stamps.
    std::vector<std::string> MpvLines() const
    {
        std::ifstream in(logPath_);
        std::vector<std::string> lines;
        std::string line;
        while (std::getline(in, line)) {
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            const size_t at = line.find("[MPV] ");
            if (at != std::string::npos)
                lines.push_back(line.substr(at + 6));
        }
        return lines;
    }

    // Searches only the test's lib folder for the three names, in the order .so.2, .so.1, .so.
    MpvSearch OnlyLibFolder() const
    {
        MpvSearch s;
        s.names = {"libmpv.so.2", "libmpv.so.1", "libmpv.so"};
        s.libDir = (dir_ / "lib").string();
        s.systemSearch = false;
        return s;
    }

    std::string Lib(const char* name) const { return (dir_ / "lib" / name).string(); }

    fs::path dir_;
    std::string logPath_;
};

TEST_F(VideoLibraryTest, EmptyLibFolderLogsEveryPathAndKeepsTheLastReason)
{
    EXPECT_FALSE(LoadMpvLibraryFrom(OnlyLibFolder()));
    // Each missing name is logged with its path. The summary and VideoLoadError keep the reason
    // for the last name, libmpv.so.
    const std::vector<std::string> expected = {
        "Trying dlopen: " + Lib("libmpv.so.2"), "  -> file not present at this path",
        "Trying dlopen: " + Lib("libmpv.so.1"), "  -> file not present at this path",
        "Trying dlopen: " + Lib("libmpv.so"),   "  -> file not present at this path",
        "All load attempts failed. Last error: File not found: " + Lib("libmpv.so"),
    };
    EXPECT_EQ(MpvLines(), expected);
    EXPECT_EQ(VideoLoadError(), "File not found: " + Lib("libmpv.so"));
}

TEST_F(VideoLibraryTest, BrokenOrForeignLibrariesAreRefusedWithTheirReason)
{
    // Not a library at all: the loader's own message is kept.
    std::ofstream(Lib("libmpv.so.2")) << "not an ELF file";
    // A real library without the player's entry points: stops at the first one.
    fs::create_symlink("/lib/x86_64-linux-gnu/libz.so.1", Lib("libmpv.so.1"));

    EXPECT_FALSE(LoadMpvLibraryFrom(OnlyLibFolder()));
    const std::vector<std::string> lines = MpvLines();
    // Only the first six lines are checked; lines after the failed entry point are not pinned.
    ASSERT_GE(lines.size(), 6u);
    EXPECT_EQ(lines[0], "Trying dlopen: " + Lib("libmpv.so.2"));
    EXPECT_EQ(lines[1].rfind("  -> failed: ", 0), 0u) << lines[1];
    EXPECT_EQ(lines[2], "Trying dlopen: " + Lib("libmpv.so.1"));
    EXPECT_EQ(lines[3], "  -> loaded OK");
    EXPECT_EQ(lines[4], "Library loaded, resolving exports...");
    // The linked libz.so.1 loads, but resolving stops at mpv_create, and that dlsym message
    // becomes the kept reason.
    EXPECT_EQ(lines[5].rfind("dlsym(\"mpv_create\") failed: ", 0), 0u) << lines[5];
    EXPECT_EQ(VideoLoadError().rfind("dlsym(\"mpv_create\") failed: ", 0), 0u) << VideoLoadError();
}

TEST_F(VideoLibraryTest, BareNameComesFirstAndResolvesEveryEntryPoint)
{
    MpvSearch s = OnlyLibFolder();
    s.systemSearch = true;
    // This passes only where the system loader finds libmpv.so.2 by its bare name. The lib folder
    // is then never tried.
    ASSERT_TRUE(LoadMpvLibraryFrom(s)) << VideoLoadError();
    const std::vector<std::string> expected = {"Trying dlopen (bare): libmpv.so.2", "  -> loaded OK",
                                               "Library loaded, resolving exports..."};
    EXPECT_EQ(MpvLines(), expected);
    EXPECT_TRUE(VideoLoadError().empty());
    const MpvApi& api = Mpv();
    // Each checked entry point of the resolved API must be non-null.
    for (const void* fn : {(const void*)api.create, (const void*)api.initialize, (const void*)api.terminateDestroy,
                           (const void*)api.waitEvent, (const void*)api.errorString, (const void*)api.freeNodeContents})
        EXPECT_NE(fn, nullptr);
}

TEST_F(VideoLibraryTest, HiddenLibraryIsLookedForOnceAndVideoFilesAreNotVideo)
{
    // The environment points VideoAvailable's own search at the empty folder with system search
    // off.
    setenv("CORVANE_LIB_DIR", (dir_ / "lib").c_str(), 1);
    setenv("CORVANE_MPV_SYSTEM_SEARCH", "0", 1);
    EXPECT_FALSE(VideoAvailable());
    const size_t linesAfterFirst = MpvLines().size();
    // Seven lines are written: two for each of the three names plus the summary.
    EXPECT_EQ(linesAfterFirst, 7u);
    EXPECT_FALSE(VideoAvailable());
    EXPECT_FALSE(IsVideoFile("/media/film.mkv"));
    // The second VideoAvailable and IsVideoFile add no lines, so the failed search is not
    // repeated. A .mkv counts as video only when the library is present.
    EXPECT_EQ(MpvLines().size(), linesAfterFirst);
    EXPECT_FALSE(VideoLoadError().empty());
}

TEST(VideoNames, ExtensionsThatGoToTheVideoEngine)
{
    const struct {
        const char* path;
        bool video;
    } cases[] = {
        {"/a/film.mkv", true},  {"/a/FILM.MKV", true},   {"/a/clip.m2ts", true}, {"/a/x.rmvb", true},
        {"/a/x.mpeg", true},    {"/a/song.mp4", false},  {"/a/x.wmv", false},    {"/a/song.mp3", false},
        {"/a/noext", false},    {"/a/dir.mkv/file", false}, {"/a/.mkv", true},   {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(HasPlayableVideoExtension(c.path), c.video) << c.path;
}

TEST(VideoNames, VideoSiteLinks)
{
    const struct {
        const char* url;
        bool video;
    } cases[] = {
        {"https://www.youtube.com/watch?v=abc", true},
        {"https://youtu.be/abc", true},
        {"https://www.youtube.com/playlist?list=PL1", true},
        {"https://www.YouTube.com/watch?v=abc", false},  // the test is case-sensitive
        {"https://www.youtube.com/channel/x", false},
        {"http://radio.example/stream.mp3", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsVideoServiceUrl(c.url), c.video) << c.url;
}

}  // namespace
