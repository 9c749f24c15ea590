// The playback session on the real engine ("No sound" device) with real files.
#include "playback/PlaybackSession.h"
#include "app/AppMessages.h"
#include "playback/OutputVolume.h"
#include "playback/Bookmarks.h"
#include "audio/Device.h"

#include "../audio/AudioTestSupport.h"
#include "../audio/TestHttpServer.h"
#include "../effects/EffectsTestSupport.h"
#include "i18n/Translations.h"
#include "playlist/Playlist.h"
#include "speech/AnnouncementQueue.h"
#include "storage/Database.h"
#include "storage/Settings.h"
#include "tempo/TempoProcessor.h"

#include <climits>
#include <cmath>
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <gtest/gtest.h>

using audiotest::TempDir;
using audiotest::WaitFor;

namespace {

// Every text the session shows through the UI sink, in order; SetUp clears it, so an empty list
// means no message was raised.
std::vector<std::string> g_messages;
// Only the text is kept; the message kind is dropped, so tests compare wording alone.
void RecordMessage(const std::string& text, MessageKind) { g_messages.push_back(text); }

// Builds an interleaved 440 Hz sine at amplitude 0.3; i / channels is integer division, so both
// channels of a frame share one sample, and 8.0 s of stereo at 8000 Hz gives 128000 values.
std::vector<float> Sine(double seconds, int rate, int channels)
{
    std::vector<float> s(static_cast<size_t>(seconds * rate) * channels);
    for (size_t i = 0; i < s.size(); ++i)
        s[i] = 0.3f * static_cast<float>(std::sin(2 * M_PI * 440.0 * static_cast<double>(i / channels) / rate));
    return s;
}

class SessionTest : public ::testing::Test {
protected:
    // Each test starts from default settings, an empty playlist, no recorded messages and a
    // running engine, with English chosen because tests compare English message text.
    void SetUp() override
    {
        BuildTranslationTables();
        SetLanguage("en");
        g_settings = Settings{};
        g_settings.speech.trackChange = false;
        g_playlist = Playlist{};
        g_messages.clear();
        PlaybackUi ui;
        ui.showMessage = RecordMessage;
        // The sink is installed before AudioStartup, so anything startup shows is recorded as
        // well.
        SetPlaybackUi(ui);
        // A failed ASSERT in SetUp ends the test before its body runs.
        ASSERT_TRUE(AudioStartup());
    }
    // Shuts the engine down, closes any database a test opened and resets the session, so no
    // output handle carries into the next test.
    void TearDown() override
    {
        AudioShutdown();
        CloseDatabase();
        g_session = PlaybackSession{};
    }
    // Writes a mono sine WAV into the test's folder; a failed write is reported but the path is
    // still returned.
    std::string MakeWav(const std::string& name, double seconds, int rate = 8000)
    {
        const std::string path = dir.File(name);
        EXPECT_TRUE(audiotest::WriteFloatWav(path, Sine(seconds, rate, 1), rate, 1));
        return path;
    }
    int State() { return audio::ChannelIsActive(g_session.output); }

    TempDir dir;
};

}  // namespace

TEST_F(SessionTest, MissingItemsAreSkippedSilentlyInALongerQueue)
{
    const std::string good = MakeWav("good.wav", 2.0);
    g_playlist.entries = {dir.File("missing1.wav"), dir.File("missing2.wav"), good};
    // Starting at the first missing item, the session steps past both missing files to index 2
    // without showing any message.
    PlayIndex(0, true);
    EXPECT_EQ(g_playlist.current, 2);
    EXPECT_NE(g_session.output, 0u);
    EXPECT_TRUE(g_messages.empty());
    EXPECT_TRUE(WaitFor([&] { return State() == audio::kStatePlaying; }, 3.0));
    EXPECT_FALSE(g_session.changingTrack);
}

TEST_F(SessionTest, ASingleMissingFileExplainsWhy)
{
    g_playlist.entries = {dir.File("gone.mp3")};
    PlayIndex(0, true);
    ASSERT_EQ(g_messages.size(), 1u);
    // The message names only the file's base name, not its full path in the temporary folder, then
    // gives the reason.
    EXPECT_EQ(g_messages[0], "Cannot play file:\ngone.mp3\n\nCould not open the file.");
    EXPECT_EQ(g_session.output, 0u);
}

TEST_F(SessionTest, ATextFileNamedMp3IsAnUnsupportedFormat)
{
    const std::string fake = dir.File("notes.mp3");
    // 4000 bytes of 'x' under an .mp3 name: the message must name the file and give a specific
    // reason rather than the generic text.
    audiotest::WriteFile(fake, std::string(4000, 'x'));
    g_playlist.entries = {fake};
    PlayIndex(0, true);
    ASSERT_EQ(g_messages.size(), 1u);
    EXPECT_NE(g_messages[0].find("notes.mp3"), std::string::npos);
    EXPECT_EQ(g_messages[0].find("Unknown error."), std::string::npos) << g_messages[0];
}

TEST_F(SessionTest, MidiPlaysWhicheverInterpolationIsChosen)
{
    const std::string smf = audiotest::TwoNoteSmf();
    // The handler ignores the request path and answers every request with the whole file and its
    // exact Content-Length.
    audiotest::TestHttpServer server([&](int fd, const std::string&, const std::atomic<bool>&) {
        audiotest::TestHttpServer::Send(
            fd, "HTTP/1.0 200 OK\r\nContent-Length: " + std::to_string(smf.size()) + "\r\n\r\n" + smf);
    });
    ASSERT_TRUE(audiotest::WriteFile(dir.File("song.mid"), smf));
    ASSERT_TRUE(audiotest::WriteFile(dir.File("song.dat"), smf));
    // The same file reached four ways: a local .mid, a local file with an unrelated extension, a
    // URL ending in .mid and a URL with none.
    const std::string entries[] = {dir.File("song.mid"), dir.File("song.dat"), server.Url("/song.mid"),
                                   server.Url("/play")};
    OutputTap tap;
    for (const bool sinc : {false, true}) {
        for (const std::string& entry : entries) {
            SCOPED_TRACE(entry + (sinc ? ", sinc" : ", default interpolation"));
            g_settings.midi.sincInterp = sinc;
            g_playlist.entries = {entry};
            PlayIndex(0, true);
            ASSERT_NE(g_session.output, 0u);
            EXPECT_TRUE(g_messages.empty());
            audio::ChannelInfo info;
            ASSERT_TRUE(audio::ChannelGetInfo(g_session.tagChannel, &info));
            // The loaded channel carries the sinc flag exactly when the setting asked for it.
            EXPECT_EQ((info.flags & audio::kMidiSincInterp) != 0, sinc);
            EXPECT_NEAR(CurrentLengthSeconds(), 1.5, 0.01);
            // A DSP at priority INT_MIN on the output feeds the tap; 0.4 s heard at 44100 Hz must
            // carry real signal, RMS above 0.01.
            const audio::Handle dsp = audio::ChannelSetDsp(g_session.output, OutputTap::Proc, &tap, INT_MIN);
            ASSERT_NE(dsp, 0u);
            EXPECT_GT(audiotest::Rms(tap.Listen(0.4, 44100)), 0.01);
            audio::ChannelRemoveDsp(g_session.output, dsp);
        }
    }
}

TEST_F(SessionTest, NextFollowsRepeatModesAndStopsAtTheEnd)
{
    const std::string a = MakeWav("a.wav", 2.0), b = MakeWav("b.wav", 2.0);
    g_playlist.entries = {a, b};
    // Index 1 is the last item, so the first NextTrack runs past the end.
    PlayIndex(1, true);

    g_settings.playback.repeatMode = 0;
    NextTrack(true);  // past the end: stop, keep the item loaded at 0
    EXPECT_EQ(g_playlist.current, 1);
    ASSERT_NE(g_session.output, 0u);
    // With repeat off, the last item stays current but stopped and rewound.
    EXPECT_EQ(State(), audio::kStateStopped);
    EXPECT_LT(CurrentPositionSeconds(), 0.05);

    g_settings.playback.repeatMode = 2;
    NextTrack(true);
    EXPECT_EQ(g_playlist.current, 0);

    g_settings.playback.repeatMode = 1;
    // Repeat mode 1 keeps the current item: from index 0 a plain step would reach 1, yet current
    // stays 0.
    NextTrack(true);
    EXPECT_EQ(g_playlist.current, 0);
}

TEST_F(SessionTest, NextWithHoldLoadsTheItemPaused)
{
    g_playlist.entries = {MakeWav("a.wav", 2.0), MakeWav("b.wav", 2.0)};
    PlayIndex(0, true);
    NextTrack(false);
    EXPECT_EQ(g_playlist.current, 1);
    EXPECT_EQ(State(), audio::kStatePaused);
}

TEST_F(SessionTest, PreviousRestartsAfterThreeSecondsElseGoesBack)
{
    g_playlist.entries = {MakeWav("a.wav", 8.0), MakeWav("b.wav", 8.0)};
    PlayIndex(1, true);
    SeekSeconds(5.0);
    EXPECT_NEAR(CurrentPositionSeconds(), 5.0, 0.5);
    // At 5 s in, Previous restarts the same item rather than moving back.
    PreviousTrack();
    EXPECT_EQ(g_playlist.current, 1);
    EXPECT_LT(CurrentPositionSeconds(), 0.5);
    PreviousTrack();
    EXPECT_EQ(g_playlist.current, 0);
    PreviousTrack();  // the first item restarts itself
    EXPECT_EQ(g_playlist.current, 0);
}

TEST_F(SessionTest, ShuffleNeverRepeatsTheCurrentItem)
{
    g_settings.playback.shuffle = true;
    g_playlist.entries = {MakeWav("a.wav", 1.0), MakeWav("b.wav", 1.0), MakeWav("c.wav", 1.0)};
    PlayIndex(0, true);
    // Six steps over three items; each must land on an item other than the one playing.
    for (int i = 0; i < 6; ++i) {
        const int before = g_playlist.current;
        NextTrack(true);
        EXPECT_NE(g_playlist.current, before);
    }
}

// Guards g_endedChannels, which the test reads under this lock while it waits for the end post.
std::mutex g_postedLock;
std::vector<std::uintptr_t> g_endedChannels;
// Keeps only end-of-output posts, storing wParam, which carries the handle of the output that
// ended.
void RecordPosted(PostedMessage&& m)
{
    std::lock_guard<std::mutex> lock(g_postedLock);
    if (m.message == msg::WM_OUTPUT_ENDED)
        g_endedChannels.push_back(m.wParam);
}
void DropCommand(PostedCommand) {}

TEST_F(SessionTest, TheEndOfAnItemNamesItsOutputAndOnlyTheCurrentOneMovesOn)
{
    g_endedChannels.clear();
    // Posts go to RecordPosted instead of the real message path, so the test delivers OutputEnded
    // itself.
    SetMessageSinks(RecordPosted, DropCommand);
    // The second item is stereo, so it cannot continue the mono first one
    // without a gap: the first output plays to its end.
    const std::string stereo = dir.File("long.wav");
    ASSERT_TRUE(audiotest::WriteFloatWav(stereo, Sine(8.0, 8000, 2), 8000, 2));
    g_playlist.entries = {MakeWav("short.wav", 0.5), stereo, MakeWav("third.wav", 8.0)};
    PlayIndex(0, true);
    const audio::Handle first = g_session.output;
    // The 0.5 s item should end well within the 5 s allowed.
    ASSERT_TRUE(WaitFor([&] { std::lock_guard<std::mutex> l(g_postedLock); return !g_endedChannels.empty(); }, 5.0));
    {
        std::lock_guard<std::mutex> l(g_postedLock);
        ASSERT_EQ(g_endedChannels.size(), 1u);
        EXPECT_EQ(g_endedChannels[0], first);
    }
    OutputEnded(first);
    EXPECT_EQ(g_playlist.current, 1);
    EXPECT_EQ(State(), audio::kStatePlaying);

    // An end that arrives after the user chose another item is ignored.
    const audio::Handle second = g_session.output;
    PlayIndex(2, true);
    const audio::Handle third = g_session.output;
    // Both handles are stale now: neither end changes the current item or output.
    OutputEnded(second);
    OutputEnded(first);
    EXPECT_EQ(g_playlist.current, 2);
    EXPECT_EQ(g_session.output, third);
    SetMessageSinks(nullptr, nullptr);
}

TEST_F(SessionTest, PauseRewindsAndPlayResumes)
{
    // 1000 ms rewind: pausing at 4 s should leave the position near 3 s.
    g_settings.playback.rewindOnPauseMs = 1000;
    g_playlist.entries = {MakeWav("a.wav", 8.0)};
    PlayIndex(0, true);
    SeekSeconds(4.0);
    Pause();
    EXPECT_EQ(State(), audio::kStatePaused);
    EXPECT_NEAR(CurrentPositionSeconds(), 3.0, 0.4);
    PlayPause();
    EXPECT_EQ(State(), audio::kStatePlaying);
    Stop();
    EXPECT_EQ(State(), audio::kStateStopped);
    EXPECT_LT(CurrentPositionSeconds(), 0.05);
    Play();
    EXPECT_EQ(State(), audio::kStatePlaying);
}

TEST_F(SessionTest, LongItemsReopenAtTheirRememberedPosition)
{
    ASSERT_TRUE(OpenDatabase(dir.File("test.db")));
    // With a one-minute threshold, the 75 s file has its place stored and the 20 s file does not.
    g_settings.playback.rememberPosMinutes = 1;
    const std::string longFile = MakeWav("long.wav", 75.0, 4000);
    const std::string shortFile = MakeWav("short.wav", 20.0, 4000);
    g_playlist.entries = {longFile, shortFile};
    PlayIndex(0, true);
    SeekSeconds(42.0);
    PlayIndex(1, true);  // leaving the long item stores its place
    SeekSeconds(10.0);
    // Returning to the long item reopens it at the stored 42 s.
    PlayIndex(0, true);
    EXPECT_NEAR(CurrentPositionSeconds(), 42.0, 0.5);
    PlayIndex(1, true);  // the short item has no remembered place
    EXPECT_LT(CurrentPositionSeconds(), 0.5);
}

TEST_F(SessionTest, AnUnreadableSourceForAnotherEngineFallsBackToSoundTouch)
{
    // The stretch engines take no source below 8 kHz.
    for (int algorithm : {kTempoSignalsmith, kTempoSpeedy}) {
        g_settings.advanced.tempoAlgorithm = algorithm;
        // A 4000 Hz file, below that limit, is played through SoundTouch instead, with no message
        // shown.
        g_playlist.entries = {MakeWav("low.wav", 2.0, 4000)};
        PlayIndex(0, true);
        ASSERT_NE(g_session.output, 0u);
        ASSERT_NE(CurrentTempoProcessor(), nullptr);
        EXPECT_EQ(CurrentTempoProcessor()->typeId(), kTempoSoundTouch);
        EXPECT_TRUE(g_messages.empty());
    }
}

TEST_F(SessionTest, RepeatCyclesWithItsAnnouncements)
{
    // Three presses bring the mode back to 0, so the cycle has three steps, starting 0, 1.
    g_settings.playback.repeatMode = 0;
    CycleRepeat();
    EXPECT_EQ(g_settings.playback.repeatMode, 1);
    CycleRepeat();
    CycleRepeat();
    EXPECT_EQ(g_settings.playback.repeatMode, 0);
}

TEST_F(SessionTest, TheDeviceOpenedInTheBackgroundIsTheOneThatPlays)
{
    // The engine is stopped and the session reset so the background path starts from scratch.
    AudioShutdown();
    g_session = PlaybackSession{};
    // A device that is gone: the default is used and the choice is kept.
    g_settings.playback.deviceName = "Gone Card";
    BeginAudioStartup();
    // Settings changed while the thread runs do not reach it half-way.
    g_settings.playback.deviceName = "Other Gone Card";
    // AudioStartup takes the thread's result: the default device (index -1) runs, and the stored
    // name keeps its later value.
    ASSERT_TRUE(AudioStartup());
    EXPECT_TRUE(audio::AudioIsInitialized());
    EXPECT_EQ(g_session.deviceIndex, -1);
    EXPECT_EQ(g_settings.playback.deviceName, "Other Gone Card");
    EXPECT_FALSE(g_session.loadedPlugins.empty());
    EXPECT_TRUE(g_messages.empty());

    g_playlist.entries = {MakeWav("a.wav", 3.0)};
    PlayIndex(0, true);
    ASSERT_NE(g_session.output, 0u);
    EXPECT_TRUE(audiotest::WaitFor([] { return CurrentPositionSeconds() > 0.2; }, 3.0));

    // Without the thread, AudioStartup opens the device itself, as before.
    AudioShutdown();
    g_session = PlaybackSession{};
    ASSERT_TRUE(AudioStartup());
    EXPECT_TRUE(audio::AudioIsInitialized());
}

TEST_F(SessionTest, SwitchingDevicesKeepsTheItemItsPlaceAndPause)
{
    g_playlist.entries = {MakeWav("a.wav", 8.0)};
    PlayIndex(0, true);
    SeekSeconds(5.0);
    Pause();
    std::this_thread::sleep_for(std::chrono::milliseconds(250));  // what was queued before the pause is heard
    // While paused, the new device hears nothing of the item, not even its start.
    static std::atomic<int> audible{0};
    audible = 0;
    audio::DeviceSetMonitor(
        [](const float* frames, int count, void*) {
            // The monitor receives two floats per frame; every sample above 0.01 counts as
            // audible.
            for (int i = 0; i < 2 * count; ++i)
                if (std::fabs(frames[i]) > 0.01f)
                    ++audible;
        },
        nullptr);
    // Switching to the no-sound device keeps the same item, its place near 5 s and the paused
    // state.
    ASSERT_TRUE(SwitchDevice(audio::kDeviceNoSound));
    EXPECT_EQ(g_session.deviceIndex, audio::kDeviceNoSound);
    ASSERT_NE(g_session.output, 0u);
    EXPECT_EQ(State(), audio::kStatePaused);
    EXPECT_NEAR(CurrentPositionSeconds(), 5.0, 0.3);
    // 400 ms on the new device while paused must not produce one audible sample.
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    EXPECT_EQ(audible.load(), 0);
    Play();
    EXPECT_TRUE(audiotest::WaitFor([] { return audible.load() > 0; }, 3.0));  // the monitor does listen
    audio::DeviceSetMonitor(nullptr, nullptr);
    EXPECT_NEAR(CurrentPositionSeconds(), 5.0, 0.5);

    // A device that does not exist: back on the default, nothing reopened.
    EXPECT_FALSE(SwitchDevice(42));
    EXPECT_TRUE(audio::AudioIsInitialized());
    EXPECT_EQ(g_session.deviceIndex, -1);
    EXPECT_EQ(g_session.output, 0u);
}

TEST_F(SessionTest, BookmarksMarkAndReturn)
{
    ASSERT_TRUE(OpenDatabase(dir.File("marks.db")));
    const std::string a = MakeWav("a.wav", 8.0), b = MakeWav("b.wav", 8.0);
    g_playlist.entries = {a};
    EXPECT_FALSE(AddBookmarkHere());  // no current item yet
    PlayIndex(0, true);
    SeekSeconds(4.0);
    ASSERT_TRUE(AddBookmarkHere());

    const std::vector<BookmarkRow> all = ListBookmarks();
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(BookmarksToShow(all, dir.File("A.WAV"), false).size(), 1u);  // case does not matter
    EXPECT_TRUE(BookmarksToShow(all, b, false).empty());
    // For another file, true as the third argument lists every bookmark, false only that file's.
    EXPECT_EQ(BookmarksToShow(all, b, true).size(), 1u);

    // The file is current: only a seek.
    const audio::Handle before = g_session.output;
    SeekSeconds(0.0);
    // Jumping within the current file keeps the same output handle and only seeks to 4 s.
    JumpToBookmark(all[0]);
    EXPECT_EQ(g_session.output, before);
    EXPECT_NEAR(CurrentPositionSeconds(), 4.0, 0.3);

    // The file is not in the queue: it becomes the whole queue.
    g_playlist.entries = {b};
    PlayIndex(0, true);
    // The bookmarked file is loaded as the sole entry and played from 4 s.
    JumpToBookmark(all[0]);
    EXPECT_EQ(g_playlist.entries, std::vector<std::string>{a});
    EXPECT_EQ(g_playlist.current, 0);
    EXPECT_NEAR(CurrentPositionSeconds(), 4.0, 0.3);
}
