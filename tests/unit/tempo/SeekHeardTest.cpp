// Seeking while a processor plays, as heard at the device: nothing from
// before the jump after 50 ms, and a position readout that is what is heard,
// with each of the three processors at normal and raised tempo.
#include <algorithm>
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

// A position readout taken while playing, with the device frames heard by then.
struct Reading {
    std::size_t heard;
    double position;
};

TEST_F(SeekHeardTest, NothingOldIsHeardAfterASeekAndThePositionIsTheHeardOne)
{
    constexpr int kRate = 44100;
    constexpr double kMarkAt = 15.3;   // where 3 kHz gives way to 2 kHz
    // 1 kHz for the first 10 s, then 3 kHz, then 2 kHz from the mark.
    std::vector<float> pcm = Sine(1000.0, kRate, 2, 10 * kRate);
    const std::vector<float> high = Sine(3000.0, kRate, 2, static_cast<int>((kMarkAt - 10.0) * kRate));
    const std::vector<float> mark = Sine(2000.0, kRate, 2, 5 * kRate);
    pcm.insert(pcm.end(), high.begin(), high.end());
    pcm.insert(pcm.end(), mark.begin(), mark.end());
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
            // The readout as the item plays on past the mark.
            std::vector<Reading> readings;
            const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(900);
            while (std::chrono::steady_clock::now() < until) {
                const std::size_t before = g_capture.count.load();
                const double position = processor->positionSeconds();
                const std::size_t after = g_capture.count.load();
                if (before == after)   // no device block in between: the pair belongs together
                    readings.push_back({after, position});
                Sleep(2);
            }
            const std::size_t heardNow = g_capture.count.load();
            DeviceSetMonitor(nullptr, nullptr);
            const std::uint64_t underruns = AudioUnderrunCount();

            // No 1 kHz from 50 ms after the seek on.
            double worstOld = 0.0;
            for (std::size_t w = at + static_cast<std::size_t>(rate / 20); w + window <= heardNow; w += window)
                worstOld = std::max(worstOld, LevelAt(w, window, 1000.0, rate));
            // The old tone would read 0.5; a stretcher's onset smear stays far below.
            EXPECT_LT(worstOld, 0.05) << "audio from before the seek is still heard";
            std::printf("%s tempo %.0f: old 1 kHz after 50 ms %.4f\n", kind.name, tempo, worstOld);

            // Where the mark is first heard, to within a few milliseconds.
            std::size_t markHeard = 0;
            for (std::size_t w = at; w + window <= heardNow; w += window / 8) {
                if (LevelAt(w, window, 2000.0, rate) > 0.2) {
                    markHeard = w + static_cast<std::size_t>(window / 2);
                    break;
                }
            }
            ASSERT_GT(markHeard, 0u) << "the mark was never heard";
            // The readout taken as the mark was heard, from the nearest
            // readings either side (nothing assumes a constant speed: the
            // nonlinear speed-up plays some stretches faster than others).
            auto next = std::find_if(readings.begin(), readings.end(),
                                     [&](const Reading& r) { return r.heard >= markHeard; });
            ASSERT_TRUE(next != readings.begin() && next != readings.end()) << "no readout around the mark";
            const Reading& a = *(next - 1);
            const Reading& b = *next;
            const double share = b.heard == a.heard ? 0.0
                                                    : static_cast<double>(markHeard - a.heard) /
                                                          static_cast<double>(b.heard - a.heard);
            const double position = a.position + share * (b.position - a.position);
            EXPECT_NEAR(position, kMarkAt, 0.05) << "underruns so far: " << underruns;
            std::printf("%s tempo %.0f: readout %.3f s as the mark at %.3f s is heard\n", kind.name, tempo,
                        position, kMarkAt);
            DestroyTempoProcessor();
        }
    }
}

}  // namespace
