// The video engine on a real libmpv without a display or a sound server
// (vo=null, ao=null), on short videos made with ffmpeg.
#include "app/AppMessages.h"
#include "app/Commands.h"
#include "i18n/Translations.h"
#include "speech/AnnouncementQueue.h"
#include "speech/ScreenReaderBridge.h"
#include "video/MpvLibrary.h"
#include "video/VideoCommands.h"
#include "video/VideoEngine.h"
#include "video/VideoPlayer.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

namespace fs = std::filesystem;

namespace {

// Guards g_heard, which RecordingReader::Speak fills and Take empties.
std::mutex g_lock;
std::vector<std::string> g_heard;
// Counts WM_ANNOUNCE posts not yet drained; Take calls DrainAnnouncements once for each of them.
std::atomic<int> g_pendingAnnouncements{0};
// Only Next commands with an lParam of 0 count here. Every other command goes to g_otherPosts, so
// a test can require that the end of a video posts nothing else.
std::atomic<int> g_nextPosts{0};
std::atomic<int> g_otherPosts{0};

// A screen reader engine that always reports itself running and records each spoken text, so tests
// can compare announcements exactly.
struct RecordingReader : ScreenReaderEngine {
    RecordingReader() : ScreenReaderEngine("recorder") {}
    bool IsRunning() override { return true; }
    bool Speak(const std::string& text, bool) override
    {
        std::lock_guard lock(g_lock);
        g_heard.push_back(text);
        return true;
    }
    bool StopOutput() override { return true; }
    bool Braille(const std::string&) override { return true; }
    void Unload() override {}
};

void OnMessage(PostedMessage&& m)
{
    if (m.message == msg::WM_ANNOUNCE)
        ++g_pendingAnnouncements;
}

void OnCommand(PostedCommand c)
{
    if (c.id == cmd::Next && c.lParam == 0)
        ++g_nextPosts;
    else
        ++g_otherPosts;
}

// Polls pred every 20 ms. After the deadline it checks once more, so a condition that became true
// during the last sleep still counts.
template <typename Pred>
bool WaitFor(Pred pred, double seconds = 20.0)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!pred()) {
        if (std::chrono::steady_clock::now() > end)
            return pred();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// A failing command is a fatal gtest failure, but inside a helper ASSERT_EQ only returns from
// RunTool; the caller carries on.
void RunTool(const std::string& command)
{
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

class VideoEngineTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // The process id in the folder name keeps concurrent test runs apart.
        dir_ = fs::temp_directory_path() / ("corvane-video-" + std::to_string(::getpid()));
        fs::create_directories(dir_);
        // Two seconds of picture and two untitled audio tracks that differ by language.
        RunTool("ffmpeg -v error -y -f lavfi -i testsrc=size=160x120:rate=25:duration=2 "
            "-f lavfi -i sine=frequency=440:duration=2 -f lavfi -i sine=frequency=660:duration=2 "
            "-map 0 -map 1 -map 2 -metadata:s:a:0 language=eng -metadata:s:a:1 language=fre "
            "-c:v mpeg4 -c:a aac " + Clip());
        // clip.srt shares the clip's base name; extra.srt is loaded explicitly by the subtitle
        // test.
        std::ofstream(dir_ / "clip.srt") << "1\n00:00:00,000 --> 00:00:02,000\nHello\n";
        std::ofstream(dir_ / "extra.srt") << "1\n00:00:00,000 --> 00:00:02,000\nBonjour\n";
        // The environment is set before any player starts, giving null video and audio outputs.
        setenv("CORVANE_MPV_VO", "null", 1);
        setenv("CORVANE_MPV_AO", "null", 1);
        previousDir_ = fs::current_path();
        // The working directory is changed here and restored from previousDir_ in
        // TearDownTestSuite.
        fs::current_path(dir_);  // where the player writes screenshots
    }

    static void TearDownTestSuite()
    {
        // Per-test TearDown never stops the player that SetUp started, so the player is shut down
        // once at suite end, before the folder it writes into is removed.
        ShutdownVideo();
        fs::current_path(previousDir_);
        fs::remove_all(dir_);
    }

    void SetUp() override
    {
        BuildTranslationTables();
        SetLanguage("en");
        ScreenReaderTable table;
        table.push_back(std::make_unique<RecordingReader>());
        SetScreenReaderEngines(std::move(table));
        SetMessageSinks(&OnMessage, &OnCommand);
        InitAnnouncements();
        // Discards anything spoken or queued before this test, so each test's Take sees only its
        // own announcements.
        Take();
        g_nextPosts = 0;
        g_otherPosts = 0;
        // On failure the library's load error is printed.
        ASSERT_TRUE(VideoAvailable()) << VideoLoadError();
        // Every test starts from a freshly started player.
        ASSERT_TRUE(StartPlayer(0));
    }

    void TearDown() override
    {
        ShutdownAnnouncements();
        SetMessageSinks(nullptr, nullptr);
        SetScreenReaderEngines({});
    }

    static std::string Clip() { return (dir_ / "clip.mkv").string(); }

    // Loads the clip and waits until the player has opened it.
    void LoadClip()
    {
        ASSERT_TRUE(LoadItem(Clip()));
        // The clip lasts 2 s, so a duration above 1.5 together with a non-empty track count means
        // the file is open and its tracks can be queried.
        ASSERT_TRUE(WaitFor([] { return VideoDuration() > 1.5 && !VideoPropertyText("track-list/count").empty(); }));
    }

    // Drains the announcement queue once per pending WM_ANNOUNCE, then swaps g_heard out under the
    // lock. It returns the texts in the order they were spoken and leaves g_heard empty.
    static std::vector<std::string> Take()
    {
        for (; g_pendingAnnouncements > 0; --g_pendingAnnouncements)
            DrainAnnouncements();
        std::lock_guard lock(g_lock);
        std::vector<std::string> heard;
        heard.swap(g_heard);
        return heard;
    }

    static inline fs::path dir_;
    static inline fs::path previousDir_;
};

TEST_F(VideoEngineTest, EachEndOfTheVideoPostsExactlyOneNext)
{
    // Two rounds: the count must reach exactly 1 and then exactly 2, so every load's end posts one
    // Next and no more.
    for (int round = 1; round <= 2; ++round) {
        LoadClip();
        ASSERT_TRUE(WaitFor([&] { return g_nextPosts.load() >= round; })) << "round " << round;
        // Whatever else the player reports after its end must not add a Next.
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        EXPECT_EQ(g_nextPosts.load(), round);
    }
    EXPECT_EQ(g_otherPosts.load(), 0);
    EXPECT_FALSE(IsPlayingVideo());
}

TEST_F(VideoEngineTest, TransportReachesThePlayerAndTheMirror)
{
    LoadClip();
    VideoPause();
    EXPECT_TRUE(WaitFor([] { return IsPausedVideo(); }));
    VideoSeekAbsolute(1.0);
    EXPECT_TRUE(WaitFor([] { return VideoPosition() >= 0.9; }));
    VideoTogglePause();
    EXPECT_TRUE(WaitFor([] { return IsPlayingVideo(); }));
    VideoTogglePause();
    EXPECT_TRUE(WaitFor([] { return IsPausedVideo(); }));
    // Starting from about 1.0 s, a 0.5 s step back must land between 0.3 and 0.8.
    VideoSeekRelative(-0.5);
    EXPECT_TRUE(WaitFor([] { return VideoPosition() > 0.3 && VideoPosition() < 0.8; })) << VideoPosition();

    // Amplified volumes are taken as they are, not refused above 100 %.
    VideoSetVolume(2.5f);
    // The volume scale maps 1.0 to 100, so 2.5 is expected to read back as 250.
    EXPECT_EQ(std::stod(VideoPropertyText("volume")), 250.0);
    VideoSetMute(true);
    EXPECT_EQ(VideoPropertyText("mute"), "yes");
    VideoSetMute(false);
    // Audio-only mode sets the vid property to "no"; leaving it selects a video track again.
    SetAudioOnly(true);
    EXPECT_EQ(VideoPropertyText("vid"), "no");
    SetAudioOnly(false);
    EXPECT_NE(VideoPropertyText("vid"), "no");

    // After StopPlayer, position and duration read 0 and no Next is posted.
    StopPlayer();
    EXPECT_EQ(VideoPosition(), 0.0);
    EXPECT_EQ(VideoDuration(), 0.0);
    EXPECT_FALSE(IsPlayingVideo());
    EXPECT_FALSE(IsPausedVideo());
    EXPECT_EQ(g_nextPosts.load(), 0) << "stopping is not the end of the item";
}

TEST_F(VideoEngineTest, AudioTracksAreAnnouncedByLanguage)
{
    LoadClip();
    VideoPause();
    // The clip starts on the eng track. The first cycle moves to fre, the second turns sound off
    // and says nothing, and the third wraps back to eng.
    CycleAudioTrack();
    EXPECT_EQ(Take(), std::vector<std::string>{"Audio: fre"});
    // Past the last track the sound is off: nothing to name, nothing said.
    CycleAudioTrack();
    EXPECT_EQ(Take(), std::vector<std::string>{});
    CycleAudioTrack();
    EXPECT_EQ(Take(), std::vector<std::string>{"Audio: eng"});
}

TEST_F(VideoEngineTest, SubtitlesBesideTheFileLoadCycleAndTurnOff)
{
    LoadClip();
    VideoPause();
    // The .srt beside the video is picked up and shown from the start.
    EXPECT_EQ(VideoPropertyText("current-tracks/sub/title"), "clip.srt");
    // From the picked-up track, one cycle turns subtitles off and the next turns clip.srt back on.
    CycleSubtitles();
    EXPECT_EQ(Take(), std::vector<std::string>{"Subtitles off"});
    CycleSubtitles();
    EXPECT_EQ(Take(), std::vector<std::string>{"Subtitle: clip.srt"});

    // Index 0 turns subtitles off and 1 selects clip.srt. A newly loaded file becomes the current
    // track.
    SelectSubtitleTrack(0);
    EXPECT_EQ(VideoPropertyText("sid"), "no");
    EXPECT_EQ(Take(), std::vector<std::string>{"Subtitles off"});
    LoadSubtitleFile((dir_ / "extra.srt").string());
    EXPECT_EQ(Take(), std::vector<std::string>{"Subtitle loaded"});
    EXPECT_EQ(VideoPropertyText("current-tracks/sub/title"), "extra.srt");
    SelectSubtitleTrack(1);
    EXPECT_EQ(VideoPropertyText("current-tracks/sub/title"), "clip.srt");
    LoadSubtitleFile((dir_ / "missing.srt").string());
    // A path that does not exist is announced as a failure instead of being loaded.
    EXPECT_EQ(Take(), std::vector<std::string>{"Failed to load subtitle"});
}

TEST_F(VideoEngineTest, AspectCycleStartsAtFourThirdsAndComesBackToAuto)
{
    LoadClip();
    // The cycle runs 4:3, 16:9, 16:10, 2.35:1, then Auto, and Auto reads back as an override of
    // -1.
    CycleAspectRatio();
    EXPECT_EQ(Take(), std::vector<std::string>{"Aspect: 4:3"});
    EXPECT_NEAR(std::stod(VideoPropertyText("video-aspect-override")), 4.0 / 3.0, 1e-3);
    for (const char* expected : {"Aspect: 16:9", "Aspect: 16:10", "Aspect: 2.35:1", "Aspect: Auto"}) {
        CycleAspectRatio();
        EXPECT_EQ(Take(), std::vector<std::string>{expected});
    }
    EXPECT_EQ(std::stod(VideoPropertyText("video-aspect-override")), -1.0);
}

TEST_F(VideoEngineTest, ScreenshotIsWrittenWhereThePlayerPutsThem)
{
    LoadClip();
    // A picture has been shown before one is asked for.
    ASSERT_TRUE(WaitFor([] { return VideoPosition() > 0.3; }));
    VideoPause();
    TakeScreenshot();
    EXPECT_EQ(Take(), std::vector<std::string>{"Screenshot saved"});
    // Screenshots land in the working directory set in SetUpTestSuite. A name starting with
    // mpv-shot is not enough: the file must also be non-empty.
    EXPECT_TRUE(WaitFor([] {
        for (const auto& e : fs::directory_iterator(dir_)) {
            if (e.path().filename().string().rfind("mpv-shot", 0) == 0 && fs::file_size(e.path()) > 0)
                return true;
        }
        return false;
    }));
}

TEST_F(VideoEngineTest, ShutdownEndsThePlayerAndLaterCallsAreHarmless)
{
    LoadClip();
    // After shutdown every call is expected to do nothing: queries read as stopped, LoadItem fails
    // and nothing is announced. A second ShutdownVideo is accepted too.
    ShutdownVideo();
    EXPECT_FALSE(PlayerRunning());
    EXPECT_EQ(VideoPosition(), 0.0);
    EXPECT_FALSE(IsPlayingVideo());
    VideoPause();
    VideoSeekRelative(5);
    CycleAudioTrack();
    StopPlayer();
    EXPECT_FALSE(LoadItem(Clip()));
    EXPECT_EQ(Take(), std::vector<std::string>{});
    ShutdownVideo();
    // The library stays; a new player starts on the next video.
    ASSERT_TRUE(StartPlayer(0));
    LoadClip();
    // g_nextPosts was reset in SetUp, so 1 means the restarted player posted exactly one Next at
    // the clip's end.
    ASSERT_TRUE(WaitFor([] { return g_nextPosts.load() == 1; }));
}

}  // namespace
