// The YouTube cache's size and clearing, on a folder made by each test.
#include "youtube/YouTubeCache.h"

#include "../settings/SettingsTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>

namespace fs = std::filesystem;

namespace {

// Tests the YouTube cache helpers on a folder each test makes afresh under TempFolderTest. Only
// top-level entries whose names start with "yt-" count as cache files: they are sized, cleared,
// evicted oldest first past a megabyte limit, and looked up by a checked id. Links are removed
// without touching their targets, and subfolders and other files stay. Put writes files of a given
// size so only names, sizes and write times matter.
class YouTubeCacheTest : public TempFolderTest {
protected:
    void SetUp() override
    {
        TempFolderTest::SetUp();
        cache = Path("cache");
        fs::create_directories(cache);
    }
    // The content is filler; only the name and the byte count matter.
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

    // 1000 + 0 + 700 + 20 = 1720 bytes across the four top-level yt- files; the other-named files
    // and the subfolder's file are not counted, and ClearCache reports those four removed.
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

    // The link counts as zero bytes, so its 5000-byte target is not followed, yet clearing removes
    // the link itself.
    EXPECT_EQ(CacheSize(cache), 0u);
    EXPECT_EQ(ClearCache(cache), 1);
    // symlink_status checks the link itself; plain exists would follow it to the target.
    EXPECT_FALSE(fs::exists(fs::symlink_status(cache + "/yt-link.m4a")));
    EXPECT_EQ(fs::file_size(Path("elsewhere.m4a")), 5000u);
}

TEST_F(YouTubeCacheTest, AMissingFolderIsAnEmptyCache)
{
    // A missing folder gives zero size and zero removals rather than an error.
    EXPECT_EQ(CacheSize(Path("none")), 0u);
    EXPECT_EQ(ClearCache(Path("none")), 0);
}

TEST_F(YouTubeCacheTest, TheUserCacheLivesUnderXdgCacheHome)
{
    const char* old = std::getenv("XDG_CACHE_HOME");
    // The old value is kept so the variable can be put back before the checks, whatever their
    // result.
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

    // YouTubeCacheDir puts its folder under XDG_CACHE_HOME and creates it.
    EXPECT_EQ(folder, Path("xdg") + "/Corvane");
    EXPECT_TRUE(fs::is_directory(folder));
    EXPECT_EQ(size, 10u);
    EXPECT_EQ(removed, 1);
}

}  // namespace

namespace {

// Backdates a file's write time so the eviction order is fixed by the test.
void SetWriteTime(const std::string& path, int secondsAgo)
{
    fs::last_write_time(path, fs::file_time_type::clock::now() - std::chrono::seconds(secondsAgo));
}

TEST_F(YouTubeCacheTest, OverTheLimitTheOldestGoFirstUntilItFits)
{
    // The yt- files total 3 MiB; keep.txt's 3 MiB does not count because its name is not a cache
    // name.
    const std::size_t mb = 1048576;
    Put("yt-old.m4a", mb);
    Put("yt-old.v2", 0);
    Put("yt-middle.m4a", mb);
    Put("yt-new.m4a", mb);
    Put("keep.txt", 3 * mb);
    SetWriteTime(cache + "/yt-old.m4a", 300);
    SetWriteTime(cache + "/yt-old.v2", 250);
    SetWriteTime(cache + "/yt-middle.m4a", 200);
    SetWriteTime(cache + "/yt-new.m4a", 100);

    // A limit of zero or below removes nothing.
    EXPECT_EQ(EnforceCacheLimit(cache, 0), 0);
    EXPECT_EQ(EnforceCacheLimit(cache, -5), 0);
    EXPECT_EQ(EnforceCacheLimit(cache, 3), 0);  // exactly at the limit
    // At a limit of 2 the oldest file (300 s) goes, leaving 2 MiB, and eviction stops; the empty
    // marker (250 s) stays.
    EXPECT_EQ(EnforceCacheLimit(cache, 2), 1);  // the oldest goes; at the limit it stops
    EXPECT_FALSE(fs::exists(cache + "/yt-old.m4a"));
    EXPECT_TRUE(fs::exists(cache + "/yt-old.v2"));
    EXPECT_TRUE(fs::exists(cache + "/yt-middle.m4a"));
    // At 1 the marker (250 s) goes before the middle file (200 s), leaving 1 MiB: two removals.
    EXPECT_EQ(EnforceCacheLimit(cache, 1), 2);  // the empty marker was older than the middle file
    EXPECT_FALSE(fs::exists(cache + "/yt-old.v2"));
    EXPECT_FALSE(fs::exists(cache + "/yt-middle.m4a"));
    EXPECT_TRUE(fs::exists(cache + "/yt-new.m4a"));
    EXPECT_TRUE(fs::exists(cache + "/keep.txt"));
}

TEST_F(YouTubeCacheTest, CachedAudioIsFoundByExtensionOrder)
{
    EXPECT_EQ(FindCachedFile(cache, "abc"), "");
    Put("yt-abc.opus", 10);
    // Found in the order m4a, mp3, opus: each added file of a preferred extension takes over.
    EXPECT_EQ(FindCachedFile(cache, "abc"), cache + "/yt-abc.opus");
    Put("yt-abc.mp3", 10);
    EXPECT_EQ(FindCachedFile(cache, "abc"), cache + "/yt-abc.mp3");
    Put("yt-abc.m4a", 10);
    // The quote and pipe are dropped from the id before lookup, so it finds the abc file.
    EXPECT_EQ(FindCachedFile(cache, "a\"b|c"), cache + "/yt-abc.m4a");  // sanitized like every id
    Put("yt-abc.v2", 0);
    Put("yt-abc.refresh.m4a", 10);
    // Neither the marker nor the refreshed copy is returned as the cached audio.
    EXPECT_EQ(FindCachedFile(cache, "abc"), cache + "/yt-abc.m4a");
}

TEST_F(YouTubeCacheTest, IdsThatCouldLeaveTheFolderAreRefused)
{
    // A real yt-x.m4a one level up would be found if "../yt-x" were accepted.
    WriteBytes(Path("yt-x.m4a"), "outside");
    for (const char* id : {"../yt-x", "..", "a/b", "x y", "a.b", "\xc3\xa9t\xc3\xa9", ""}) {
        EXPECT_EQ(CacheId(id), "") << id;
        EXPECT_EQ(FindCachedFile(cache, id), "") << id;
        EXPECT_FALSE(CreateMarker(cache, id)) << id;
    }
    // Letters, digits, dashes and underscores pass unchanged.
    EXPECT_EQ(CacheId("dQw4w9WgXcQ"), "dQw4w9WgXcQ");
    EXPECT_EQ(CacheId("a-b_c"), "a-b_c");
}

TEST_F(YouTubeCacheTest, ARefreshedCopyReplacesTheOldFileAndMarksIt)
{
    Put("yt-abc.webm", 100);
    WriteBytes(cache + "/yt-abc.refresh.m4a", "fresh");
    EXPECT_EQ(FindRefreshedFile(cache, "abc"), cache + "/yt-abc.refresh.m4a");
    // With a different extension, the old webm is removed and the copy takes the m4a name, with a
    // marker written.
    ASSERT_TRUE(PromoteRefreshedFile(cache, "abc"));
    EXPECT_FALSE(fs::exists(cache + "/yt-abc.webm"));
    EXPECT_EQ(ReadBytes(cache + "/yt-abc.m4a"), "fresh");
    EXPECT_TRUE(fs::exists(cache + "/yt-abc.v2"));
    EXPECT_EQ(FindRefreshedFile(cache, "abc"), "");
    // With no refreshed copy left, promotion reports false.
    EXPECT_FALSE(PromoteRefreshedFile(cache, "abc"));

    // Same extension: replaced in one rename.
    WriteBytes(cache + "/yt-abc.refresh.m4a", "fresher");
    ASSERT_TRUE(PromoteRefreshedFile(cache, "abc"));
    EXPECT_EQ(ReadBytes(cache + "/yt-abc.m4a"), "fresher");
}

TEST_F(YouTubeCacheTest, TheLegacyFolderGoesOnlyWhenItIsARealFolderOfOurs)
{
    const std::string legacy = Path("Corvane");
    fs::create_directories(legacy);
    WriteBytes(legacy + "/yt-a.m4a", "a");
    // A folder holding only cache files is removed entirely.
    CleanLegacyCache(legacy);
    EXPECT_FALSE(fs::exists(legacy));

    // A link planted in its place is left alone, and so is what it points at.
    fs::create_directories(Path("victim"));
    WriteBytes(Path("victim/yt-b.m4a"), "b");
    fs::create_directory_symlink(Path("victim"), legacy);
    // A link in the folder's place is not followed, so the files it points at survive.
    CleanLegacyCache(legacy);
    EXPECT_TRUE(fs::exists(Path("victim/yt-b.m4a")));

    // Files of others in the folder stay, and so does the folder then.
    fs::remove(legacy);
    fs::create_directories(legacy);
    WriteBytes(legacy + "/yt-c.m4a", "c");
    WriteBytes(legacy + "/other.txt", "o");
    // Cache files go, but another file remains, so the folder stays.
    CleanLegacyCache(legacy);
    EXPECT_FALSE(fs::exists(legacy + "/yt-c.m4a"));
    EXPECT_TRUE(fs::exists(legacy + "/other.txt"));
}

}  // namespace
