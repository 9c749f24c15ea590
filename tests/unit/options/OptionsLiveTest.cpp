// OK in the Options dialog while something plays ("No sound" device): the
// legacy volume switch moves the gain between the channel and the chain.
#include "ui/OptionsApply.h"

#include "../audio/AudioTestSupport.h"
#include "../effects/EffectsTestSupport.h"
#include "playback/PlaybackSession.h"
#include "playlist/Playlist.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>

using audiotest::WaitFor;

namespace {

constexpr int kRate = 16000;

class OptionsLiveTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_settings.general.language = "en";
        g_playlist = Playlist{};
        ASSERT_TRUE(AudioStartup());
        PlaySineWithTap(dir.File("sine.wav"), 20.0, kRate, tap);
    }
    void TearDown() override
    {
        AudioShutdown();
        g_session = PlaybackSession{};
    }
    void Ok(bool legacy)
    {
        OptionsChoices choices = ReadOptionsChoices(g_settings, DeviceChoices());
        choices.legacyVolume = legacy;
        ApplyOptionsChoices(choices, {});
    }
    float ChannelVolume()
    {
        float volume = -1.0f;
        audio::ChannelGetAttribute(g_session.output, audio::kAttribVolume, &volume);
        return volume;
    }
    double Heard() { return audiotest::Rms(tap.Listen(0.5, kRate)); }

    SpokenTexts spoken;
    audiotest::TempDir dir;
    OutputTap tap;
};

TEST_F(OptionsLiveTest, LegacyVolumeMovesTheGainToTheChannelAndBack)
{
    const double full = Heard();
    ASSERT_NEAR(full, 0.3 / std::sqrt(2.0), 0.02);
    SetVolume(0.5f);
    ASSERT_NEAR(Heard() / full, 0.25, 0.02);  // the chain's volume stage

    Ok(true);
    EXPECT_TRUE(g_settings.advanced.legacyVolume);
    EXPECT_FLOAT_EQ(ChannelVolume(), 0.25f);   // gain squared, on the channel
    EXPECT_NEAR(Heard() / full, 1.0, 0.05);    // and no longer in the chain

    Ok(false);
    EXPECT_FALSE(g_settings.advanced.legacyVolume);
    EXPECT_FLOAT_EQ(ChannelVolume(), 1.0f);
    EXPECT_NEAR(Heard() / full, 0.25, 0.02);
}

TEST_F(OptionsLiveTest, LegacyVolumeWhileMutedKeepsTheChannelSilent)
{
    ToggleMute();
    Ok(true);
    EXPECT_FLOAT_EQ(ChannelVolume(), 0.0f);
}

}  // namespace
