// 3D audio: binaural rendering from the SOFA set, the blend, the two layouts,
// and what happens when the set cannot be used.
#include "effects/SpatialAudio.h"

#include "../audio/AudioTestSupport.h"
#include "EffectsTestSupport.h"
#include "effects/EffectChain.h"
#include "effects/EffectParams.h"
#include "effects/EffectSwitches.h"
#include "playback/PlaybackSession.h"
#include "storage/Settings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <random>

namespace {

// Every spatial test initialises at 48000 Hz, so 0.0003 s of interaural delay is 14.4 frames.
constexpr int kRate = 48000;

// The same seed always yields the same noise, so two renders in one test see identical input.
std::vector<float> Noise(std::size_t count, unsigned seed)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> value(-0.5f, 0.5f);
    std::vector<float> out(count);
    for (float& v : out)
        v = value(random);
    return out;
}

// Runs interleaved stereo through SpatialProcess in calls of `block` frames.
std::vector<float> Render(std::vector<float> audio, int block, float blend)
{
    const int frames = static_cast<int>(audio.size() / 2);
    // The last call may be short: 6000 frames in blocks of 441 make 13 full calls and one of 267
    // frames.
    for (int at = 0; at < frames; at += block)
        SpatialProcess(audio.data() + 2 * at, std::min(block, frames - at), blend);
    return audio;
}

// A fresh wet path (staging empty, 128 frames of silence queued).
void Restart()
{
    // Switching to the other mode and back is what resets the state; the mode-switch test shows
    // the silence that follows such a switch.
    SpatialSetMode(1);
    SpatialSetMode(0);
}

double Energy(const std::vector<float>& audio, int channel)
{
    double sum = 0.0;
    // Steps by two from the channel's offset: channel 0 is left and channel 1 is right in
    // interleaved stereo.
    for (std::size_t i = channel; i < audio.size(); i += 2)
        sum += static_cast<double>(audio[i]) * audio[i];
    return sum;
}

// The first frame whose magnitude reaches a fifth of the channel's peak.
int Onset(const std::vector<float>& audio, int channel)
{
    float peak = 0.0f;
    for (std::size_t i = channel; i < audio.size(); i += 2)
        peak = std::max(peak, std::fabs(audio[i]));
    // A silent channel has a peak of 0, so its first sample already qualifies and the result is 0;
    // -1 comes only when the channel has no samples at all.
    for (std::size_t i = channel; i < audio.size(); i += 2)
        if (std::fabs(audio[i]) >= 0.2f * peak)
            return static_cast<int>(i / 2);
    return -1;
}

class SpatialAudioTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Clears any override a failure test left, so SpatialInit loads the default set.
        unsetenv("CORVANE_SOFA_FILE");
        ResetEffectValues();
        // Puts parameter 33 back at 0, the value that the surround and mode-switch tests restore
        // after setting it to 1.
        SetEffectParam(33, 0.0f);
        ASSERT_TRUE(SpatialInit(kRate)) << SpatialErrorText();
        Restart();
    }
    void TearDown() override { ResetEffectValues(); }
};

struct EarCase {
    int channel;   // where the click is fed
    float width;   // the pair at -width and +width
    int nearEar;
};

class ClickPlacementTest : public SpatialAudioTest, public ::testing::WithParamInterface<EarCase> {};

TEST_P(ClickPlacementTest, NearEarIsLouderAndEarlier)
{
    const EarCase c = GetParam();
    SetEffectParam(31, c.width);
    // 2048 stereo frames of silence with a single unit impulse at frame 300 on the fed channel.
    std::vector<float> in(2 * 2048, 0.0f);
    in[2 * 300 + c.channel] = 1.0f;
    const std::vector<float> out = Render(in, 256, 1.0f);
    const int far = 1 - c.nearEar;
    const double near = Energy(out, c.nearEar), away = Energy(out, far);
    // Guards against a silent output, for which the level ratio below would mean nothing.
    ASSERT_GT(near, 0.0);
    // 6 dB of energy is roughly a factor of four between the ears. The next check wants at least
    // 14 frames of delay at 90 degrees (0.0003 × 48000 = 14.4, truncated) and at least 3 frames
    // for narrower pairs.
    EXPECT_GT(10.0 * std::log10(near / away), 6.0);
    // The interaural delay at 90 degrees is about 0.6 ms: at least 0.3 ms.
    EXPECT_GE(Onset(out, far) - Onset(out, c.nearEar), static_cast<int>(c.width >= 90 ? 0.0003 * kRate : 3));
    // Nothing arrives before the click plus the 128-frame lag.
    EXPECT_GE(Onset(out, c.nearEar), 300 + kSpatialFrame);
}

// Each side is fed once at 90 degrees and once at a narrower width, with the near ear on the fed
// side.
INSTANTIATE_TEST_SUITE_P(Sides, ClickPlacementTest,
                         ::testing::Values(EarCase{0, 90.0f, 0}, EarCase{1, 90.0f, 1}, EarCase{0, 45.0f, 0},
                                           EarCase{1, 60.0f, 1}));

TEST_F(SpatialAudioTest, RotationTurnsTheClickToTheOtherEar)
{
    // Left input at -W - R: with W 90 and R -180 it stands at +90, the right.
    SetEffectParam(31, 90.0f);
    // Parameter 32 is the R of the comment above and parameter 31 is the W.
    SetEffectParam(32, -180.0f);
    std::vector<float> in(2 * 2048, 0.0f);
    in[2 * 300] = 1.0f;
    const std::vector<float> out = Render(in, 128, 1.0f);
    EXPECT_GT(Energy(out, 1), 4.0 * Energy(out, 0));
}

TEST_F(SpatialAudioTest, BlendZeroLeavesTheBlockUntouched)
{
    SetEffectParam(30, 0.0f);
    const std::vector<float> in = Noise(2 * 4000, 3);
    std::vector<float> out = in;
    // The user argument is the integer 2 cast to a pointer, not the address of any object.
    void* stereo = reinterpret_cast<void*>(static_cast<std::intptr_t>(2));
    // Eight calls of 500 frames, each length given in bytes: 500 × 2 × 4 = 4000.
    for (int at = 0; at < 4000; at += 500)
        SpatialDsp(0, 0, out.data() + 2 * at, 500 * 2 * sizeof(float), stereo);
    // Exact equality: with blend 0, the samples must come back bit for bit.
    EXPECT_EQ(out, in);
}

TEST_F(SpatialAudioTest, HalfBlendIsHalfDryHalfWet)
{
    const std::vector<float> in = Noise(2 * 6000, 4);
    // 441 and 1024 are not multiples of 128, so the blend must hold across calls that split or
    // span a spatial frame.
    for (const int block : {128, 441, 1024}) {
        // Both renders start from the same reset state, so the wet part of the second equals the
        // first render.
        Restart();
        const std::vector<float> wet = Render(in, block, 1.0f);
        Restart();
        const std::vector<float> half = Render(in, block, 0.5f);
        ASSERT_GT(Energy(wet, 0), 1.0);
        for (std::size_t i = 0; i < in.size(); ++i)
            ASSERT_NEAR(half[i], 0.5f * in[i] + 0.5f * wet[i], 1e-6f) << "block " << block << " at " << i;
    }
}

TEST_F(SpatialAudioTest, SurroundLayoutKeepsACentredSignalCentred)
{
    // The same signal in both channels: the layout is symmetric, so both ears
    // get the same level, with and without the rear speaker.
    std::vector<float> in = Noise(2 * 8000, 5);
    // Copies left into right so that the input is exactly centred.
    for (std::size_t i = 0; i < in.size(); i += 2)
        in[i + 1] = in[i];
    for (const float rear : {1.0f, 0.0f}) {
        SetEffectParam(34, rear);
        // Set after the rear option and put back to 0 below, so each pass switches layout from 0
        // and the next test also starts from 0.
        SetEffectParam(33, 1.0f);
        const std::vector<float> out = Render(in, 512, 1.0f);
        SetEffectParam(33, 0.0f);
        const double left = Energy(out, 0), right = Energy(out, 1);
        ASSERT_GT(left, 1.0) << rear;
        EXPECT_LT(std::fabs(10.0 * std::log10(left / right)), 1.5) << rear;
    }
}

TEST_F(SpatialAudioTest, ModeSwitchSilencesTheWetPathFor128Frames)
{
    const std::vector<float> in = Noise(2 * 2000, 6);
    // Fills the wet path with signal first, so the silence after the switch cannot be left over
    // from a fresh start.
    Render(in, 256, 1.0f);
    SetEffectParam(33, 1.0f);
    const std::vector<float> out = Render(in, 256, 1.0f);
    // Only the left channel of the first 128 frames is checked, and it must be exactly zero.
    for (int n = 0; n < kSpatialFrame; ++n)
        ASSERT_EQ(out[2 * n], 0.0f) << n;
    EXPECT_GT(Energy(std::vector<float>(out.begin() + 2 * kSpatialFrame, out.end()), 0), 1.0);
    SetEffectParam(33, 0.0f);
}

TEST(SpeakerDirectionTest, FromTheListenerToTheSpeaker)
{
    struct Case {
        float azimuth, x, y, z;
        float want[3];
    };
    // sqrt(0.5), about 0.7071, is each component of a 45-degree direction.
    const float h = static_cast<float>(std::sqrt(0.5));
    // The expected values place the speaker for azimuth a at (sin a, 0, -cos a) and want the unit
    // vector from the listener at (x, y, z) to it. For example, azimuth 0 seen from (1, 0, -1)
    // gives (-1, 0, 0). A listener standing on the speaker expects the direction from the origin.
    const Case cases[] = {
        {0, 0, 0, 0, {0, 0, -1}},      {90, 0, 0, 0, {1, 0, 0}},   {-90, 0, 0, 0, {-1, 0, 0}},
        {180, 0, 0, 0, {0, 0, 1}},     {-45, 0, 0, 0, {-h, 0, -h}},
        {0, 0, 0, -1, {0, 0, -1}},     // standing on the speaker
        {90, 1, 1, 0, {0, -1, 0}},     // straight above it
        {0, 1, 0, -1, {-1, 0, 0}},     // to its right
    };
    for (const Case& c : cases) {
        float d[3];
        SpeakerDirection(c.azimuth, c.x, c.y, c.z, d);
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(d[i], c.want[i], 1e-5f) << c.azimuth << " " << c.x << " " << c.y << " " << c.z << " axis " << i;
    }
}

class SofaFailureTest : public audiotest::EngineTest {
protected:
    void TearDown() override
    {
        unsetenv("CORVANE_SOFA_FILE");
        SetEffectErrorHandler(nullptr);
        // channel stays 0 unless a test created a stream, so a test without one frees nothing.
        if (channel) {
            RemoveAllEffects(channel);
            audio::StreamFree(channel);
        }
        g_session = PlaybackSession{};
        g_settings = Settings{};
        EngineTest::TearDown();
    }
    audio::Handle channel = 0;
};

TEST_F(SofaFailureTest, UnusableSetsFailWithTheirText)
{
    const std::string text = dir.File("words.sofa");
    ASSERT_TRUE(audiotest::WriteFile(text, "not an HDF5 file\n"));
    struct Case {
        std::string path;
        int rate;
        const char* says;
    };
    // The first three cases fail on the path, and their text must name that path. The last uses a
    // set read at 1000 Hz, so its failure comes from the rate and its text names the rate instead.
    const Case cases[] = {
        {dir.File("nowhere.sofa"), 44100, "was not found"},
        {dir.path, 44100, "was not found"},  // a folder is no file
        {text, 44100, "could not be read"},
        {"/usr/share/libmysofa/default.sofa", 1000, "sample rate 1000 Hz"},
    };
    for (const Case& c : cases) {
        setenv("CORVANE_SOFA_FILE", c.path.c_str(), 1);
        EXPECT_FALSE(SpatialInit(c.rate)) << c.path;
        EXPECT_FALSE(SpatialReady());
        EXPECT_NE(SpatialErrorText().find(c.says), std::string::npos) << SpatialErrorText();
        if (c.rate == 44100) {
            EXPECT_NE(SpatialErrorText().find(c.path), std::string::npos) << SpatialErrorText();
        }
    }
    // The default set works again afterwards.
    unsetenv("CORVANE_SOFA_FILE");
    // A successful init must also clear the text left by the last failure.
    EXPECT_TRUE(SpatialInit(44100)) << SpatialErrorText();
    EXPECT_TRUE(SpatialErrorText().empty());
}

std::vector<std::pair<std::string, std::string>> g_boxes;
// Error handler that records each caption and text in call order, so the test can count the boxes
// shown.
void RecordBox(const std::string& caption, const std::string& text) { g_boxes.emplace_back(caption, text); }

TEST_F(SofaFailureTest, SwitchingOnWithoutTheSetShowsTheBoxAndTurnsTheSwitchOff)
{
    SpokenTexts spoken;
    g_boxes.clear();
    SetEffectErrorHandler(RecordBox);
    const std::string missing = dir.File("absent.sofa");
    setenv("CORVANE_SOFA_FILE", missing.c_str(), 1);
    const std::string path = dir.File("tone.wav");
    // A rate no other case prepares, so the engine has to be built.
    ASSERT_TRUE(audiotest::WriteFloatWav(path, Noise(2 * 32000, 1), 32000, 2));
    channel = audio::StreamCreateFile(path, audio::kStreamDecode | audio::kSampleFloat);
    ASSERT_NE(channel, 0u);
    g_session.output = channel;
    ApplyEffects(channel);
    // Counted after ApplyEffects, so each later comparison measures only what the 3D switch adds.
    const int before = InstalledEffectCount();

    ToggleDspEffect(7);
    // A failed load turns the switch back off, adds no stage, shows exactly one box naming the
    // missing file and speaks the disabled text.
    EXPECT_FALSE(DspEffectSwitch(7));
    EXPECT_FALSE(g_settings.dspEffects.spatialAudio);
    EXPECT_EQ(InstalledEffectCount(), before);
    ASSERT_EQ(g_boxes.size(), 1u);
    EXPECT_EQ(g_boxes[0].first, "3D Audio Error");
    EXPECT_NE(g_boxes[0].second.find(missing), std::string::npos) << g_boxes[0].second;
    EXPECT_EQ(spoken.Take(), std::vector<std::string>{"3D Audio disabled"});

    // With the set back, the same key installs the routine.
    unsetenv("CORVANE_SOFA_FILE");
    // The same toggle, now with the default set available, succeeds, and the box count stays at
    // one.
    ToggleDspEffect(7);
    EXPECT_TRUE(DspEffectSwitch(7));
    EXPECT_EQ(InstalledEffectCount(), before + 1);
    EXPECT_EQ(g_boxes.size(), 1u);
    EXPECT_EQ(spoken.Take(), std::vector<std::string>{"3D Audio enabled"});
}

}  // namespace
