// A tempo step while an item plays, as heard at the device, with each of the
// three processors: the sound goes on without a gap, nothing already heard
// comes again, nothing is skipped beyond the stretcher's own steps, the new
// tempo holds from then on, and the readout is the moment heard.
#include <algorithm>
#include <cstdio>
#include <iterator>

#include "HeardCapture.h"
#include "ProcessorTestSupport.h"
#include "TempoSignals.h"
#include "audio/Device.h"

using namespace audio;
using namespace tempo_test;

namespace {

class TempoStepHeardTest : public ProcessorTest {
protected:
    void TearDown() override
    {
        StopCapture();
        ProcessorTest::TearDown();
    }
};

TEST_F(TempoStepHeardTest, AStepWhilePlayingIsSeamlessAndTheReadoutFollowsIt)
{
    constexpr int kRate = 44100;
    constexpr double kBase = 300.0;
    constexpr double kSlope = 1000.0;   // Hz per second of the item
    ASSERT_TRUE(WriteFloatWav(File("chirp.wav"), Chirp(kBase, kSlope, kRate, 2, 6 * kRate), kRate, 2));
    const int rate = DeviceSampleRate();
    const int window = rate / 100;   // 10 ms
    // The largest step from one window's moment to the next at +100 %: 20 ms,
    // plus what the stretcher skips at once (a SoundTouch sequence, a Sonic
    // pitch period; Signalsmith's first moments come from a stretcher with
    // short sequences while its engine starts).
    const struct {
        int type;
        double largestStep;
    } limits[] = {{kTempoSoundTouch, 0.10}, {kTempoSpeedy, 0.05}, {kTempoSignalsmith, 0.07}};

    for (const ProcessorKind& kind : kProcessorKinds) {
        SCOPED_TRACE(kind.name);
        const double largestStep =
            std::find_if(std::begin(limits), std::end(limits), [&](const auto& l) { return l.type == kind.type; })
                ->largestStep;
        const Handle source = OpenDecode(File("chirp.wav"));
        ASSERT_NE(source, 0u);
        const Handle output = BuildTempoOutput(source, kRate, kind.type, 0.0f, 0.0f);
        ASSERT_NE(output, 0u);
        TempoProcessor* processor = CurrentTempoProcessor();
        StartCapture(4.0);
        ASSERT_TRUE(ChannelPlay(output, false));
        SleepMs(700);

        const std::size_t at = g_heard.count.load();
        processor->setTempo(100.0f);
        const std::vector<Reading> readings = ReadPositions(900);
        const std::size_t heardNow = g_heard.count.load();
        DeviceSetMonitor(nullptr, nullptr);

        const std::size_t from = at - static_cast<std::size_t>(rate / 5);
        const std::vector<double> moments = ChirpMoments(HeardLeft(from, heardNow), rate, kBase, kSlope, window);
        ASSERT_GT(moments.size(), 60u);
        for (std::size_t w = 0; w < moments.size(); ++w) ASSERT_GE(moments[w], 0.0) << "a gap in window " << w;
        // A window where the old sound fades into the new reads no clear
        // moment: the median of three neighbours passes over it.
        std::vector<double> smooth(moments);
        for (std::size_t w = 1; w + 1 < moments.size(); ++w) {
            double three[] = {moments[w - 1], moments[w], moments[w + 1]};
            std::sort(std::begin(three), std::end(three));
            smooth[w] = three[1];
        }
        double backward = 0.0, forward = 0.0;
        for (std::size_t w = 1; w < smooth.size(); ++w) {
            backward = std::min(backward, smooth[w] - smooth[w - 1]);
            forward = std::max(forward, smooth[w] - smooth[w - 1]);
        }
        EXPECT_GT(backward, -0.005) << "a stretch already heard came again";
        EXPECT_LT(forward, largestStep) << "a stretch was skipped";

        // The last half second, fitted with a line: twice the speed, and the
        // readout 0.1 s before the end on that line (SoundTouch's sequences
        // lie either side of it).
        const std::size_t first = moments.size() - 50;
        double sx = 0, sy = 0, sxx = 0, sxy = 0;
        for (std::size_t w = first; w < moments.size(); ++w) {
            const double x = (w - first) * 0.01;
            sx += x;
            sy += moments[w];
            sxx += x * x;
            sxy += x * moments[w];
        }
        const double n = 50.0;
        const double slope = (n * sxy - sx * sy) / (n * sxx - sx * sx);
        const double intercept = (sy - slope * sx) / n;
        EXPECT_NEAR(slope, 2.0, 0.1);
        const std::size_t probe = heardNow - static_cast<std::size_t>(rate / 10);
        const double readout = PositionAt(readings, probe);
        const double heard = intercept + slope * ((probe - from) / static_cast<double>(window) - 0.5 - first) * 0.01;
        EXPECT_NEAR(readout, heard, 0.05);
        std::printf("%s: steps %.3f..%.3f s per window, readout %.3f s with %.3f s heard\n", kind.name, backward,
                    forward, readout, heard);
        DestroyTempoProcessor();
    }
}

}  // namespace
