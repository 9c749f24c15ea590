// Timing under load: these cases run alone, since other tests running beside
// them are load the case did not ask for.
#include "AudioTestSupport.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "audio/Device.h"

using namespace audio;
using namespace audiotest;

namespace {

TEST_F(EngineTest, NoUnderrunUnderCpuHog)
{
    const std::string path = dir.File("hog.mp3");
    ASSERT_TRUE(MakeSineFile(path, 6.0, 440, "-c:a libmp3lame -b:a 192k"));
    std::atomic<bool> stop{false};
    std::vector<std::thread> hogs;
    // At least two hog threads, otherwise one per hardware thread; a hardware_concurrency of 0
    // becomes 2.
    const unsigned cores = std::max(2u, std::thread::hardware_concurrency());
    for (unsigned i = 0; i < cores; ++i) {
        hogs.emplace_back([&stop] {
            // volatile keeps the busy loop's arithmetic from being optimised away.
            volatile double x = 1.0;
            while (!stop)
                x = x * 1.0000001 + 1e-9;
        });
    }
    const Handle h = StreamCreateFile(path, 0);
    ASSERT_NE(h, 0u);
    // A 300 ms pause lets the hogs get running before play; underruns are counted only from just
    // before play.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const std::uint64_t before = AudioUnderrunCount();
    ASSERT_TRUE(ChannelPlay(h, false));
    // Up to 10 s for the 6-second file to finish; the stopped state is asserted only after the
    // hogs are joined.
    WaitFor([&] { return ChannelIsActive(h) == kStateStopped; }, 10.0);
    const std::uint64_t underruns = AudioUnderrunCount() - before;
    // stop is set before joining, so every hog leaves its loop.
    stop = true;
    for (auto& t : hogs)
        t.join();
    EXPECT_EQ(ChannelIsActive(h), kStateStopped);
    EXPECT_EQ(underruns, 0u);
}

// A program's stream whose callback stalls once for 300 ms while the decoded
// queue is full: the device hears an unbroken signal, nothing runs dry.
struct SlowCallback {
    // blockNext asks for one 300 ms stall, blocked reports that it has happened, and calls counts
    // invocations.
    std::atomic<int> calls{0};
    std::atomic<bool> blockNext{false};
    std::atomic<bool> blocked{false};
};

std::uint32_t SteadyLevel(Handle, void* buffer, std::uint32_t length, void* user)
{
    auto* slow = static_cast<SlowCallback*>(user);
    ++slow->calls;
    // exchange clears the request in the same step that reads it, so only one call sleeps.
    if (slow->blockNext.exchange(false)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        slow->blocked = true;
    }
    auto* out = static_cast<float*>(buffer);
    // Fills the whole buffer with 0.25; length is in bytes, so it holds length / 4 floats.
    std::fill(out, out + length / sizeof(float), 0.25f);
    return length;
}

struct Heard {
    // Eight seconds of stereo at 48000 Hz, allocated before any test runs, so the callback never
    // allocates.
    std::vector<float> frames = std::vector<float>(48000 * 2 * 8);
    std::atomic<std::size_t> count{0};
};
Heard g_heard;

void OnHeard(const float* frames, int count, void*)
{
    const std::size_t at = g_heard.count.load();
    // Clipped to the room left; once the buffer is full, nothing more is recorded.
    const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(count), g_heard.frames.size() / 2 - at);
    std::copy(frames, frames + n * 2, g_heard.frames.begin() + static_cast<std::ptrdiff_t>(at * 2));
    g_heard.count = at + n;
}

TEST_F(EngineTest, ACallbackThatStallsWithTheQueueFullCausesNoGap)
{
    // The decoded queue set through kConfigBuffer must outlast the 300 ms stall for the device to
    // hear no gap.
    ASSERT_TRUE(AudioSetConfig(kConfigBuffer, 500));
    SlowCallback slow;
    const Handle h = StreamCreateCustom(44100, 2, 0, SteadyLevel, &slow);
    ASSERT_NE(h, 0u);
    g_heard.count = 0;
    DeviceSetMonitor(OnHeard, nullptr);
    const std::uint64_t underruns = AudioUnderrunCount();
    ASSERT_TRUE(ChannelPlay(h, false));
    // Stall only after a second has played, so the queue is full when the callback blocks.
    ASSERT_TRUE(WaitFor([&] { return ChannelGetPosition(h) > ChannelSeconds2Bytes(h, 1.0); }, 5.0));
    slow.blockNext = true;
    ASSERT_TRUE(WaitFor([&] { return slow.blocked.load(); }, 5.0));
    const std::size_t afterStall = g_heard.count.load();
    // Then capture one more second of device frames after the stall.
    WaitFor([&] { return g_heard.count.load() > afterStall + 48000; }, 5.0);
    DeviceSetMonitor(nullptr, nullptr);
    StreamFree(h);

    // From the first frame of the level on, every frame is the level.
    const std::size_t heard = g_heard.count.load();
    std::size_t first = 0;
    // first is the first frame at the level, which skips the leading silence; 0.2 is a threshold
    // just under 0.25.
    while (first < heard && g_heard.frames[first * 2] < 0.2f)
        ++first;
    ASSERT_LT(first + 48000, heard);
    std::size_t dropped = 0;
    // Checking starts 4800 frames (0.1 s at 48 kHz) after first and counts every later frame below
    // 0.2.
    for (std::size_t i = first + 4800; i < heard; ++i)
        dropped += g_heard.frames[i * 2] < 0.2f ? 1 : 0;
    EXPECT_EQ(dropped, 0u) << "frames of silence in " << (heard - first) << " heard";
    EXPECT_EQ(AudioUnderrunCount() - underruns, 0u);
}

}  // namespace
