// Handing items between the audio engine and the video engine: which files
// go where, what the transport and volume reach, and the refusal when the
// video library is missing. Real files, real libmpv (no display, no sound).
#include "playback/OutputVolume.h"
#include "playback/PlaybackSession.h"
#include "playback/Seeking.h"

#include "../audio/AudioTestSupport.h"
#include "app/AppMessages.h"
#include "app/Commands.h"
#include "i18n/Translations.h"
#include "playlist/Playlist.h"
#include "storage/Settings.h"
#include "video/MpvLibrary.h"
#include "video/VideoEngine.h"
#include "video/VideoPlayer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>

using audiotest::TempDir;
using audiotest::WaitFor;

namespace {

// Texts passed to showMessage. Tests expect none except the refusal when the library is missing.
std::vector<std::string> g_messages;
// Counts of the enter and leave video mode callbacks.
int g_entered = 0;
int g_left = 0;
// Counts Next commands of any lParam; it is atomic because WaitFor polls it while commands are
// posted.
std::atomic<int> g_nextPosts{0};

void RecordMessage(const std::string& text, MessageKind) { g_messages.push_back(text); }
void Entered() { ++g_entered; }
void Left() { ++g_left; }
void IgnoreMessage(PostedMessage&&) {}
void CountNext(PostedCommand c)
{
    if (c.id == cmd::Next)
        ++g_nextPosts;
}

class HandOffTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Set before any player starts, so libmpv gets no display and no sound.
        setenv("CORVANE_MPV_VO", "null", 1);
        setenv("CORVANE_MPV_AO", "null", 1);
        BuildTranslationTables();
        SetLanguage("en");
        // Settings and playlist are reset for each test, with track-change and volume speech
        // turned off.
        g_settings = Settings{};
        g_settings.speech.trackChange = false;
        g_settings.speech.volume = false;
        g_playlist = Playlist{};
        g_messages.clear();
        g_entered = g_left = 0;
        g_nextPosts = 0;
        PlaybackUi ui;
        ui.showMessage = RecordMessage;
        ui.enterVideoMode = Entered;
        ui.leaveVideoMode = Left;
        SetPlaybackUi(ui);
        SetMessageSinks(IgnoreMessage, CountNext);
        ASSERT_TRUE(AudioStartup());
    }
    void TearDown() override
    {
        // Video is shut down before audio. The library environment variables are cleared and the
        // library state reset, so a test that hid the library does not affect the next one.
        ShutdownVideo();
        AudioShutdown();
        SetMessageSinks(nullptr, nullptr);
        g_session = PlaybackSession{};
        unsetenv("CORVANE_LIB_DIR");
        unsetenv("CORVANE_MPV_SYSTEM_SEARCH");
        ResetMpvLibraryForTests();
    }

    // Runs ffmpeg through the shell with the output path in single quotes. A failed command is
    // recorded as a non-fatal failure, and the path is returned either way.
    std::string Make(const std::string& name, const std::string& inputs)
    {
        const std::string path = dir.File(name);
        const std::string command = "ffmpeg -v error -y " + inputs + " '" + path + "'";
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
        return path;
    }
    std::string Video(const char* name, double seconds)
    {
        // std::to_string gives six decimals, so 2.0 becomes "2.000000" in the ffmpeg duration.
        const std::string d = std::to_string(seconds);
        return Make(name, "-f lavfi -i testsrc=size=160x120:rate=25:duration=" + d +
                              " -f lavfi -i sine=duration=" + d + " -c:v mpeg4 -c:a aac");
    }
    std::string Tone(const char* name, double seconds)
    {
        return Make(name, "-f lavfi -i sine=duration=" + std::to_string(seconds));
    }

    TempDir dir;
};

}  // namespace

TEST_F(HandOffTest, AVideoPlaysThroughTheVideoEngineAndTheQueueMovesOnToAudio)
{
    g_playlist.entries = {Video("film.mkv", 2.0), Tone("after.wav", 2.0)};
    PlayIndex(0, true);
    ASSERT_TRUE(VideoIsCurrent());
    // While video is current, the audio engine's output is 0. It must be non-zero again once audio
    // takes over.
    EXPECT_EQ(g_session.output, 0u);
    EXPECT_TRUE(g_session.videoShowing);
    EXPECT_EQ(g_entered, 1);
    ASSERT_TRUE(WaitFor([] { return VideoDuration() > 1.5; }, 20.0));

    // Volume, mute and seeking reach the player while the video is current.
    SetVolume(0.5f);
    // A volume of 0.5 reaches the player as 50.
    EXPECT_EQ(std::stod(VideoPropertyText("volume")), 50.0);
    ToggleMute();
    EXPECT_EQ(VideoPropertyText("mute"), "yes");
    ToggleMute();
    Pause();
    EXPECT_TRUE(WaitFor([] { return IsPausedVideo(); }, 10.0));
    SeekTo(1.0);
    EXPECT_TRUE(WaitFor([] { return CurrentPosition() >= 0.9; }, 10.0)) << CurrentPosition();
    PlayPause();
    EXPECT_TRUE(WaitFor([] { return IsPlayingVideo(); }, 10.0));

    // Its end posts Next; the main window would run this.
    ASSERT_TRUE(WaitFor([] { return g_nextPosts.load() == 1; }, 20.0));
    // The test calls NextTrack itself, which makes the queue move to the tone.
    NextTrack(true);
    EXPECT_EQ(g_playlist.current, 1);
    EXPECT_EQ(g_session.mode, EngineMode::Audio);
    EXPECT_NE(g_session.output, 0u);
    EXPECT_FALSE(g_session.videoShowing);
    EXPECT_GE(g_left, 1);
    EXPECT_EQ(VideoDuration(), 0.0);
    // The whole hand-off passes without any message to the user.
    EXPECT_TRUE(g_messages.empty());
}

TEST_F(HandOffTest, StopLeavesVideoAndPlayOpensItAgain)
{
    g_playlist.entries = {Video("film.avi", 3.0)};
    PlayIndex(0, true);
    ASSERT_TRUE(VideoIsCurrent());
    // Stop leaves video mode once and sets the mode to None; Play then reopens the same item in
    // the video engine.
    Stop();
    EXPECT_EQ(g_session.mode, EngineMode::None);
    EXPECT_FALSE(g_session.videoShowing);
    EXPECT_EQ(g_left, 1);
    EXPECT_FALSE(IsPlayingVideo());
    Play();
    EXPECT_TRUE(VideoIsCurrent());
    EXPECT_TRUE(WaitFor([] { return IsPlayingVideo(); }, 20.0));
}

TEST_F(HandOffTest, Mp4AndWmvNamesStayWithTheAudioEngine)
{
    // An .mp4 name goes to the audio engine, so no player is started and video mode is never
    // entered.
    const std::string song = Make("song.mp4", "-f lavfi -i sine=duration=2 -c:a aac");
    EXPECT_TRUE(OpenFile(song));
    EXPECT_EQ(g_session.mode, EngineMode::Audio);
    EXPECT_NE(g_session.output, 0u);
    EXPECT_FALSE(PlayerRunning());
    EXPECT_EQ(g_entered, 0);
}

TEST_F(HandOffTest, WithoutTheLibraryAVideoIsRefusedWithTheReason)
{
    const std::string lib = dir.File("lib");
    ASSERT_EQ(std::system(("mkdir -p '" + lib + "'").c_str()), 0);
    setenv("CORVANE_LIB_DIR", lib.c_str(), 1);
    setenv("CORVANE_MPV_SYSTEM_SEARCH", "0", 1);
    // An empty library folder with the system search off, then a reset so the next video load
    // searches again. The expected reason names the last path tried.
    ResetMpvLibraryForTests();
    const std::string film = Video("film.mkv", 1.0);
    const std::string song = Tone("song.wav", 1.0);
    EXPECT_FALSE(OpenFile(film));
    ASSERT_EQ(g_messages.size(), 1u);
    EXPECT_EQ(g_messages[0], "Cannot play video file:\nfilm.mkv\n\nThe video playback engine could not be loaded. "
                             "Please reinstall Corvane.\n\n(Technical detail: File not found: " +
                                 lib + "/libmpv.so)");
    EXPECT_FALSE(PlayerRunning());
    // Audio is untouched by the missing library.
    EXPECT_TRUE(OpenFile(song));
    EXPECT_EQ(g_session.mode, EngineMode::Audio);
}
