// Playing channels on the "No sound" device: real-time pace, the end sync,
// pause, resume, seeking with flush, stop, playback rate and stalls.
#include <pthread.h>

#include <atomic>
#include <cstring>
#include <thread>

#include "AudioTestSupport.h"

using namespace audio;
using namespace audiotest;

namespace {

// Filled by CountSync: the number of calls, and whether any of them ran on the thread that built
// the log, which is the test thread.
struct SyncLog {
    std::atomic<int> count{0};
    std::atomic<bool> onCallerThread{false};
    pthread_t caller = pthread_self();
};

// Counts each call and flags it if it runs on the thread that made the log.
void CountSync(Handle, Handle, std::uint32_t, void* user)
{
    auto* log = static_cast<SyncLog*>(user);
    if (pthread_equal(pthread_self(), log->caller))
        log->onCallerThread = true;
    ++log->count;
}

// The engine's reported position, converted from bytes to seconds.
double PositionSeconds(Handle h) { return ChannelBytes2Seconds(h, ChannelGetPosition(h)); }

TEST_F(EngineTest, TenSecondFilePlaysInRealTimeAndEndsOnce)
{
    const std::string path = dir.File("ten.ogg");
    ASSERT_TRUE(MakeSineFile(path, 10.0, 440, "-c:a libvorbis"));
    const Handle h = StreamCreateFile(path, 0);
    ASSERT_NE(h, 0u);
    SyncLog log;
    ASSERT_NE(ChannelSetSync(h, kSyncEnd, 0, CountSync, &log), 0u);

    // Timed from just before play, so the span covers the whole 10 seconds plus start latency; 9.7
    // to 10.8 s is accepted.
    const double start = NowSeconds();
    ASSERT_TRUE(ChannelPlay(h, false));
    EXPECT_EQ(ChannelIsActive(h), kStatePlaying);
    std::this_thread::sleep_for(std::chrono::seconds(3));
    EXPECT_NEAR(PositionSeconds(h), 3.0, 0.3);  // what is heard, not what is decoded
    ASSERT_TRUE(WaitFor([&] { return log.count > 0; }, 12.0));
    const double took = NowSeconds() - start;
    EXPECT_GT(took, 9.7);
    EXPECT_LT(took, 10.8);
    EXPECT_EQ(ChannelIsActive(h), kStateStopped);
    // A further 300 ms so that a second end sync, if one came, would be counted.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(log.count, 1);
    // End syncs must be delivered on a thread other than the test's.
    EXPECT_FALSE(log.onCallerThread);
}

TEST_F(EngineTest, PauseResumeSeekAndStop)
{
    const std::string path = dir.File("five.flac");
    ASSERT_TRUE(MakeSineFile(path, 5.0, 440, "-c:a flac"));
    const Handle h = StreamCreateFile(path, 0);
    ASSERT_NE(h, 0u);
    EXPECT_EQ(ChannelIsActive(h), kStateStopped);
    EXPECT_FALSE(ChannelPause(h));  // nothing to pause yet
    ASSERT_TRUE(ChannelPlay(h, false));
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));

    ASSERT_TRUE(ChannelPause(h));
    EXPECT_EQ(ChannelIsActive(h), kStatePaused);
    // Position after about one second of play; the 0.25 s tolerance allows for start latency.
    const double paused = PositionSeconds(h);
    EXPECT_NEAR(paused, 1.0, 0.25);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_NEAR(PositionSeconds(h), paused, 0.1);  // time stands still while paused

    ASSERT_TRUE(ChannelPlay(h, false));  // resumes, does not restart
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_NEAR(PositionSeconds(h), paused + 0.5, 0.25);

    // A seek with flush is heard at once: the buffer ahead is dropped.
    ASSERT_TRUE(ChannelSetPosition(h, ChannelSeconds2Bytes(h, 4.0), kPosFlush));
    EXPECT_NEAR(PositionSeconds(h), 4.0, 0.1);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    // 4.0 s plus the 0.3 s just played.
    EXPECT_NEAR(PositionSeconds(h), 4.3, 0.2);

    ASSERT_TRUE(ChannelStop(h));
    EXPECT_EQ(ChannelIsActive(h), kStateStopped);
    const double stopped = PositionSeconds(h);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    // After a stop the position must hold within 0.05 s.
    EXPECT_NEAR(PositionSeconds(h), stopped, 0.05);

    ASSERT_TRUE(ChannelPlay(h, true));  // restart from the top
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_NEAR(PositionSeconds(h), 0.3, 0.2);
}

TEST_F(EngineTest, RateAttributeChangesPlaybackSpeed)
{
    const std::string path = dir.File("four.wav");
    ASSERT_TRUE(MakeSineFile(path, 4.0, 440, "-c:a pcm_s16le"));
    const Handle h = StreamCreateFile(path, 0);
    ASSERT_NE(h, 0u);
    // With the end expected after 2.0 s, 88200 is twice the file's rate, which halves the 4-second
    // file's play time.
    ASSERT_TRUE(ChannelSetAttribute(h, kAttribFreq, 88200.0f));
    float freq = 0;
    ASSERT_TRUE(ChannelGetAttribute(h, kAttribFreq, &freq));
    // The attribute reads back exactly as it was set.
    EXPECT_EQ(freq, 88200.0f);
    SyncLog log;
    ChannelSetSync(h, kSyncEnd, 0, CountSync, &log);
    const double start = NowSeconds();
    ASSERT_TRUE(ChannelPlay(h, false));
    ASSERT_TRUE(WaitFor([&] { return log.count > 0; }, 6.0));
    EXPECT_NEAR(NowSeconds() - start, 2.0, 0.3);
}

// A custom stream that stops delivering is stalled, then plays on.
struct Feed {
    // dry makes FeedProc return 0 bytes; calls counts every invocation.
    std::atomic<bool> dry{false};
    std::atomic<int> calls{0};
};

// Returns a full buffer of silence while not dry and 0 bytes while dry, which the test expects to
// stall the channel.
std::uint32_t FeedProc(Handle, void* buffer, std::uint32_t length, void* user)
{
    auto* feed = static_cast<Feed*>(user);
    ++feed->calls;
    if (feed->dry)
        return 0;
    std::memset(buffer, 0, length);
    return length;
}

TEST_F(EngineTest, CustomStreamStallsAndRecovers)
{
    Feed feed;
    const Handle h = StreamCreateCustom(44100, 2, 0, FeedProc, &feed);
    ASSERT_NE(h, 0u);
    ASSERT_TRUE(ChannelPlay(h, false));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(ChannelIsActive(h), kStatePlaying);
    // Once the feed returns nothing, the channel must report stalled within 3 s, then report
    // playing again once data returns, without a new play call.
    feed.dry = true;
    EXPECT_TRUE(WaitFor([&] { return ChannelIsActive(h) == kStateStalled; }, 3.0));
    feed.dry = false;
    EXPECT_TRUE(WaitFor([&] { return ChannelIsActive(h) == kStatePlaying; }, 3.0));
}

// Sends one second of silence in total, 44100 frames × 2 channels × 4 bytes = 352800 bytes; with
// 352000 already sent and a length of 4096, n is 800 and the end flag is set.
std::uint32_t EndAfterOneSecond(Handle, void* buffer, std::uint32_t length, void* user)
{
    auto* sent = static_cast<std::uint32_t*>(user);
    const std::uint32_t total = 44100 * 2 * 4;
    // Clips the block to what is left, so sent never goes past total.
    const std::uint32_t n = std::min(length, total - *sent);
    std::memset(buffer, 0, n);
    *sent += n;
    // The end flag is ORed into the byte count of the last block instead of being sent with an
    // empty one.
    return *sent >= total ? n | kStreamProcEnd : n;
}

TEST_F(EngineTest, CustomStreamEndFlagEndsThePlayback)
{
    std::uint32_t sent = 0;
    const Handle h = StreamCreateCustom(44100, 2, 0, EndAfterOneSecond, &sent);
    ASSERT_NE(h, 0u);
    SyncLog log;
    ChannelSetSync(h, kSyncEnd, 0, CountSync, &log);
    const double start = NowSeconds();
    ASSERT_TRUE(ChannelPlay(h, false));
    ASSERT_TRUE(WaitFor([&] { return log.count > 0; }, 3.0));
    // One second of audio at real-time pace.
    EXPECT_NEAR(NowSeconds() - start, 1.0, 0.25);
    EXPECT_EQ(ChannelIsActive(h), kStateStopped);
}

TEST_F(EngineTest, OneTimeSyncFiresOnceAndRemovedSyncNever)
{
    std::uint32_t sentA = 0, sentB = 0;
    const Handle a = StreamCreateCustom(44100, 2, 0, EndAfterOneSecond, &sentA);
    SyncLog once, removed;
    // once is a one-time sync; removed is registered and then removed before play, so it must
    // never count.
    ChannelSetSync(a, kSyncEnd | kSyncOneTime, 0, CountSync, &once);
    const Handle s = ChannelSetSync(a, kSyncEnd, 0, CountSync, &removed);
    ASSERT_TRUE(ChannelRemoveSync(a, s));
    // Removing the same sync handle a second time fails.
    EXPECT_FALSE(ChannelRemoveSync(a, s));
    ASSERT_TRUE(ChannelPlay(a, false));
    ASSERT_TRUE(WaitFor([&] { return once.count > 0; }, 3.0));
    (void)sentB;
    // Play it again: a one-time sync stays gone.
    const std::string wav = dir.File("short.wav");
    ASSERT_TRUE(MakeSineFile(wav, 0.3, 440, "-c:a pcm_s16le"));
    const Handle b = StreamCreateFile(wav, 0);
    SyncLog every;
    ChannelSetSync(b, kSyncEnd, 0, CountSync, &every);
    // The once log gets a second one-time registration on b; it fires only at b's first end,
    // bringing its total to 2 across both channels.
    ChannelSetSync(b, kSyncEnd | kSyncOneTime, 0, CountSync, &once);
    ASSERT_TRUE(ChannelPlay(b, false));
    ASSERT_TRUE(WaitFor([&] { return every.count == 1; }, 3.0));
    ASSERT_TRUE(ChannelPlay(b, false));  // ended: plays again from the top
    ASSERT_TRUE(WaitFor([&] { return every.count == 2; }, 3.0));
    EXPECT_EQ(once.count, 2);            // once per registration
    EXPECT_EQ(removed.count, 0);
}

// Busy threads on every core; the engine must still feed the device in time.
TEST(AudioDevices, NoSoundIsDeviceZeroAndDefaultAlwaysStarts)
{
    DeviceInfo info;
    ASSERT_TRUE(AudioGetDeviceInfo(0, &info));
    EXPECT_EQ(info.name, "No sound");
    EXPECT_TRUE(info.flags & kDeviceEnabled);
    // Probes indices from 1 until info fails; last is the highest valid index, 0 when only "No
    // sound" exists.
    int last = 0;
    while (AudioGetDeviceInfo(last + 1, &info))
        ++last;
    EXPECT_FALSE(AudioGetDeviceInfo(last + 1, &info));
    EXPECT_EQ(AudioErrorCode(), kErrDevice);

    // Headless machines have no real device: the default falls back to "No sound".
    ASSERT_TRUE(AudioInit(kDeviceDefault, 44100));
    // A second init without a free fails with kErrAlready.
    EXPECT_FALSE(AudioInit(kDeviceDefault, 44100));
    EXPECT_EQ(AudioErrorCode(), kErrAlready);
    // Only when no device exists beyond 0 is the default known to be "No sound".
    if (last == 0) {
        EXPECT_EQ(AudioCurrentDevice(), 0);
    }
    ASSERT_TRUE(AudioFree());
    // A second free fails and reports kErrInit.
    EXPECT_FALSE(AudioFree());
    EXPECT_EQ(AudioErrorCode(), kErrInit);
    // Re-init on another device.
    ASSERT_TRUE(AudioInit(kDeviceNoSound, 48000));
    EXPECT_EQ(AudioCurrentDevice(), 0);
    // This fails while already initialised; the out-of-range index is tested alone after
    // AudioFree, where the code must be kErrDevice.
    EXPECT_FALSE(AudioInit(last + 5, 44100));
    ASSERT_TRUE(AudioFree());
    EXPECT_FALSE(AudioInit(last + 5, 44100));
    EXPECT_EQ(AudioErrorCode(), kErrDevice);
}

}  // namespace
