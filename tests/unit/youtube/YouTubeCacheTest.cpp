// The YouTube cache's size and clearing, on a folder made by each test.
#include "youtube/YouTubeCache.h"

#include "../settings/SettingsTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace fs = std::filesystem;

namespace {

class YouTubeCacheTest : public TempFolderTest {
protected:
    void SetUp() override
    {
        TempFolderTest::SetUp();
        cache = Path("cache");
        fs::create_directories(cache);
    }
    void Put(const std::string& name, size_t bytes) { WriteBytes(cache + "/" + name, std::string(bytes, 'x')); }

    std::string cache;
};

TEST_F(YouTubeCacheTest, CountsAndRemovesOnlyTheCacheFiles)
{
    Put("yt-abc.m4a", 1000);           // audio
    Put("yt-abc.v2", 0);               // chapters marker
    Put("yt-def.refresh.webm", 700);   // refreshed copy
    Put("yt-noext", 20);               // names without an extension count too
    Put("notes.txt", 300);             // not ours
    Put("ytabc.m4a", 50);              // no dash: not ours
    fs::create_directories(cache + "/yt-folder");
    WriteBytes(cache + "/yt-folder/yt-inner.m4a", std::string(400, 'y'));

    EXPECT_EQ(CacheSize(cache), 1720u);
    EXPECT_EQ(ClearCache(cache), 4);

    EXPECT_EQ(CacheSize(cache), 0u);
    for (const char* kept : {"notes.txt", "ytabc.m4a", "yt-folder/yt-inner.m4a"})
        EXPECT_TRUE(fs::exists(cache + "/" + kept)) << kept;
    for (const char* gone : {"yt-abc.m4a", "yt-abc.v2", "yt-def.refresh.webm", "yt-noext"})
        EXPECT_FALSE(fs::exists(cache + "/" + gone)) << gone;
}

TEST_F(YouTubeCacheTest, ALinkGoesButWhatItPointsAtStays)
{
    WriteBytes(Path("elsewhere.m4a"), std::string(5000, 'z'));
    fs::create_symlink(Path("elsewhere.m4a"), cache + "/yt-link.m4a");

    EXPECT_EQ(CacheSize(cache), 0u);
    EXPECT_EQ(ClearCache(cache), 1);
    EXPECT_FALSE(fs::exists(fs::symlink_status(cache + "/yt-link.m4a")));
    EXPECT_EQ(fs::file_size(Path("elsewhere.m4a")), 5000u);
}

TEST_F(YouTubeCacheTest, AMissingFolderIsAnEmptyCache)
{
    EXPECT_EQ(CacheSize(Path("none")), 0u);
    EXPECT_EQ(ClearCache(Path("none")), 0);
}

TEST_F(YouTubeCacheTest, TheUserCacheLivesUnderXdgCacheHome)
{
    const char* old = std::getenv("XDG_CACHE_HOME");
    const std::string saved = old ? old : "";
    setenv("XDG_CACHE_HOME", Path("xdg").c_str(), 1);
    const std::string folder = YouTubeCacheDir();
    WriteBytes(folder + "/yt-one.mp3", std::string(10, 'a'));
    const std::uint64_t size = CacheSize();
    const int removed = ClearCache();
    if (old)
        setenv("XDG_CACHE_HOME", saved.c_str(), 1);
    else
        unsetenv("XDG_CACHE_HOME");

    EXPECT_EQ(folder, Path("xdg") + "/Corvane");
    EXPECT_TRUE(fs::is_directory(folder));
    EXPECT_EQ(size, 10u);
    EXPECT_EQ(removed, 1);
}

}  // namespace
