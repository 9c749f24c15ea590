// Lossy files carry encoder delay at their start and padding at their end.
// Decoded, they must give back exactly the samples that went in, at the same
// times: otherwise items that follow each other gain a gap or a jump.
#include <cmath>

#include "AudioTestSupport.h"
#include "audio/AudioEngine.h"

using namespace audio;
using namespace audiotest;

namespace {

// A rising chirp: unlike a steady sine, it lines up with itself at one lag only.
std::vector<float> Chirp(int frames, int rate, int channels)
{
    std::vector<float> out(static_cast<std::size_t>(frames) * channels);
    const double seconds = static_cast<double>(frames) / rate;
    for (int i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i) / rate;
        const double phase = 2.0 * M_PI * (200.0 * t + (1800.0 / (2.0 * seconds)) * t * t);
        for (int c = 0; c < channels; ++c)
            out[static_cast<std::size_t>(i) * channels + c] = static_cast<float>(0.5 * std::sin(phase));
    }
    return out;
}

// The shift of `decoded` against `source` (first channel, stereo) that matches
// best, searched within +-maxLag frames around a window in the middle.
int BestLag(const std::vector<float>& decoded, const std::vector<float>& source, int maxLag)
{
    const long frames = static_cast<long>(std::min(decoded.size(), source.size()) / 2);
    const long from = frames / 2 - 4096, to = frames / 2 + 4096;
    int best = 0;
    double bestScore = -1e30;
    for (int lag = -maxLag; lag <= maxLag; ++lag) {
        double score = 0.0;
        for (long i = from; i < to; ++i)
            score += static_cast<double>(decoded[static_cast<std::size_t>(i + lag) * 2]) * source[static_cast<std::size_t>(i) * 2];
        if (score > bestScore) {
            bestScore = score;
            best = lag;
        }
    }
    return best;
}

struct TrimCase {
    const char* file;
    const char* encoderArgs;
    int rate;
    int extraFrames;  // allowed beyond the source: MP4 times its tracks in milliseconds
};

void PrintTo(const TrimCase& c, std::ostream* os) { *os << c.file; }

class EncoderDelay : public EngineTest, public ::testing::WithParamInterface<TrimCase> {};

TEST_P(EncoderDelay, DecodesToTheSourceLengthAndTiming)
{
    const TrimCase& c = GetParam();
    // An odd length, so that the last codec frame is padded.
    const int frames = 2 * c.rate + 123;
    const std::vector<float> source = Chirp(frames, c.rate, 2);
    ASSERT_TRUE(WriteFloatWav(dir.File("source.wav"), source, c.rate, 2));
    const std::string path = dir.File(c.file);
    ASSERT_TRUE(RunShell("ffmpeg -nostdin -v error -y -i '" + dir.File("source.wav") + "' " + c.encoderArgs + " '" +
                         path + "'"));

    const Handle h = StreamCreateFile(path, kStreamDecode | kSampleFloat);
    ASSERT_NE(h, 0u) << "error " << AudioErrorCode();
    ChannelInfo info;
    ASSERT_TRUE(ChannelGetInfo(h, &info));
    ASSERT_EQ(info.freq, c.rate);
    ASSERT_EQ(info.channels, 2);
    const std::vector<float> pcm = DecodeAll(h);
    const long decoded = static_cast<long>(pcm.size() / 2);
    EXPECT_GE(decoded, frames) << "decoded frames";
    EXPECT_LE(decoded, frames + c.extraFrames) << "decoded frames";
    ASSERT_GE(pcm.size(), source.size() / 2);
    EXPECT_EQ(BestLag(pcm, source, 3000), 0) << "decoded audio is shifted against the source";
    StreamFree(h);
}

INSTANTIATE_TEST_SUITE_P(Codecs, EncoderDelay,
                         ::testing::Values(TrimCase{"a.mp3", "-c:a libmp3lame -b:a 192k", 44100, 0},
                                           TrimCase{"a.m4a", "-c:a aac -b:a 160k", 44100, 44},
                                           TrimCase{"a.opus", "-c:a libopus -b:a 128k", 48000, 0}),
                         [](const auto& info) { return audiotest::CaseNameOfFile(info.param.file); });

}  // namespace
