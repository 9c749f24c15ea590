/*
 * Gives the effect tests two ways to observe the program. SpokenTexts resets settings, effect
 * values and the adjustment cycle. It installs a screen reader that appends each utterance to
 * g_heard, and a message sink that counts announcement posts so that Take can drain the queue once
 * per post. OutputTap gathers the float samples that reach its DSP callback, under its mutex.
 * PlaySineWithTap writes a test tone, plays it through the session and attaches the tap.
 */
#include "EffectsTestSupport.h"

#include "../audio/AudioTestSupport.h"

#include "app/AppMessages.h"
#include "effects/AdjustmentCycle.h"
#include "effects/EffectParams.h"
#include "i18n/Translations.h"
#include "playback/PlaybackSession.h"
#include "playlist/Playlist.h"
#include "speech/AnnouncementQueue.h"
#include "speech/ScreenReaderBridge.h"
#include "storage/Settings.h"

#include <climits>
#include <cmath>
#include <memory>

namespace {

// Filled by RecordingReader; Take swaps it out, so each call returns only what was spoken since
// the previous one.
std::vector<std::string> g_heard;
// One count per WM_ANNOUNCE post that a main window would otherwise deliver; Take drains once per
// count and leaves it at zero.
int g_pendingAnnouncements = 0;

struct RecordingReader : ScreenReaderEngine {
    RecordingReader() : ScreenReaderEngine("recorder") {}
    bool IsRunning() override { return true; }
    bool Speak(const std::string& text, bool) override
    {
        g_heard.push_back(text);
        return true;
    }
    bool StopOutput() override { return true; }
    bool Braille(const std::string&) override { return true; }
    void Unload() override {}
};

void CountAnnouncement(PostedMessage&& message)
{
    if (message.message == msg::WM_ANNOUNCE)
        ++g_pendingAnnouncements;
}
void DropCommand(PostedCommand) {}

}  // namespace

SpokenTexts::SpokenTexts()
{
    BuildTranslationTables();
    SetLanguage("en");
    g_settings = Settings{};
    ResetEffectValues();
    g_effectCycle = EffectCycle{};
    g_heard.clear();
    g_pendingAnnouncements = 0;
    ScreenReaderTable table;
    table.push_back(std::make_unique<RecordingReader>());
    // The recorder is the only engine in the table, so every utterance lands in g_heard.
    SetScreenReaderEngines(std::move(table));
    SetMessageSinks(&CountAnnouncement, &DropCommand);
    InitAnnouncements();
}

SpokenTexts::~SpokenTexts()
{
    ShutdownAnnouncements();
    SetMessageSinks(nullptr, nullptr);
    SetScreenReaderEngines({});
}

std::vector<std::string> SpokenTexts::Take()
{
    for (; g_pendingAnnouncements > 0; --g_pendingAnnouncements)
        DrainAnnouncements();
    std::vector<std::string> heard;
    heard.swap(g_heard);
    return heard;
}

void OutputTap::Proc(audio::Handle, audio::Handle, void* buffer, std::uint32_t length, void* user)
{
    auto* tap = static_cast<OutputTap*>(user);
    const float* s = static_cast<const float*>(buffer);
    std::lock_guard<std::mutex> guard(tap->lock);
    // length is in bytes, so 4096 bytes add 1024 floats; channels are not separated, so a stereo
    // stream adds two samples per frame.
    tap->samples.insert(tap->samples.end(), s, s + length / sizeof(float));
}

std::vector<float> OutputTap::Listen(double seconds, int rate)
{
    {
        std::lock_guard<std::mutex> guard(lock);
        samples.clear();
    }
    audiotest::WaitFor([&] {
        std::lock_guard<std::mutex> guard(lock);
        return samples.size() >= static_cast<size_t>(seconds * rate);
    }, seconds * 4 + 2);
    std::lock_guard<std::mutex> guard(lock);
    return samples;
}

void PlaySineWithTap(const std::string& path, double seconds, int rate, OutputTap& tap)
{
    std::vector<float> s(static_cast<size_t>(seconds * rate));
    for (size_t i = 0; i < s.size(); ++i)
        s[i] = 0.3f * static_cast<float>(std::sin(2 * M_PI * 440.0 * static_cast<double>(i) / rate));
    ASSERT_TRUE(audiotest::WriteFloatWav(path, s, rate, 1));
    g_playlist.entries = {path};
    PlayIndex(0, true);
    ASSERT_NE(g_session.output, 0u);
    // INT_MIN is the lowest priority, which is what places the tap after every other stage.
    ASSERT_NE(audio::ChannelSetDsp(g_session.output, OutputTap::Proc, &tap, INT_MIN), 0u);
    ASSERT_TRUE(audiotest::WaitFor([] { return audio::ChannelIsActive(g_session.output) == audio::kStatePlaying; }, 3.0));
}
