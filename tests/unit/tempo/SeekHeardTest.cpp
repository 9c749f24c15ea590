// Seeking while a processor plays, as heard at the device: nothing from
// before the jump after 50 ms, and a position readout that is what is heard,
// with each of the three processors at normal and raised tempo.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "HeardCapture.h"
#include "ProcessorTestSupport.h"
#include "TempoSignals.h"
#include "audio/Device.h"

using namespace audio;
using namespace tempo_test;

namespace {

// Level of `hz` in the left channel over `frames` frames from `at`.
double LevelAt(std::size_t at, int frames, double hz, int rate)
{
    const std::vector<float> mono = HeardLeft(at, at + static_cast<std::size_t>(frames));
    return ToneAmplitude(mono.data(), frames, hz, rate);
}

class SeekHeardTest : public ProcessorTest {
protected:
    void TearDown() override
    {
        StopCapture();
        ProcessorTest::TearDown();
    }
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
            StartCapture(6.0);
            ASSERT_TRUE(ChannelPlay(output, false));
            SleepMs(700);

            const std::size_t at = g_heard.count.load();
            processor->seek(15.0);
            // The readout as the item plays on past the mark.
            const std::vector<Reading> readings = ReadPositions(900);
            const std::size_t heardNow = g_heard.count.load();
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
            const double position = PositionAt(readings, markHeard);
            ASSERT_GE(position, 0.0) << "no readout around the mark";
            EXPECT_NEAR(position, kMarkAt, 0.05) << "underruns so far: " << underruns;
            std::printf("%s tempo %.0f: readout %.3f s as the mark at %.3f s is heard\n", kind.name, tempo,
                        position, kMarkAt);
            DestroyTempoProcessor();
        }
    }
}

}  // namespace
