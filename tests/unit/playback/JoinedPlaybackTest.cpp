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
std::atomic<int> g_misnumbered{0};
// Each file is queued once, so the k-th join is of file number k.
void OnJoin(Handle, Handle, std::uint32_t number, void*)
{
    if (static_cast<int>(number) != ++g_joins)
        ++g_misnumbered;
}

bool Shell(const std::string& command) { return audiotest::RunShell(command); }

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
    double codecError;  // largest error the codec itself may make, relative to the signal
    double floorError;  // at the joins, allowed in any case
};

void PrintTo(const CodecCase& c, std::ostream* os) { *os << c.name; }

class JoinedPlayback : public ProcessorTest, public ::testing::WithParamInterface<CodecCase> {
protected:
    void TearDown() override
    {
        g_joins = 0;
        ProcessorTest::TearDown();
    }
};

// Plays `paths` through a fresh processor of `kind`, each file queued on the
// decode stream once the one before it took over; the whole output.
std::vector<float> PlayJoined(const ProcessorKind& kind, const std::vector<std::string>& paths, Handle decode)
{
    g_joins = 0;
    g_misnumbered = 0;
    std::vector<float> out;
    if (paths.size() > 1 && (!ChannelSetSync(decode, kSyncJoin, 0, OnJoin, nullptr) ||
                             !StreamQueueNextFile(decode, paths[1]))) {
        ADD_FAILURE() << "cannot queue " << paths[1];
        return out;
    }
    std::unique_ptr<TempoProcessor> processor = kind.makeDecoding();
    const Handle output = processor->create(decode, kRate);
    if (!output) {
        ADD_FAILURE() << "no output";
        return out;
    }
    std::size_t queued = 2;
    while (out.size() < 2 * static_cast<std::size_t>(kRate) * 10) {
        std::vector<float> block = Pull(output, 2, 1024);
        if (block.empty())
            break;
        out.insert(out.end(), block.begin(), block.end());
        // Each file is queued well before the one playing runs out.
        const long played = static_cast<long>(out.size() / 2);
        if (queued < paths.size() && played > static_cast<long>(queued - 1) * kPartFrames + 8192) {
            const int want = static_cast<int>(queued) - 1;
            if (!audiotest::WaitFor([want] { return g_joins.load() >= want; }, 5.0)) {
                ADD_FAILURE() << "no join into file " << queued - 1;
                break;
            }
            if (!StreamQueueNextFile(decode, paths[queued])) {
                ADD_FAILURE() << "cannot queue " << paths[queued];
                break;
            }
            ++queued;
        }
    }
    const int expected = static_cast<int>(paths.size()) - 1;
    EXPECT_TRUE(audiotest::WaitFor([expected] { return g_joins.load() == expected; }, 5.0)) << g_joins.load();
    EXPECT_EQ(g_misnumbered.load(), 0);
    // At the end the position is the last file's own end (a part, or the
    // uncut sine), not the sum of the parts.
    const long lastFrames = paths.size() > 1 ? kPartFrames : 3L * kPartFrames;
    EXPECT_NEAR(processor->positionSeconds(), static_cast<double>(lastFrames) / kRate, 0.05);
    processor->release();
    return out;
}

TEST_P(JoinedPlayback, ThreeFilesPlayAsTheSineTheyWereCutFrom)
{
    const CodecCase& c = GetParam();
    const long total = 3L * kPartFrames;
    const std::string whole = File("whole.wav");
    ASSERT_TRUE(Shell("ffmpeg -nostdin -v error -y -f lavfi -i 'sine=frequency=997:sample_rate=44100' -af atrim=end_sample=" +
                      std::to_string(total) + " -ac 2 '" + whole + "'"));
    std::vector<std::string> parts;
    for (int i = 0; i < 3; ++i) {
        parts.push_back(File("part" + std::to_string(i) + c.extension));
        ASSERT_TRUE(Shell("ffmpeg -nostdin -v error -y -i '" + whole + "' -af atrim=start_sample=" +
                          std::to_string(i * kPartFrames) + ":end_sample=" + std::to_string((i + 1) * kPartFrames) +
                          " " + c.encoderArgs + " '" + parts.back() + "'"));
    }

    for (const ProcessorKind& kind : kProcessorKinds) {
        SCOPED_TRACE(std::string(c.name) + " through " + kind.name);
        // The reference: the uncut sine through the same processor.
        const Handle wholeDecode = OpenDecode(whole);
        ASSERT_NE(wholeDecode, 0u);
        const std::vector<float> ref = PlayJoined(kind, {whole}, wholeDecode);
        const Handle decode = OpenDecode(parts[0]);
        ASSERT_NE(decode, 0u);
        const std::vector<float> out = PlayJoined(kind, parts, decode);

        // All of it and nothing more: a gap would lengthen it, a skip shorten it.
        const long frames = static_cast<long>(out.size() / 2);
        const long refFrames = static_cast<long>(ref.size() / 2);
        EXPECT_EQ(frames, refFrames);
        ASSERT_GT(std::min(frames, refFrames), total - kRate / 10);

        // Error against the reference, window by window; the joins sit at 1.3 s and 2.6 s.
        double worstAtJoins = 0.0, worstElsewhere = 0.0, weakest = 1.0;
        for (long w = 0; w + kWindow <= std::min(frames, refFrames); w += kWindow) {
            const double e = WindowError(out, ref, w);
            const bool nearJoin = std::labs(w - kPartFrames) < 3 * kWindow || std::labs(w - 2 * kPartFrames) < 3 * kWindow;
            double& worst = nearJoin ? worstAtJoins : worstElsewhere;
            worst = std::max(worst, e);
            const double level = WindowRms(ref, w);
            if (level > 0.01)
                weakest = std::min(weakest, WindowRms(out, w) / level);
        }
        EXPECT_GT(weakest, 0.8) << "a quiet stretch inside the joined sine";
        EXPECT_LT(worstAtJoins, std::max(2.0 * worstElsewhere, c.floorError))
            << "at the joins " << worstAtJoins << ", elsewhere " << worstElsewhere;
        EXPECT_LT(worstElsewhere, c.codecError);
    }
}

INSTANTIATE_TEST_SUITE_P(Codecs, JoinedPlayback,
                         ::testing::Values(CodecCase{"FLAC", ".flac", "-c:a flac", 1e-3, 1e-3},
                                           CodecCase{"MP3", ".mp3", "-c:a libmp3lame -b:a 192k", 0.2, 0.02}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
