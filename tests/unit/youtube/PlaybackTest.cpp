// Getting a video's audio and playing it: the cache download with its
// marker, downloads into the user's folder, the refresh of old cache files,
// and the three ways PlayYouTube starts (cache, hybrid stream, download
// first), on the real engine ("No sound") with a real AAC file.
#include "YouTubeTestSupport.h"

#include "../audio/AudioTestSupport.h"
#include "../effects/EffectsTestSupport.h"
#include "app/AppMessages.h"
#include "playback/PlaybackSession.h"
#include "playlist/Playlist.h"
#include "speech/AnnouncementQueue.h"
#include "storage/Database.h"
#include "storage/Settings.h"
#include "tempo/TempoProcessor.h"
#include "youtube/HybridStream.h"
#include "youtube/YouTubeCache.h"
#include "youtube/YouTubeDownloads.h"
#include "youtube/YouTubePlayback.h"

#include <gtest/gtest.h>
#include <mutex>

namespace fs = std::filesystem;

namespace {

// Tests getting and playing a video's audio through the extractor set up by ExtractorTest, steered
// by the FAKE_YTDLP_* environment variables, on the real audio engine. Messages the subsystem
// posts are caught by KeepMessage under g_postedLock; Heard replays the announcement posts and
// returns what was spoken. Calls() counts extractor runs, so a test can tell a cache hit from a
// download. UseFakeStream swaps in FakeStream's static clock so hybrid tests can control the
// stream position the switch to the cached file must match.
TEST(YouTubeFileNames, TitlesBecomeSafeFileNames)
{
    struct Case {
        const char* title;
        const char* name;
    } cases[] = {
        {"Artist: Song?", "Artist  Song"},
        {"  a/b\\c*d\"e<f>g|h  ", "a b c d e f g h"},
        {"tab\there\nline", "tabhereline"},
        {"?*:", "video"},
        {"", "video"},
        {"..", "video"},
        {"Caf\xc3\xa9 \xe2\x80\x94 live", "Caf\xc3\xa9 \xe2\x80\x94 live"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FileNameFromTitle(c.title), c.name) << c.title;
    // Cut at 150 bytes without splitting a character.
    std::string longTitle(149, 'a');
    longTitle += "\xc3\xa9zzz";
    EXPECT_EQ(FileNameFromTitle(longTitle), std::string(149, 'a'));
    // With only one-byte characters the cut lands exactly at 150.
    EXPECT_EQ(FileNameFromTitle(std::string(300, 'b')).size(), 150u);
}

// Messages the subsystem posts to the main window, kept for the test.
std::mutex g_postedLock;
// Ids carried by WM_YOUTUBE_HYBRID posts, in arrival order; read only under g_postedLock.
std::vector<std::string> g_hybridIds;
// Count of WM_ANNOUNCE posts not yet replayed by Heard.
int g_announcements = 0;

// Only counts announcements and records hybrid ids; a hybrid post whose payload is not a
// TextPayload is ignored.
void KeepMessage(PostedMessage&& m)
{
    std::lock_guard lock(g_postedLock);
    if (m.message == msg::WM_ANNOUNCE)
        ++g_announcements;
    if (m.message == msg::WM_YOUTUBE_HYBRID)
        if (auto* p = dynamic_cast<TextPayload*>(m.payload.get()))
            g_hybridIds.push_back(p->text);
}
// Commands are discarded; these tests check only messages.
void DropCommand(PostedCommand) {}

// The first phase as a stand-in engine: a clock that starts with the stream.
struct FakeStream {
    // The state is static so the plain function pointers in HybridStreamOps can reach it without
    // captures.
    static inline bool started = false;
    static inline bool stopped = false;
    static inline double startedAt = 0;
    static inline double offset = 0;
    static inline std::string url;
    static bool Start(const std::string& u)
    {
        url = u;
        started = true;
        startedAt = audiotest::NowSeconds();
        return true;
    }
    // Elapsed wall time since Start plus offset; a positive offset makes the stream look as if it
    // had played for a while, and a large negative one makes it read below zero.
    static double Position() { return audiotest::NowSeconds() - startedAt + offset; }
    static void Stop() { stopped = true; }
};

class YouTubePlayTest : public ExtractorTest {
protected:
    void SetUp() override
    {
        ExtractorTest::SetUp();
        media = Path("tone.m4a");
        // A 12-second AAC file; the environment variable points the extractor at it as the media
        // to deliver.
        ASSERT_TRUE(audiotest::MakeSineFile(media, 12.0, 440, "-c:a aac -b:a 96k", 44100, 2));
        setenv("FAKE_YTDLP_MEDIA", media.c_str(), 1);
        spoken = std::make_unique<SpokenTexts>();
        SetMessageSinks(&KeepMessage, &DropCommand);
        // Clears the global playlist and the captured messages so each test starts empty.
        g_playlist = Playlist{};
        g_hybridIds.clear();
        g_announcements = 0;
        FakeStream::started = FakeStream::stopped = false;
        FakeStream::offset = 0;
        // The engine must start, or no play can succeed.
        ASSERT_TRUE(AudioStartup());
        cache = YouTubeCacheDir();
    }
    void TearDown() override
    {
        // Workers are waited for before the engine, database and session are torn down, so none of
        // them runs against closed parts; the empty ops restore the default stream.
        WaitForYouTubeWorkers();
        SetHybridStreamOps({});
        AudioShutdown();
        CloseDatabase();
        g_session = PlaybackSession{};
        spoken.reset();
        ExtractorTest::TearDown();
    }
    // What was spoken since the last call, as the main window would speak it.
    std::vector<std::string> Heard()
    {
        std::vector<std::string> all;
        // Each pending announcement post gets one DrainAnnouncements call; the counter is taken
        // under the lock, but the drain runs after the lock is released so posts arriving
        // meanwhile can still take it.
        for (;;) {
            {
                std::lock_guard lock(g_postedLock);
                if (g_announcements == 0)
                    break;
                --g_announcements;
            }
            DrainAnnouncements();
        }
        return spoken->Take();
    }
    void UseFakeStream()
    {
        HybridStreamOps ops;
        ops.available = [] { return true; };
        ops.start = &FakeStream::Start;
        ops.positionSeconds = &FakeStream::Position;
        ops.stop = &FakeStream::Stop;
        SetHybridStreamOps(ops);
    }

    std::string media, cache;
    std::unique_ptr<SpokenTexts> spoken;
};

TEST_F(YouTubePlayTest, DownloadFirstWhenNoStreamCanStartThenFromTheCache)
{
    // No stream ops are set here, so the play downloads first.
    ASSERT_TRUE(PlayYouTube("https://youtu.be/abc123"));
    EXPECT_EQ(Heard(), (std::vector<std::string>{"Downloading audio, Playing"}));
    EXPECT_TRUE(fs::exists(cache + "/yt-abc123.m4a"));
    // The .v2 marker is written beside the audio file.
    EXPECT_TRUE(fs::exists(cache + "/yt-abc123.v2"));
    EXPECT_NE(g_session.output, 0u);
    EXPECT_EQ(Calls().size(), 1u);

    // The second play finds it: no extractor run.
    ASSERT_TRUE(PlayYouTube("abc123"));
    EXPECT_EQ(Heard(), (std::vector<std::string>{"Playing from cache"}));
    EXPECT_EQ(Calls().size(), 1u);
}

TEST_F(YouTubePlayTest, ADamagedCacheFileIsFetchedAfresh)
{
    WriteBytes(cache + "/yt-bad1.m4a", "this is not audio");
    // The marker is present but the audio is not playable, so the file must be fetched again; the
    // size check shows it was replaced by the delivered media.
    WriteBytes(cache + "/yt-bad1.v2", "");
    ASSERT_TRUE(PlayYouTube("bad1"));
    EXPECT_EQ(Heard(), (std::vector<std::string>{"Downloading audio, Playing"}));
    EXPECT_EQ(Calls().size(), 1u);
    EXPECT_EQ(fs::file_size(cache + "/yt-bad1.m4a"), fs::file_size(media));
}

TEST_F(YouTubePlayTest, AFailingExtractorEndsInFailure)
{
    setenv("FAKE_YTDLP_MODE", "fail", 1);
    EXPECT_FALSE(PlayYouTube("abc123"));
    EXPECT_EQ(Heard(), (std::vector<std::string>{"Downloading audio, Failed to play this video"}));
    // An id that could leave the folder fails before any extractor run: the count stays at the
    // single run from abc123 and no "Downloading audio" is spoken.
    EXPECT_FALSE(PlayYouTube("../../etc"));
    EXPECT_EQ(Heard(), (std::vector<std::string>{"Failed to play this video"}));
    EXPECT_EQ(Calls().size(), 1u);
}

TEST_F(YouTubePlayTest, OldCacheFilesAreRefreshedOnceAndPromotedOnTheNextPlay)
{
    // A cached file with no marker is played but refreshed once in the background.
    fs::copy_file(media, cache + "/yt-old1.m4a");  // no chapters, no marker
    ASSERT_TRUE(PlayYouTube("old1"));
    WaitForYouTubeWorkers();
    EXPECT_TRUE(fs::exists(cache + "/yt-old1.refresh.m4a"));
    ASSERT_EQ(Calls().size(), 1u);
    // The second-to-last extractor argument is the output template for the refreshed copy.
    EXPECT_EQ(Calls()[0][Calls()[0].size() - 2], cache + "/yt-old1.refresh.%(ext)s");
    // While the refreshed copy waits, no second refresh starts.
    EXPECT_FALSE(StartRefreshIfNeeded("old1"));

    // The next play promotes the waiting copy: the refresh file goes, the marker appears, and no
    // new extractor run happens.
    ASSERT_TRUE(PlayYouTube("old1"));
    WaitForYouTubeWorkers();
    EXPECT_FALSE(fs::exists(cache + "/yt-old1.refresh.m4a"));
    EXPECT_TRUE(fs::exists(cache + "/yt-old1.v2"));
    EXPECT_EQ(Calls().size(), 1u);
    EXPECT_FALSE(StartRefreshIfNeeded("old1"));  // marked now
}

TEST_F(YouTubePlayTest, HybridStreamSwitchesToTheCachedFileAtTheSamePosition)
{
    UseFakeStream();
    // The stream reports four seconds more than it has actually played, so the switch must land
    // near that later position.
    FakeStream::offset = 4.0;  // the stream has been playing a while
    ASSERT_TRUE(PlayYouTube("hyb1"));
    EXPECT_EQ(FakeStream::url, "https://www.youtube.com/watch?v=hyb1");
    EXPECT_EQ(Heard(), (std::vector<std::string>{"Streaming, effects will activate shortly"}));
    EXPECT_TRUE(HybridActivationPending());
    WaitForYouTubeWorkers();
    std::vector<std::string> ids;
    {
        std::lock_guard lock(g_postedLock);
        ids = g_hybridIds;
    }
    ASSERT_EQ(ids, (std::vector<std::string>{"hyb1"}));

    // The expected position is read just before activating; the 0.5-second tolerance absorbs the
    // time the switch takes.
    const double expected = FakeStream::Position();
    ActivateEffects(ids[0]);
    EXPECT_TRUE(FakeStream::stopped);
    EXPECT_FALSE(HybridActivationPending());
    EXPECT_EQ(Heard(), (std::vector<std::string>{"Effects activated"}));
    EXPECT_NEAR(CurrentPositionSeconds(), expected, 0.5);

    // Said once: a repeated message changes nothing.
    FakeStream::stopped = false;
    // The message for an already activated video leaves the stream running.
    ActivateEffects(ids[0]);
    EXPECT_FALSE(FakeStream::stopped);
}

TEST_F(YouTubePlayTest, ALateDownloadForAnEarlierVideoIsIgnored)
{
    UseFakeStream();
    ASSERT_TRUE(PlayYouTube("first"));
    ASSERT_TRUE(PlayYouTube("second"));
    WaitForYouTubeWorkers();
    Heard();
    // The stream now belongs to "second", so the message for "first" neither stops it nor says
    // anything.
    ActivateEffects("first");
    EXPECT_FALSE(FakeStream::stopped);
    EXPECT_TRUE(Heard().empty());
    ActivateEffects("second");
    EXPECT_TRUE(FakeStream::stopped);
}

TEST_F(YouTubePlayTest, AnEarlyActivationStartsTheFileFromTheBeginningAndCanStayQuiet)
{
    UseFakeStream();
    // With the hybrid announcement turned off, activation speaks nothing.
    g_settings.speech.ytHybrid = false;
    ASSERT_TRUE(PlayYouTube("early"));
    WaitForYouTubeWorkers();
    Heard();
    // A position below one second makes the file start from the beginning instead of seeking.
    FakeStream::offset = -1000;  // the position reads as below one second
    ActivateEffects("early");
    EXPECT_TRUE(FakeStream::stopped);
    EXPECT_LT(CurrentPositionSeconds(), 0.9);
    EXPECT_TRUE(Heard().empty());
}

TEST_F(YouTubePlayTest, DownloadsGoToTheUsersFolderUnderTheTitle)
{
    std::string path;
    ASSERT_TRUE(DownloadToFolder("vid9", "My: Song?", path));
    // The title goes through FileNameFromTitle, so "My: Song?" becomes "My  Song".
    EXPECT_EQ(path, Path("home") + "/Downloads/Corvane/YouTube/My  Song.m4a");
    EXPECT_TRUE(fs::exists(path));
    setenv("FAKE_YTDLP_MODE", "fail", 1);
    EXPECT_FALSE(DownloadToFolder("vid10", "Other", path));
    // A failed download leaves the returned path empty.
    EXPECT_EQ(path, "");
    // With no extractor path set, the download fails.
    SetExtractorPath({});
    EXPECT_FALSE(DownloadToFolder("vid9", "My: Song?", path));
}

}  // namespace
