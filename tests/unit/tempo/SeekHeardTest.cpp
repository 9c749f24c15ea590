// Seeking while a processor plays, as heard at the device: nothing from
// before the jump after 50 ms, and a position readout that is what is heard,
// with each of the three processors at normal and raised tempo.
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <thread>

#include "ProcessorTestSupport.h"
#include "TempoSignals.h"
#include "audio/Device.h"

using namespace audio;
using namespace tempo_test;

namespace {

struct Capture {
    std::vector<float> frames;   // stereo, sized up front
    std::atomic<std::size_t> count{0};
};
Capture g_capture;

void OnDeviceBlock(const float* frames, int count, void*)
{
    const std::size_t at = g_capture.count.load();
    const std::size_t n = std::min(g_capture.frames.size() / 2 - at, static_cast<std::size_t>(count));
    std::copy(frames, frames + n * 2, g_capture.frames.begin() + static_cast<std::ptrdiff_t>(at * 2));
    g_capture.count.store(at + n);
}

void Sleep(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// Level of `hz` in the left channel over `frames` frames from `at`.
double LevelAt(std::size_t at, int frames, double hz, int rate)
{
    std::vector<float> mono(static_cast<std::size_t>(frames));
    for (int i = 0; i < frames; ++i)
        mono[static_cast<std::size_t>(i)] = g_capture.frames[(at + static_cast<std::size_t>(i)) * 2];
    return ToneAmplitude(mono.data(), frames, hz, rate);
}

class SeekHeardTest : public ProcessorTest {
protected:
    void TearDown() override
    {
        DeviceSetMonitor(nullptr, nullptr);
        Sleep(50);
        ProcessorTest::TearDown();
    }
};

TEST_F(SeekHeardTest, NothingOldIsHeardAfterASeekAndThePositionIsTheHeardOne)
{
    constexpr int kRate = 44100;
    // 1 kHz for the first 10 s, 3 kHz after.
    std::vector<float> pcm = Sine(1000.0, kRate, 2, 10 * kRate);
    const std::vector<float> high = Sine(3000.0, kRate, 2, 10 * kRate);
    pcm.insert(pcm.end(), high.begin(), high.end());
    ASSERT_TRUE(WriteFloatWav(File("steps.wav"), pcm, kRate, 2));
    const int rate = DeviceSampleRate();
    const int window = rate / 100;   // 10 ms

    for (const ProcessorKind& kind : kProcessorKinds) {
        for (const float tempo : {0.0f, 50.0f}) {
            SCOPED_TRACE(std::string(kind.name) + " at tempo " + std::to_string(static_cast<int>(tempo)));
            const Handle source = OpenDecode(File("steps.wav"));
            ASSERT_NE(source, 0u);
            const Handle output = BuildTempoOutput(source, kRate, kind.type, tempo, 0.0f);
            ASSERT_NE(output, 0u);
            TempoProcessor* processor = CurrentTempoProcessor();
            ASSERT_EQ(processor->typeId(), kind.type);
            processor->seek(5.0);
            g_capture.frames.assign(static_cast<std::size_t>(rate) * 2 * 6, 0.0f);
            g_capture.count = 0;
            DeviceSetMonitor(OnDeviceBlock, nullptr);
            ASSERT_TRUE(ChannelPlay(output, false));
            Sleep(700);

            const std::size_t at = g_capture.count.load();
            processor->seek(15.0);
            Sleep(900);
            // Read the position and the heard count together.
            const std::size_t heardNow = g_capture.count.load();
            const double position = processor->positionSeconds();
            Sleep(100);
            DeviceSetMonitor(nullptr, nullptr);
            const std::uint64_t underruns = AudioUnderrunCount();

            // No 1 kHz from 50 ms after the seek on.
            double worstOld = 0.0;
            for (std::size_t w = at + static_cast<std::size_t>(rate / 20); w + window <= heardNow; w += window)
                worstOld = std::max(worstOld, LevelAt(w, window, 1000.0, rate));
            // The old tone would read 0.5; a stretcher's onset smear stays far below.
            EXPECT_LT(worstOld, 0.05) << "audio from before the seek is still heard";
            std::printf("%s tempo %.0f: old 1 kHz after 50 ms %.4f\n", kind.name, tempo, worstOld);

            // The new place starts where 3 kHz is first heard.
            std::size_t onset = 0;
            for (std::size_t w = at; w + window <= heardNow; w += window / 4) {
                if (LevelAt(w, window, 3000.0, rate) > 0.2) {
                    onset = w;
                    break;
                }
            }
            ASSERT_GT(onset, 0u) << "the new place was never heard";
            const double speed = (100.0 + tempo) / 100.0;
            const double heard = 15.0 + static_cast<double>(heardNow - onset) / rate * speed;
            // Within 50 ms; the onset itself is found to within 10 ms.
            EXPECT_NEAR(position, heard, 0.05) << "underruns so far: " << underruns;
            std::printf("%s tempo %.0f: position %.3f s, heard %.3f s\n", kind.name, tempo, position, heard);
            DestroyTempoProcessor();
        }
    }
}

}  // namespace
