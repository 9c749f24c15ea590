// Timing under load: these cases run alone, since other tests running beside
// them are load the case did not ask for.
#include "AudioTestSupport.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

using namespace audio;
using namespace audiotest;

namespace {

TEST_F(EngineTest, NoUnderrunUnderCpuHog)
{
    const std::string path = dir.File("hog.mp3");
    ASSERT_TRUE(MakeSineFile(path, 6.0, 440, "-c:a libmp3lame -b:a 192k"));
    std::atomic<bool> stop{false};
    std::vector<std::thread> hogs;
    const unsigned cores = std::max(2u, std::thread::hardware_concurrency());
    for (unsigned i = 0; i < cores; ++i) {
        hogs.emplace_back([&stop] {
            volatile double x = 1.0;
            while (!stop)
                x = x * 1.0000001 + 1e-9;
        });
    }
    const Handle h = StreamCreateFile(path, 0);
    ASSERT_NE(h, 0u);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const std::uint64_t before = AudioUnderrunCount();
    ASSERT_TRUE(ChannelPlay(h, false));
    WaitFor([&] { return ChannelIsActive(h) == kStateStopped; }, 10.0);
    const std::uint64_t underruns = AudioUnderrunCount() - before;
    stop = true;
    for (auto& t : hogs)
        t.join();
    EXPECT_EQ(ChannelIsActive(h), kStateStopped);
    EXPECT_EQ(underruns, 0u);
}

}  // namespace
