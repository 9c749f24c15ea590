// Files queued on a decode stream continue it sample for sample: one sine cut
// into three files comes out of each tempo processor as the same unbroken
// sine, with no silence put in and no jump where the files meet.
#include <atomic>
#include <cmath>

#include "../audio/AudioTestSupport.h"
#include "../tempo/ProcessorTestSupport.h"
#include "audio/AudioEngine.h"

using namespace audio;
using namespace tempo_test;

namespace {

constexpr int kRate = 44100;
constexpr int kPartFrames = 57330;  // 1.3 s: the cuts fall mid-cycle
constexpr int kWindow = 441;        // 10 ms

std::atomic<int> g_joins{0};
void OnJoin(Handle, Handle, std::uint32_t, void*) { ++g_joins; }

bool Shell(const std::string& command) { return audiotest::RunShell(command); }

std::vector<float> DecodeFile(const std::string& path)
{
    const Handle h = StreamCreateFile(path, kStreamDecode | kSampleFloat);
    if (!h)
        return {};
    std::vector<float> pcm = audiotest::DecodeAll(h);
    StreamFree(h);
    return pcm;
}

double WindowRms(const std::vector<float>& x, long frame)
{
    double sum = 0.0;
    for (long i = frame; i < frame + kWindow; ++i)
        sum += static_cast<double>(x[static_cast<std::size_t>(i) * 2]) * x[static_cast<std::size_t>(i) * 2];
    return std::sqrt(sum / kWindow);
}

// Error of `out` against `ref` in one window, relative to the signal's level.
double WindowError(const std::vector<float>& out, const std::vector<float>& ref, long frame)
{
    double err = 0.0, sig = 0.0;
    for (long i = frame; i < frame + kWindow; ++i) {
        const double r = ref[static_cast<std::size_t>(i) * 2];
        const double d = out[static_cast<std::size_t>(i) * 2] - r;
        err += d * d;
        sig += r * r;
    }
    return std::sqrt(err / std::max(sig, 1e-12));
}

struct CodecCase {
    const char* name;
    const char* extension;
    const char* encoderArgs;
};

class JoinedPlayback : public ProcessorTest, public ::testing::WithParamInterface<CodecCase> {
protected:
    void TearDown() override
    {
        g_joins = 0;
        ProcessorTest::TearDown();
    }
};

TEST_P(JoinedPlayback, ThreeFilesPlayAsTheSineTheyWereCutFrom)
{
    const CodecCase& c = GetParam();
    const std::string whole = File("whole.wav");
    ASSERT_TRUE(Shell("ffmpeg -nostdin -v error -y -f lavfi -i 'sine=frequency=997:sample_rate=44100:duration=4' "
                      "-ac 2 '" + whole + "'"));
    std::string parts[3];
    for (int i = 0; i < 3; ++i) {
        parts[i] = File("part" + std::to_string(i) + c.extension);
        ASSERT_TRUE(Shell("ffmpeg -nostdin -v error -y -i '" + whole + "' -af atrim=start_sample=" +
                          std::to_string(i * kPartFrames) + ":end_sample=" + std::to_string((i + 1) * kPartFrames) +
                          " " + c.encoderArgs + " '" + parts[i] + "'"));
    }
    const std::vector<float> ref = DecodeFile(whole);
    ASSERT_GE(ref.size(), static_cast<std::size_t>(3 * kPartFrames * 2));
    const long total = 3L * kPartFrames;

    for (const ProcessorKind& kind : kProcessorKinds) {
        SCOPED_TRACE(std::string(c.name) + " through " + kind.name);
        g_joins = 0;
        const Handle decode = OpenDecode(parts[0]);
        ASSERT_NE(decode, 0u);
        ASSERT_NE(ChannelSetSync(decode, kSyncJoin, 0, OnJoin, nullptr), 0u);
        ASSERT_TRUE(StreamQueueNextFile(decode, parts[1]));
        std::unique_ptr<TempoProcessor> processor = kind.makeDecoding();
        const Handle output = processor->create(decode, kRate);
        ASSERT_NE(output, 0u);

        // Pull in small blocks, queueing the third file once the second took over.
        std::vector<float> out;
        bool thirdQueued = false;
        while (true) {
            std::vector<float> block = Pull(output, 2, 1024);
            if (block.empty())
                break;
            out.insert(out.end(), block.begin(), block.end());
            if (!thirdQueued && static_cast<long>(out.size() / 2) > kPartFrames + 8192) {
                ASSERT_TRUE(audiotest::WaitFor([] { return g_joins.load() >= 1; }, 5.0)) << "no join reported";
                ASSERT_TRUE(StreamQueueNextFile(decode, parts[2]));
                thirdQueued = true;
            }
            if (static_cast<long>(out.size() / 2) > total + kRate)
                break;  // it should have ended by now
        }
        EXPECT_TRUE(audiotest::WaitFor([] { return g_joins.load() == 2; }, 5.0)) << g_joins.load() << " joins";
        processor->release();

        // All of it and nothing more: a gap would lengthen it, a skip shorten it.
        const long frames = static_cast<long>(out.size() / 2);
        EXPECT_NEAR(static_cast<double>(frames), static_cast<double>(total), kRate * 0.01);
        ASSERT_GE(frames, total - kRate / 10);

        // Error against the sine, window by window; joins sit at 1.3 s and 2.6 s.
        double worstAtJoins = 0.0, worstElsewhere = 0.0, quietest = 1.0;
        for (long w = kWindow; w + kWindow < std::min(frames, total) - kWindow; w += kWindow) {
            const double e = WindowError(out, ref, w);
            const bool nearJoin = std::labs(w - kPartFrames) < 3 * kWindow || std::labs(w - 2 * kPartFrames) < 3 * kWindow;
            (nearJoin ? worstAtJoins : worstElsewhere) = std::max(nearJoin ? worstAtJoins : worstElsewhere, e);
            quietest = std::min(quietest, WindowRms(out, w));
        }
        // The tool's sine is 1/8 of full scale: about 0.088 RMS.
        EXPECT_GT(quietest, 0.06) << "a quiet stretch inside the joined sine";
        EXPECT_LT(worstAtJoins, std::max(2.0 * worstElsewhere, 0.02))
            << "at the joins " << worstAtJoins << ", elsewhere " << worstElsewhere;
        EXPECT_LT(worstElsewhere, 0.2);
    }
}

INSTANTIATE_TEST_SUITE_P(Codecs, JoinedPlayback,
                         ::testing::Values(CodecCase{"FLAC", ".flac", "-c:a flac"},
                                           CodecCase{"MP3", ".mp3", "-c:a libmp3lame -b:a 192k"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
