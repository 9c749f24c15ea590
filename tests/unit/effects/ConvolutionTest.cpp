// The convolution reverb: the partitioned engine against direct convolution,
// impulse-response files decoded and resampled, and the DSP on a stream.
#include "effects/ConvolutionReverb.h"

#include "../audio/AudioTestSupport.h"
#include "effects/EffectChain.h"
#include "effects/EffectParams.h"
#include "playback/PlaybackSession.h"
#include "storage/Settings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

namespace {

constexpr int kRate = 44100;
// The engine's output lags its input by one partition, so every comparison shifts the input by
// this many frames.
constexpr int kLatency = ConvolutionEngine::kPartition;

std::vector<float> Noise(std::size_t count, unsigned seed, float amplitude = 0.5f)
{
    // A fixed seed gives the same uniform noise in [-amplitude, amplitude) on every run, so
    // expected outputs are reproducible.
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> value(-amplitude, amplitude);
    std::vector<float> out(count);
    for (float& v : out)
        v = value(random);
    return out;
}

ImpulseResponse Response(std::vector<float> left, std::vector<float> right, int rate = kRate)
{
    ImpulseResponse r;
    r.sampleRate = rate;
    r.left = std::move(left);
    r.right = std::move(right);
    return r;
}

// Runs interleaved stereo through the engine in calls of `block` frames.
std::vector<float> Convolve(ConvolutionEngine& engine, std::vector<float> audio, int block, float mix, float gain)
{
    // Works on its own copy of the audio and processes it in place; the last call may be shorter,
    // e.g. 5000 frames in blocks of 333 give 15 full calls and one of 5.
    const int frames = static_cast<int>(audio.size() / 2);
    for (int at = 0; at < frames; at += block)
        engine.Process(audio.data() + 2 * at, std::min(block, frames - at), mix, gain);
    return audio;
}

// Direct time-domain convolution of one channel of interleaved stereo.
std::vector<double> Direct(const std::vector<float>& audio, int channel, const std::vector<float>& ir)
{
    // The reference result, in double, costs frames × taps; k <= n treats everything before the
    // first frame as silence, as the engine does.
    const std::size_t frames = audio.size() / 2;
    std::vector<double> out(frames, 0.0);
    for (std::size_t n = 0; n < frames; ++n)
        for (std::size_t k = 0; k < ir.size() && k <= n; ++k)
            out[n] += static_cast<double>(ir[k]) * audio[2 * (n - k) + channel];
    return out;
}

// Each case gives the response length, the frames per Process call and the expected partition
// count, ceil(irFrames / kPartition): 1024 frames fit one partition and 1025 need two.
struct ImpulseCase {
    int irFrames;
    int block;
    int partitions;
};

class UnitImpulseTest : public ::testing::TestWithParam<ImpulseCase> {};

TEST_P(UnitImpulseTest, ReproducesTheInputOnePartitionLate)
{
    const ImpulseCase c = GetParam();
    std::vector<float> unit(c.irFrames, 0.0f);
    // A unit impulse response, so the wet output is the input delayed by one partition; block
    // sizes of 1 and 4000 exercise calls smaller and larger than a partition.
    unit[0] = 1.0f;
    ConvolutionEngine engine(Response(unit, unit));
    EXPECT_EQ(engine.partitions(), c.partitions);
    const std::vector<float> in = Noise(2 * 5000, 7);
    const std::vector<float> out = Convolve(engine, in, c.block, 1.0f, 1.0f);
    // The first partition of output must be silent; only the left channel is checked there.
    for (int n = 0; n < kLatency; ++n)
        ASSERT_NEAR(out[2 * n], 0.0f, 1e-6f) << n;
    float worst = 0.0f;
    for (int n = kLatency; n < 5000; ++n)
        for (int ch = 0; ch < 2; ++ch)
            worst = std::max(worst, std::fabs(out[2 * n + ch] - in[2 * (n - kLatency) + ch]));
    EXPECT_LT(worst, 2e-6f);
}

INSTANTIATE_TEST_SUITE_P(Partitions, UnitImpulseTest,
                         ::testing::Values(ImpulseCase{1, 1024, 1}, ImpulseCase{1024, 333, 1},
                                           ImpulseCase{1025, 1024, 2}, ImpulseCase{3000, 1, 3},
                                           ImpulseCase{4096, 4000, 4}));

TEST(ConvolutionEngineTest, MatchesDirectConvolutionOverManyPartitions)
{
    // Different responses per ear, longer than the input blocks of a call.
    const std::vector<float> left = Noise(2600, 1, 0.2f), right = Noise(3100, 2, 0.2f);
    // The responses are 2600 and 3100 frames, different per ear, and 700-frame calls never line up
    // with partition boundaries.
    ConvolutionEngine engine(Response(left, right));
    const std::vector<float> in = Noise(2 * 9000, 3);
    const std::vector<float> out = Convolve(engine, in, 700, 1.0f, 1.0f);
    const std::vector<double> expected[2] = {Direct(in, 0, left), Direct(in, 1, right)};
    for (int ch = 0; ch < 2; ++ch) {
        double worst = 0.0;
        for (int n = kLatency; n < 9000; ++n)
            worst = std::max(worst, std::fabs(out[2 * n + ch] - expected[ch][n - kLatency]));
        // The 1e-4 bound allows for float rounding summed over thousands of taps.
        EXPECT_LT(worst, 1e-4) << "channel " << ch;
    }
}

// Responses longer than the small partitions go partly through the large
// ones: the sum must still be the plain convolution, across the joins of
// both partition sizes and with calls that straddle them.
TEST(ConvolutionEngineTest, LongResponsesMatchDirectConvolution)
{
    const int k = ConvolutionEngine::kTailPartition;
    // The left response runs past two tail partitions; the right is one frame longer than one.
    const std::vector<float> left = Noise(2 * k + 3700, 4, 0.05f), right = Noise(k + 1, 5, 0.05f);
    ConvolutionEngine engine(Response(left, right));
    // Partitions are still counted in small-partition units over the whole response: ceil((2k +
    // 3700) / kLatency).
    EXPECT_EQ(engine.partitions(), (2 * k + 3700 + kLatency - 1) / kLatency);
    const int frames = 5 * k;
    const std::vector<float> in = Noise(2 * static_cast<std::size_t>(frames), 6);
    const std::vector<float> out = Convolve(engine, in, 700, 1.0f, 1.0f);
    const std::vector<float>* irs[2] = {&left, &right};
    // Direct sums at frames around each join and spread between them.
    std::vector<int> checks;
    // The joins are multiples of k; the loop stops kLatency before the end so that the output
    // index n + kLatency stays inside the audio.
    for (int join = k; join < frames - kLatency; join += k)
        for (int d : {-kLatency - 1, -1, 0, 1, kLatency - 1, kLatency})
            checks.push_back(join + d);
    // Also every 997th frame, so checks fall between the joins as well as at them.
    for (int n = kLatency; n < frames - kLatency; n += 997)
        checks.push_back(n);
    for (int ch = 0; ch < 2; ++ch) {
        double worst = 0.0;
        for (int n : checks) {
            double want = 0.0;
            // The direct sum for frame n alone, compared with the output one partition later.
            for (std::size_t t = 0; t < irs[ch]->size() && static_cast<int>(t) <= n; ++t)
                want += static_cast<double>((*irs[ch])[t]) * in[2 * (n - t) + ch];
            worst = std::max(worst, std::fabs(out[2 * (n + kLatency) + ch] - want));
        }
        EXPECT_LT(worst, 1e-4) << "channel " << ch;
    }
}

// Mix in percent and wet gain in dB, as a user would set them.
struct MixCase {
    float mixPercent;
    float gainDb;
};

class MixTest : public ::testing::TestWithParam<MixCase> {};

TEST_P(MixTest, BlendsGainedWetWithUndelayedDry)
{
    const MixCase c = GetParam();
    // dB become a linear gain as 10^(dB/20): 6 dB gives about 1.995 and -20 dB gives 0.1.
    const float mix = c.mixPercent / 100.0f, gain = std::pow(10.0f, c.gainDb / 20.0f);
    std::vector<float> unit(10, 0.0f);
    unit[0] = 1.0f;
    ConvolutionEngine engine(Response(unit, unit));
    const std::vector<float> in = Noise(2 * 3000, 11);
    const std::vector<float> out = Convolve(engine, in, 512, mix, gain);
    for (int n = kLatency; n < 3000; ++n) {
        // The wet signal is delayed and scaled by gain and mix, while the dry signal is not
        // delayed: with 50 % and 6 dB, want = 0.5 × 1.995 × in[n - kLatency] + 0.5 × in[n].
        const float want = gain * mix * in[2 * (n - kLatency)] + (1.0f - mix) * in[2 * n];
        ASSERT_NEAR(out[2 * n], want, 1e-5f) << n;
    }
}

INSTANTIATE_TEST_SUITE_P(Parameters, MixTest,
                         ::testing::Values(MixCase{0, 0}, MixCase{50, 0}, MixCase{50, 6}, MixCase{100, -20},
                                           MixCase{25, 20}));

// Energy in dB of one channel over frames [from, to).
double LevelDb(const std::vector<float>& audio, int from, int to)
{
    // The mean square of the left channel; the 1e-30 floor turns silence into -300 dB instead of
    // log10(0).
    double sum = 0.0;
    for (int n = from; n < to; ++n)
        sum += static_cast<double>(audio[2 * n]) * audio[2 * n];
    return 10.0 * std::log10(std::max(sum / (to - from), 1e-30));
}

TEST(ConvolutionEngineTest, OutputDecayFollowsAnExponentialTail)
{
    // A noise tail falling 60 dB in 0.6 s, cut at 1.2 s.
    constexpr double kRt60 = 0.6;
    const int irFrames = static_cast<int>(1.2 * kRate);
    std::vector<float> tail = Noise(irFrames, 21, 1.0f);
    // The envelope is 10^(-3n / (RT60 × rate)), so after 0.6 s the amplitude is 10^-3, i.e. -60
    // dB; the 1.2 s cut comes at -120 dB.
    for (int n = 0; n < irFrames; ++n)
        tail[n] *= static_cast<float>(std::pow(10.0, -3.0 * n / (kRt60 * kRate)));
    ConvolutionEngine engine(Response(tail, tail));
    // A 20 ms burst, then silence.
    const int burst = kRate / 50;
    // Three seconds of stereo silence with 882 frames of noise (20 ms) copied over the start.
    std::vector<float> in(2 * static_cast<std::size_t>(3 * kRate), 0.0f);
    const std::vector<float> noise = Noise(2 * burst, 22);
    std::copy(noise.begin(), noise.end(), in.begin());
    const std::vector<float> out = Convolve(engine, in, 1024, 1.0f, 1.0f);

    // Fit a line to the level in 50 ms windows from 0.1 s to 0.9 s after the
    // burst (in the wet signal's time).
    const int window = kRate / 20;
    std::vector<double> t, level;
    // 2205-frame windows, starting 0.1 s after the burst has passed through the delay and ending
    // no later than 0.9 s after it.
    for (int start = kLatency + burst + kRate / 10; start + window <= kLatency + burst + kRate * 9 / 10; start += window) {
        t.push_back(static_cast<double>(start) / kRate);
        level.push_back(LevelDb(out, start, start + window));
    }
    const double n = static_cast<double>(t.size());
    double st = 0, sl = 0, stt = 0, stl = 0;
    for (std::size_t i = 0; i < t.size(); ++i) {
        st += t[i], sl += level[i], stt += t[i] * t[i], stl += t[i] * level[i];
    }
    // The least-squares slope of level against time; a 60 dB fall in 0.6 s is -100 dB per second,
    // and 8 dB/s of slack is allowed.
    const double slope = (n * stl - st * sl) / (n * stt - st * st);
    EXPECT_NEAR(slope, -60.0 / kRt60, 8.0);  // dB per second
    // Once the tail has run out, nothing is left.
    const int end = kLatency + burst + irFrames;
    EXPECT_GT(LevelDb(out, end - window * 3, end - window * 2), -140.0);
    EXPECT_LT(LevelDb(out, end + 10, end + window), -120.0);
}

class ImpulseFileTest : public ::testing::Test {
protected:
    audiotest::TempDir dir;
};

TEST_F(ImpulseFileTest, ChannelsOfTheFileBecomeLeftAndRight)
{
    struct Case {
        int channels;
        bool rightIsLeft;
    };
    // Mono is copied to both ears; with two or more channels the first two are used and any
    // further ones are dropped.
    for (const Case c : {Case{1, true}, Case{2, false}, Case{3, false}}) {
        const int frames = 1500;
        std::vector<float> samples(static_cast<std::size_t>(frames) * c.channels);
        for (int n = 0; n < frames; ++n)
            for (int ch = 0; ch < c.channels; ++ch)
                samples[n * c.channels + ch] = 0.1f * (ch + 1) * std::sin(0.01f * n * (ch + 1));
        const std::string path = dir.File("ir" + std::to_string(c.channels) + ".wav");
        ASSERT_TRUE(audiotest::WriteFloatWav(path, samples, kRate, c.channels));
        ImpulseResponse r;
        ASSERT_TRUE(DecodeImpulseResponse(path, &r)) << c.channels;
        ASSERT_EQ(r.frames(), frames);
        ASSERT_EQ(r.right.size(), r.left.size());
        EXPECT_EQ(r.sampleRate, kRate);
        for (int n = 0; n < frames; n += 97) {
            EXPECT_FLOAT_EQ(r.left[n], samples[n * c.channels]);
            EXPECT_FLOAT_EQ(r.right[n], samples[n * c.channels + (c.rightIsLeft ? 0 : 1)]);
        }
    }
}

TEST_F(ImpulseFileTest, UnusableFilesAreRefused)
{
    const std::string empty = dir.File("empty.wav"), text = dir.File("notes.wav");
    ASSERT_TRUE(audiotest::WriteFloatWav(empty, {}, kRate, 1));
    ASSERT_TRUE(audiotest::WriteFile(text, "this is not audio at all, only words\n"));
    // Refused: a missing file, a WAV with no frames, text under a .wav name, and an empty path.
    for (const std::string& path : {dir.File("missing.wav"), empty, text, std::string()}) {
        ImpulseResponse r;
        EXPECT_FALSE(DecodeImpulseResponse(path, &r)) << path;
    }
}

TEST_F(ImpulseFileTest, CompressedFilesDecodeAndAreResampledToTheStreamRate)
{
    const std::string path = dir.File("ir.flac");
    ASSERT_TRUE(audiotest::MakeSineFile(path, 0.5, 1000, "-c:a flac", 22050, 1));
    ImpulseResponse r;
    ASSERT_TRUE(DecodeImpulseResponse(path, &r));
    // The decoded response keeps the file's own 22050 Hz rate; resampling is a separate step.
    ASSERT_EQ(r.sampleRate, 22050);
    for (const int rate : {44100, 48000, 16000}) {
        const ImpulseResponse at = ResampleImpulseResponse(r, rate);
        EXPECT_EQ(at.sampleRate, rate);
        // The frame count scales with the rate ratio, within 2 frames: doubled for 44100 and cut
        // by 16000/22050 for 16000.
        EXPECT_NEAR(at.frames(), r.frames() * static_cast<double>(rate) / 22050, 2) << rate;
        // The same pitch at the new rate.
        EXPECT_NEAR(audiotest::ZeroCrossingFrequency(at.left, 1, rate), 1000.0, 10.0) << rate;
    }
}

class ConvolutionChainTest : public audiotest::EngineTest {
protected:
    void SetUp() override
    {
        // Settings, session, effect values and the volume-stage gain are process-wide, and any
        // chain is removed from the engine's current chain channel, so each test starts from the
        // same state.
        EngineTest::SetUp();
        g_settings = Settings{};
        g_session = PlaybackSession{};
        ResetEffectValues();
        SetVolumeStageGain(1.0f, false);
        RemoveAllEffects(EffectChainChannel());
    }
    void TearDown() override
    {
        // Frees a stream left open by a failed assertion in Play.
        if (channel) {
            RemoveAllEffects(channel);
            audio::StreamFree(channel);
        }
        g_settings = Settings{};
        ResetEffectValues();
        EngineTest::TearDown();
    }
    std::vector<float> Play(const std::vector<float>& samples, int channels, int rate)
    {
        // A new numbered file for each call, so streams in one test never share a path.
        const std::string path = dir.File("signal" + std::to_string(++files) + ".wav");
        EXPECT_TRUE(audiotest::WriteFloatWav(path, samples, rate, channels));
        channel = audio::StreamCreateFile(path, audio::kStreamDecode | audio::kSampleFloat);
        EXPECT_NE(channel, 0u);
        ApplyEffects(channel);
        std::vector<float> out = audiotest::DecodeAll(channel);
        RemoveAllEffects(channel);
        audio::StreamFree(channel);
        // Cleared so that TearDown does not free the stream a second time.
        channel = 0;
        return out;
    }
    std::string UnitImpulseFile(int rate)
    {
        // 1025 frames, one past a partition, so at the file's own rate the engine needs two
        // partitions.
        std::vector<float> unit(1025, 0.0f);
        unit[0] = 1.0f;
        const std::string path = dir.File("unit" + std::to_string(rate) + ".wav");
        EXPECT_TRUE(audiotest::WriteFloatWav(path, unit, rate, 1));
        return path;
    }
    audio::Handle channel = 0;
    int files = 0;
};

TEST_F(ConvolutionChainTest, StereoStreamGetsTheWetSignalOnePartitionLate)
{
    ASSERT_TRUE(LoadImpulseResponse(UnitImpulseFile(kRate)));
    g_settings.dspEffects.convolution = true;
    SetEffectParam(28, 100.0f);
    const std::vector<float> in = Noise(2 * 8000, 5);
    const std::vector<float> out = Play(in, 2, kRate);
    ASSERT_EQ(out.size(), in.size());
    // The right channel is checked too: the wet signal is the input delayed by one partition on
    // both ears.
    EXPECT_EQ(ConvolutionPartitions(), 2);
    for (int n = kLatency; n < 8000; ++n)
        ASSERT_NEAR(out[2 * n + 1], in[2 * (n - kLatency) + 1], 2e-6f) << n;
}

TEST_F(ConvolutionChainTest, MonoStreamAndSwitchOffPassUntouched)
{
    ASSERT_TRUE(LoadImpulseResponse(UnitImpulseFile(kRate)));
    SetEffectParam(28, 100.0f);
    const std::vector<float> mono = Noise(6000, 8);
    g_settings.dspEffects.convolution = true;
    // A mono stream comes out bit-identical while convolution is on; with it off, a stereo stream
    // does as well.
    EXPECT_EQ(Play(mono, 1, kRate), mono);
    g_settings.dspEffects.convolution = false;
    const std::vector<float> stereo = Noise(2 * 6000, 9);
    EXPECT_EQ(Play(stereo, 2, kRate), stereo);
}

TEST_F(ConvolutionChainTest, ResponseFollowsTheStreamRateAndAFailedLoadKeepsIt)
{
    // A 1025-frame response at 22.05 kHz is about 2050 frames at 44.1 kHz.
    ASSERT_TRUE(LoadImpulseResponse(UnitImpulseFile(22050)));
    g_settings.dspEffects.convolution = true;
    Play(Noise(2 * 2000, 1), 2, kRate);
    EXPECT_EQ(ConvolutionPartitions(), 3);
    Play(Noise(2 * 2000, 1), 2, 22050);
    EXPECT_EQ(ConvolutionPartitions(), 2);
    // A failed load returns false but keeps the response already loaded and its partitioning.
    EXPECT_FALSE(LoadImpulseResponse(dir.File("gone.wav")));
    EXPECT_TRUE(ConvolutionHasImpulse());
    EXPECT_EQ(ConvolutionPartitions(), 2);
}

}  // namespace
