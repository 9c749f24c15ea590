// Loading a preset while an item plays: effects are installed or removed at
// once and the stored values are heard, on the real engine ("No sound").
#include "effects/Presets.h"

#include "../audio/AudioTestSupport.h"
#include "../effects/EffectsTestSupport.h"
#include "effects/EffectChain.h"
#include "effects/EffectParams.h"
#include "playback/PlaybackSession.h"
#include "playlist/Playlist.h"
#include "storage/Settings.h"
#include "tempo/TempoProcessor.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <mutex>

using audiotest::WaitFor;

namespace {

// The sample rate for the test tone and for every measurement of it.
constexpr int kRate = 16000;

// The second half of about `seconds` of fresh output, past any fade.
std::vector<float> ListenSettled(OutputTap& tap, double seconds)
{
    const std::vector<float> heard = tap.Listen(seconds, kRate);
    return std::vector<float>(heard.begin() + static_cast<long>(heard.size() / 2), heard.end());
}


class PresetLiveTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The playlist and the volume stage are reset so that earlier tests cannot change the
        // level heard here.
        g_playlist = Playlist{};
        SetVolumeStageGain(1.0f, false);
        ASSERT_TRUE(AudioStartup());
    }
    void TearDown() override
    {
        AudioShutdown();
        // The globals are reset after shutdown so the next test starts with no session.
        g_session = PlaybackSession{};
        g_playlist = Playlist{};
    }
    void PlaySine(double seconds)
    {
        PlaySineWithTap(dir.File("sine.wav"), seconds, kRate, tap);
    }

    SpokenTexts spoken;
    audiotest::TempDir dir;
    std::string ini = dir.File("Corvane.ini");
    OutputTap tap;
};

}  // namespace

TEST_F(PresetLiveTest, LoadingChangesThePlayingOutputAtOnce)
{
    // "Dry" is saved before any effect is switched on, so loading it later must remove the EQ and
    // the pitch shift.
    ASSERT_TRUE(SavePresetIn(ini, "Dry"));
    SetDspSwitch(2, true);       // EQ
    SetEffectParam(17, -12.0f);  // its preamp
    SetEffectParam(kParamPitch, 12.0f);
    // The second preset holds the EQ with a -12 dB preamp and a pitch of +12, one octave up.
    ASSERT_TRUE(SavePresetIn(ini, "Quiet octave"));
    // Settings and effect values are reset so playback starts dry. The presets survive only in the
    // ini file.
    g_settings = Settings{};
    ResetEffectValues();

    PlaySine(20.0);
    const std::vector<float> dryHeard = ListenSettled(tap, 0.6);
    const double dry = audiotest::Rms(dryHeard);
    ASSERT_GT(dry, 0.1);
    // The dry tone is expected at 440 Hz. The 20 Hz tolerance allows for error in counting zero
    // crossings.
    EXPECT_NEAR(audiotest::ZeroCrossingFrequency(dryHeard, 1, kRate), 440.0, 20.0);
    const int volumeOnly = InstalledEffectCount();

    ASSERT_TRUE(LoadPresetFrom(ini, "Quiet octave"));
    // Loading installs four effects at once, on top of what the dry output already had.
    EXPECT_EQ(InstalledEffectCount(), volumeOnly + 4);  // preamp and three bands
    EXPECT_FLOAT_EQ(CurrentTempoProcessor()->getPitch(), 12.0f);
    // The predicate never holds, so this just waits one second for the change to reach the output.
    WaitFor([] { return false; }, 1.0);
    const std::vector<float> wet = ListenSettled(tap, 0.6);
    // 20*log10(wet/dry) near -12 means the preamp is heard at its stored gain. +12 doubles 440 Hz
    // to 880 Hz.
    EXPECT_NEAR(20.0 * std::log10(audiotest::Rms(wet) / dry), -12.0, 0.7);
    EXPECT_NEAR(audiotest::ZeroCrossingFrequency(wet, 1, kRate), 880.0, 20.0);

    ASSERT_TRUE(LoadPresetFrom(ini, "Dry"));
    EXPECT_EQ(InstalledEffectCount(), volumeOnly);
    WaitFor([] { return false; }, 1.0);
    const std::vector<float> back = ListenSettled(tap, 0.6);
    // The level must return to within 5 percent of the dry level, and the pitch to 440 Hz.
    EXPECT_NEAR(audiotest::Rms(back) / dry, 1.0, 0.05);
    EXPECT_NEAR(audiotest::ZeroCrossingFrequency(back, 1, kRate), 440.0, 20.0);
}
