// The item queued behind the current one is always the one Next would open,
// it is dropped when nothing should follow by itself, and the join moves the
// session on without building a new chain. Real engine on "No sound".
#include "playback/FollowingItem.h"
#include "playback/PlaybackSession.h"

#include "../audio/AudioTestSupport.h"
#include "i18n/Translations.h"
#include "playlist/Playlist.h"
#include "playlist/ShuffleRandom.h"
#include "recording/Recorder.h"
#include "storage/Database.h"
#include "storage/Settings.h"

#include <atomic>
#include <cmath>
#include <gtest/gtest.h>

using audiotest::TempDir;
using audiotest::WaitFor;

namespace {

std::atomic<int> g_joins{0};
std::atomic<std::uint32_t> g_joinedNumber{0};
void CountJoin(audio::Handle, audio::Handle, std::uint32_t number, void*)
{
    g_joinedNumber = number;
    ++g_joins;
}

class FollowingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        BuildTranslationTables();
        SetLanguage("en");
        g_settings = Settings{};
        g_settings.speech.trackChange = false;
        g_settings.recording.path = dir.path;
        g_playlist = Playlist{};
        g_shuffleRandom = ShuffleRandom{};
        g_joins = 0;
        ASSERT_TRUE(AudioStartup());
    }
    void TearDown() override
    {
        if (IsRecording())
            StopRecording();
        AudioShutdown();
        CloseDatabase();
        g_session = PlaybackSession{};
        g_playlist = Playlist{};
    }
    std::string MakeWav(const std::string& name, double seconds)
    {
        const int rate = 8000;
        std::vector<float> s(static_cast<size_t>(seconds * rate));
        for (size_t i = 0; i < s.size(); ++i)
            s[i] = 0.3f * static_cast<float>(std::sin(2 * M_PI * 440.0 * static_cast<double>(i) / rate));
        const std::string path = dir.File(name);
        EXPECT_TRUE(audiotest::WriteFloatWav(path, s, rate, 1));
        return path;
    }
    std::string Entry(int index) { return g_playlist.entries[static_cast<size_t>(index)]; }

    TempDir dir;
};

TEST_F(FollowingTest, TheQueuedItemIsTheOneNextOpens)
{
    struct Case {
        const char* name;
        int repeat;
        bool shuffle;
        int start;
        int steps;  // before the queue runs out (repeat off, in order)
    };
    const Case cases[] = {
        {"in order", 0, false, 0, 3}, {"repeat all wraps", 2, false, 3, 5}, {"repeat track", 1, false, 2, 5},
        {"shuffle", 0, true, 1, 5},   {"shuffle repeat all", 2, true, 3, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_settings.playback.repeatMode = c.repeat;
        g_settings.playback.shuffle = c.shuffle;
        g_playlist.entries = {MakeWav("a.wav", 30), MakeWav("b.wav", 30), MakeWav("c.wav", 30), MakeWav("d.wav", 30)};
        PlayIndex(c.start, true);
        // Several steps, so that shuffled picks are compared more than once.
        for (int step = 0; step < c.steps; ++step) {
            const std::string queued = QueuedFollowingPath();
            ASSERT_FALSE(queued.empty()) << "step " << step;
            NextTrack(true);
            EXPECT_EQ(Entry(g_playlist.current), queued) << "step " << step;
        }
        if (c.steps < 5) {
            EXPECT_EQ(QueuedFollowingPath(), "");
        }
    }
}

TEST_F(FollowingTest, NothingIsQueuedWhereTheQueueDoesNotMoveOnByItself)
{
    const std::string a = MakeWav("a.wav", 30), b = MakeWav("b.wav", 30);
    const std::string midi = dir.File("song.mid");
    ASSERT_TRUE(audiotest::WriteFile(midi, audiotest::TwoNoteSmf()));
    const std::string disguisedMidi = dir.File("song.wav.mp3");
    ASSERT_TRUE(audiotest::WriteFile(disguisedMidi, audiotest::TwoNoteSmf()));

    struct Case {
        const char* name;
        std::vector<std::string> entries;
        int start;
        int repeat;
        bool autoAdvance;
    };
    const Case cases[] = {
        {"last item, repeat off", {a, b}, 1, 0, true},
        {"auto-advance off", {a, b}, 0, 0, false},
        {"next is a link", {a, "http://127.0.0.1:9/stream.mp3"}, 0, 0, true},
        {"next is a video", {a, dir.File("clip.mkv")}, 0, 0, true},
        {"next is MIDI", {a, midi}, 0, 0, true},
        {"next is MIDI under another name", {a, disguisedMidi}, 0, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_settings.playback.repeatMode = c.repeat;
        g_settings.playback.autoAdvance = c.autoAdvance;
        g_playlist.entries = c.entries;
        PlayIndex(c.start, true);
        ASSERT_EQ(g_playlist.current, c.start);
        EXPECT_EQ(QueuedFollowingPath(), "");
    }

    // Auto-advance off still moves on with a repeat mode.
    g_settings.playback.autoAdvance = false;
    g_settings.playback.repeatMode = 2;
    g_playlist.entries = {a, b};
    PlayIndex(1, true);
    EXPECT_EQ(QueuedFollowingPath(), a);
}

TEST_F(FollowingTest, ChangesCutOrReplaceWhatWasQueued)
{
    g_playlist.entries = {MakeWav("a.wav", 30), MakeWav("b.wav", 30), MakeWav("c.wav", 30)};
    PlayIndex(0, true);
    EXPECT_EQ(QueuedFollowingPath(), Entry(1));

    CycleRepeat();  // repeat track
    EXPECT_EQ(QueuedFollowingPath(), Entry(0));
    CycleRepeat();  // repeat all
    EXPECT_EQ(QueuedFollowingPath(), Entry(1));
    g_settings.playback.repeatMode = 0;

    // A seek drops the engine's queued file: it is queued again.
    SeekSeconds(10.0);
    EXPECT_EQ(QueuedFollowingPath(), Entry(1));
    Stop();
    EXPECT_EQ(QueuedFollowingPath(), Entry(1));

    // The queue edited under the current item.
    g_playlist.entries[1] = MakeWav("other.wav", 30);
    RefreshFollowingItem();
    EXPECT_EQ(QueuedFollowingPath(), dir.File("other.wav"));

    // A recording ends with its item, as before.
    Play();
    ASSERT_TRUE(StartRecording());
    RefreshFollowingItem();
    EXPECT_EQ(QueuedFollowingPath(), "");
    StopRecording();
    RefreshFollowingItem();
    EXPECT_EQ(QueuedFollowingPath(), Entry(1));

    // A tempo engine chosen in the options takes effect with a fresh chain.
    g_settings.advanced.tempoAlgorithm = (g_settings.advanced.tempoAlgorithm + 1) % 3;
    RefreshFollowingItem();
    EXPECT_EQ(QueuedFollowingPath(), "");
}

TEST_F(FollowingTest, AnItemWithAResumePointIsOpenedAfresh)
{
    ASSERT_TRUE(OpenDatabase(dir.File("test.db")));
    g_settings.playback.rememberPosMinutes = 1;
    g_playlist.entries = {MakeWav("a.wav", 5), MakeWav("long.wav", 75)};
    SaveFilePosition(Entry(1), 42.0);
    PlayIndex(0, true);
    EXPECT_EQ(QueuedFollowingPath(), "");
}

TEST_F(FollowingTest, TheJoinMovesTheSessionOnWithTheSameChain)
{
    ASSERT_TRUE(OpenDatabase(dir.File("test.db")));
    g_settings.playback.rememberPosMinutes = 1;
    // Long enough for a resume point, which Next stores for the item it leaves.
    g_playlist.entries = {MakeWav("a.wav", 61), MakeWav("b.wav", 3), MakeWav("c.wav", 0.6)};
    PlayIndex(0, true);
    const audio::Handle output = g_session.output, decode = g_session.tagChannel;
    ASSERT_EQ(QueuedFollowingPath(), Entry(1));
    ASSERT_NE(audio::ChannelSetSync(decode, audio::kSyncJoin, 0, CountJoin, nullptr), 0u);

    // A report about another stream changes nothing.
    FollowingItemJoined(decode + 1000, 1);
    EXPECT_EQ(g_playlist.current, 0);

    SeekSeconds(60.5);
    ASSERT_EQ(QueuedFollowingPath(), Entry(1));
    ASSERT_TRUE(WaitFor([] { return g_joins.load() >= 1; }, 10.0)) << "the engine never joined";
    FollowingItemJoined(decode, g_joinedNumber);
    EXPECT_EQ(g_playlist.current, 1);
    EXPECT_EQ(g_session.output, output);
    EXPECT_EQ(g_session.tagChannel, decode);
    EXPECT_NEAR(CurrentLengthSeconds(), 3.0, 0.05);
    EXPECT_NEAR(LoadFilePosition(Entry(0)), 61.0, 0.1);
    EXPECT_EQ(QueuedFollowingPath(), Entry(2));

    SeekSeconds(2.5);
    ASSERT_TRUE(WaitFor([] { return g_joins.load() >= 2; }, 10.0));
    FollowingItemJoined(decode, g_joinedNumber);
    EXPECT_EQ(g_playlist.current, 2);
    EXPECT_EQ(QueuedFollowingPath(), "");  // the last item, repeat off

    // The last item ends through the output's end, as before.
    EXPECT_TRUE(WaitFor([&] { return audio::ChannelIsActive(output) == audio::kStateStopped; }, 10.0));
}

TEST_F(FollowingTest, AJoinReportedAfterTheQueueChangedNamesTheFileThatJoined)
{
    g_playlist.entries = {MakeWav("a.wav", 2), MakeWav("b.wav", 30), MakeWav("c.wav", 30)};
    PlayIndex(0, true);
    const audio::Handle decode = g_session.tagChannel;
    ASSERT_EQ(QueuedFollowingPath(), Entry(1));
    ASSERT_NE(audio::ChannelSetSync(decode, audio::kSyncJoin, 0, CountJoin, nullptr), 0u);
    SeekSeconds(1.5);
    ASSERT_EQ(QueuedFollowingPath(), Entry(1));
    ASSERT_TRUE(WaitFor([] { return g_joins.load() >= 1; }, 10.0)) << "the engine never joined";

    // Repeat track chosen while the report is on its way: a.wav is queued
    // again behind what the engine now plays.
    g_settings.playback.repeatMode = 1;
    RefreshFollowingItem();
    ASSERT_EQ(QueuedFollowingPath(), Entry(0));

    FollowingItemJoined(decode, g_joinedNumber);
    EXPECT_EQ(g_playlist.current, 1);
    EXPECT_NEAR(CurrentLengthSeconds(), 30.0, 0.05);
    // b.wav repeats now, not the a.wav queued for the item before.
    EXPECT_EQ(QueuedFollowingPath(), Entry(1));
    // The same report again changes nothing.
    FollowingItemJoined(decode, g_joinedNumber);
    EXPECT_EQ(g_playlist.current, 1);
}

TEST_F(FollowingTest, AUserNextDropsTheQueuedItemWithTheOldChain)
{
    g_playlist.entries = {MakeWav("a.wav", 30), MakeWav("b.wav", 30), MakeWav("c.wav", 30)};
    PlayIndex(0, true);
    const audio::Handle oldDecode = g_session.tagChannel;
    NextTrack(true);
    EXPECT_EQ(g_playlist.current, 1);
    EXPECT_EQ(QueuedFollowingPath(), Entry(2));
    FollowingItemJoined(oldDecode, 1);  // a late report from the old chain
    EXPECT_EQ(g_playlist.current, 1);
}

}  // namespace
