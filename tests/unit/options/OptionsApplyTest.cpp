// What OK in the Options dialog does with the controls' contents: the
// settings it stores, what it hands on at once and the file it saves.
#include "ui/OptionsApply.h"

#include "../effects/EffectsTestSupport.h"
#include "audio/AudioEngine.h"
#include "i18n/Translations.h"
#include "playback/PlaybackSession.h"
#include "storage/IniDocument.h"
#include "storage/IniFile.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>

namespace {

// Turns Settings into INI text, so that two Settings values can be compared as a whole by their
// written form.
std::string Serialized(const Settings& s)
{
    IniDocument doc;
    WriteSettings(s, doc);
    return IniSerialize(doc);
}

// The settings as the file on disk now holds them, after the load rules.
Settings Saved()
{
    return ReadSettings(IniLoadFile(SettingsFilePath()));
}

// True when the file on disk holds exactly `s` (writing it changes nothing).
::testing::AssertionResult FileHolds(const Settings& s)
{
    // Writes s over a copy of the file's own document. If that changes nothing, the file already
    // holds every value s writes. Keys that WriteSettings doesn't touch are identical on both
    // sides and don't affect the result.
    const IniDocument now = IniLoadFile(SettingsFilePath());
    IniDocument written = now;
    WriteSettings(s, written);
    if (IniSerialize(written) == IniSerialize(now))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the file holds\n" << IniSerialize(now);
}

// Every setting the dialog shows, away from its default and on an item the
// lists offer.
Settings Distinct()
{
    Settings s;
    Settings::Playback& p = s.playback;
    p.allowAmplify = true;
    p.volume = 2.0f;
    p.rememberState = true;
    p.rememberPosMinutes = 45;
    p.bringToFront = false;
    p.minimizeToTray = false;
    p.loadFolder = true;
    p.registerFileTypes = true;
    p.volumeStep = 0.10f;
    p.showTitleInWindow = false;
    p.autoAdvance = false;
    p.playlistFollow = false;
    p.checkForUpdates = false;
    p.allowMultipleInstances = true;
    p.rewindOnPauseMs = 750;
    s.advanced = {2000, 20, 2, true, true, 120.0f, 2500.0f, 9000.0f};
    s.soundTouch = {false, 64, true, 120, 40, 12, true, 2};
    s.speedy.nonlinearSpeedup = false;
    s.signalsmith = {1, 6000};
    s.effects = {3, false, true, true, false, 2, 1};
    s.midi = {"/fonts/piano.sf2", 256, true};
    s.youTube.apiKey = "key-123";
    s.youTube.clearCacheOnExit = true;
    s.youTube.cacheLimitMB = 750;
    s.youTube.autoUpdateExtractor = false;
    s.downloads = {"/downloads", true};
    s.recording = {"/recordings", "%H-%M", 2, 256};
    s.speech = {true, false, false, false};
    s.movement.seek1s = true;
    s.movement.seek5s = false;
    s.movement.seek1t = true;
    s.movement.chapterSeek = false;
    s.movement.currentSeek = 9;
    s.general.language = "fr";
    s.dspEffects.reverb = true;
    s.dspEffects.echo = true;
    s.dspEffects.compressor = true;
    s.dspEffects.centerCancel = true;
    s.dspEffects.convolution = true;
    s.dspEffects.convolutionIR = "/impulses/hall.wav";
    return s;
}

// Each test gets a blank session and English. The XDG config and data directories point into a
// fresh temporary directory, which TearDown deletes after restoring the earlier values.
class OptionsApplyTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_session = PlaybackSession{};
        g_settings.general.language = "en";
        // The file-types box writes the desktop's per-user files: a private home.
        char pattern[] = "/tmp/corvane-options-XXXXXX";
        // mkdtemp fills in the XXXXXX in place and returns the buffer, which is copied into
        // xdgHome here.
        xdgHome = mkdtemp(pattern);
        for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME"}) {
            const char* v = std::getenv(name);
            // An unset variable is saved as nullopt, so TearDown unsets it again instead of
            // setting it to an empty string.
            savedXdg.emplace_back(name, v ? std::optional<std::string>(v) : std::nullopt);
        }
        setenv("XDG_CONFIG_HOME", xdgHome.c_str(), 1);
        setenv("XDG_DATA_HOME", (xdgHome + "/data").c_str(), 1);
    }
    void TearDown() override
    {
        // Language and session return to their defaults, so a test that switched language leaves
        // no trace for the next one.
        SetLanguage("en");
        g_session = PlaybackSession{};
        for (const auto& [name, value] : savedXdg) {
            if (value)
                setenv(name.c_str(), value->c_str(), 1);
            else
                unsetenv(name.c_str());
        }
        std::error_code ignored;
        std::filesystem::remove_all(xdgHome, ignored);
    }
    std::string MimeApps() const
    {
        // This is the per-user file-association file under the temporary config home. If the file
        // is missing, the result is an empty string.
        std::ifstream in(xdgHome + "/mimeapps.list");
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }
    std::string xdgHome;
    std::vector<std::pair<std::string, std::optional<std::string>>> savedXdg;
    SpokenTexts spoken;  // fresh settings, English, an active queue
    // Counts the calls of the languageChanged hook handed to ApplyOptionsChoices.
    int languageChanges = 0;
    OptionsApplyHooks Hooks()
    {
        OptionsApplyHooks hooks;
        hooks.languageChanged = [this] { ++languageChanges; };
        return hooks;
    }
};

TEST_F(OptionsApplyTest, OkWithoutChangesKeepsEverySetting)
{
    // Both the defaults and Distinct() must pass through reading and applying unchanged. An empty
    // language is set to en first, because applying turns an unknown language into en and that
    // would count as a change.
    for (const Settings& start : {Settings{}, Distinct()}) {
        g_settings = start;
        if (g_settings.general.language.empty())
            g_settings.general.language = "en";
        const Settings before = g_settings;
        SetLanguage(before.general.language);

        // ReadOptionsChoices fills the controls from the settings. Applying them unedited is what
        // OK without changes does.
        ApplyOptionsChoices(ReadOptionsChoices(g_settings, {}), Hooks());

        EXPECT_EQ(Serialized(g_settings), Serialized(before));
        EXPECT_TRUE(FileHolds(before));
    }
    EXPECT_EQ(languageChanges, 0);
    EXPECT_TRUE(spoken.Take().empty());
}

TEST_F(OptionsApplyTest, OkStoresEveryControlIntoItsSetting)
{
    // The controls are filled from Distinct() while g_settings still holds the fixture's defaults,
    // so every shown value must be copied across.
    ApplyOptionsChoices(ReadOptionsChoices(Distinct(), {}), Hooks());

    Settings expected = Distinct();
    // What the dialog shows no control for stays as it was.
    expected.playback.volume = 1.0f;
    expected.dspEffects.convolutionIR.clear();
    // 5 seconds and volume went off: the first amount and parameter still on
    // become current.
    expected.movement.currentSeek = 0;
    expected.effects.currentEffect = 1;
    EXPECT_EQ(Serialized(g_settings), Serialized(expected));
    EXPECT_TRUE(FileHolds(expected));
    // The language goes from en to fr, so the hook runs exactly once.
    EXPECT_EQ(languageChanges, 1);
}

TEST_F(OptionsApplyTest, TheFileTypesBoxTakesAndReleasesTheDefaultsOnlyWhenItChanges)
{
    const std::string theirs = "[Default Applications]\naudio/mpeg=vlc.desktop;\n";
    // Another program's default for audio/mpeg is present first. Turning the box on puts this
    // program's entry ahead of it and adds types that had no entry.
    std::ofstream(xdgHome + "/mimeapps.list") << theirs;
    OptionsChoices choices = ReadOptionsChoices(g_settings, {});
    choices.registerFileTypes = true;
    ApplyOptionsChoices(choices, Hooks());
    EXPECT_TRUE(g_settings.playback.registerFileTypes);
    EXPECT_NE(MimeApps().find("audio/mpeg=corvane.desktop;vlc.desktop;"), std::string::npos) << MimeApps();
    EXPECT_NE(MimeApps().find("audio/flac=corvane.desktop;"), std::string::npos);

    // Left on: OK does not take back what the user gave away since.
    std::ofstream(xdgHome + "/mimeapps.list") << theirs;
    ApplyOptionsChoices(ReadOptionsChoices(g_settings, {}), Hooks());
    // With the box still on, applying leaves the rewritten file byte for byte as it was.
    EXPECT_EQ(MimeApps(), theirs);

    // Turned on again and then off, the box removes only this program's entries, which restores
    // the other program's text exactly.
    ApplyOptionsChoices(choices, Hooks());
    choices.registerFileTypes = false;
    ApplyOptionsChoices(choices, Hooks());
    EXPECT_FALSE(g_settings.playback.registerFileTypes);
    EXPECT_EQ(MimeApps(), theirs);
}

TEST_F(OptionsApplyTest, AHandEditedVolumeStepBecomesTwoPercent)
{
    // 0.03 is not one of the listed steps. Applying makes it 0.02, and the INI stores that as the
    // whole percent 2.
    g_settings.playback.volumeStep = 0.03f;
    ApplyOptionsChoices(ReadOptionsChoices(g_settings, {}), Hooks());
    EXPECT_FLOAT_EQ(g_settings.playback.volumeStep, 0.02f);
    EXPECT_EQ(IniReadInt(SettingsFilePath(), "Playback", "VolumeStep", -1), 2);
}

// One row of the parameterized test. before prepares g_settings, edit changes the controls read
// from it, and expect checks the applied settings and the texts spoken.
struct ApplyCase {
    const char* name;
    std::function<void(Settings&)> before;
    std::function<void(OptionsChoices&)> edit;
    std::function<void(const Settings&, const std::vector<std::string>& spoken)> expect;
};

// Lets gtest print a row by its name instead of its raw bytes.
void PrintTo(const ApplyCase& c, std::ostream* os) { *os << c.name; }

const ApplyCase kApplyCases[] = {
    {"amplification off at 250% brings the volume to 100% and says so",
     [](Settings& s) { s.playback.allowAmplify = true; s.playback.volume = 2.5f; },
     [](OptionsChoices& c) { c.allowAmplify = false; },
     [](const Settings& s, const std::vector<std::string>& spoken) {
         EXPECT_FALSE(s.playback.allowAmplify);
         // Switching amplification off above 100% pulls the volume to 1.0 and announces the new
         // level.
         EXPECT_FLOAT_EQ(s.playback.volume, 1.0f);
         EXPECT_EQ(spoken, std::vector<std::string>{"Volume 100%"});
     }},
    {"amplification off at 80% leaves the volume alone",
     [](Settings& s) { s.playback.allowAmplify = true; s.playback.volume = 0.8f; },
     [](OptionsChoices& c) { c.allowAmplify = false; },
     [](const Settings& s, const std::vector<std::string>& spoken) {
         EXPECT_FLOAT_EQ(s.playback.volume, 0.8f);
         EXPECT_TRUE(spoken.empty());
     }},
    {"amplification kept on keeps 250%",
     [](Settings& s) { s.playback.allowAmplify = true; s.playback.volume = 2.5f; },
     [](OptionsChoices&) {},
     [](const Settings& s, const std::vector<std::string>& spoken) {
         EXPECT_FLOAT_EQ(s.playback.volume, 2.5f);
         EXPECT_TRUE(spoken.empty());
     }},
    {"the current seek amount switched off moves to the first one on",
     [](Settings& s) { s.movement.currentSeek = 1; },
     [](OptionsChoices& c) { c.seekAmounts = {}; c.seekAmounts[9] = c.seekAmounts[3] = true; },
     [](const Settings& s, const std::vector<std::string>&) { EXPECT_EQ(s.movement.currentSeek, 3); }},
    {"the chapter amount stays current",
     [](Settings& s) { s.movement.currentSeek = 12; },
     [](OptionsChoices& c) { c.seekAmounts = {}; c.seekAmounts[5] = true; c.chapterSeek = false; },
     [](const Settings& s, const std::vector<std::string>&) {
         // The chapter amount (12) stays current even with its box switched off. Index 5 of
         // seekAmounts is stored as seek5m.
         EXPECT_EQ(s.movement.currentSeek, 12);
         EXPECT_FALSE(s.movement.chapterSeek);
         EXPECT_TRUE(s.movement.seek5m);
     }},
    {"with no seek amount on, the current one becomes 5 seconds",
     [](Settings& s) { s.movement.seek1m = true; s.movement.currentSeek = 4; },
     [](OptionsChoices& c) { c.seekAmounts = {}; },
     [](const Settings& s, const std::vector<std::string>&) { EXPECT_EQ(s.movement.currentSeek, 1); }},
    {"a current seek amount still on stays",
     [](Settings& s) { s.movement.seek10t = true; s.movement.currentSeek = 11; },
     [](OptionsChoices& c) { c.seekAmounts[0] = true; },
     [](const Settings& s, const std::vector<std::string>&) { EXPECT_EQ(s.movement.currentSeek, 11); }},
    {"the current effect switched off moves to the first stream parameter on",
     [](Settings& s) { s.effects.pitch = true; s.effects.currentEffect = 1; },
     [](OptionsChoices& c) { c.streamParams = {false, false, true, true}; },
     [](const Settings& s, const std::vector<std::string>&) {
         // Index 1 is switched off, so the current effect moves to index 2, the first one still
         // on. Per these checks, index 0 is volume and index 2 is rate.
         EXPECT_EQ(s.effects.currentEffect, 2);
         EXPECT_FALSE(s.effects.volume);
         EXPECT_TRUE(s.effects.rate);
     }},
    {"with no stream parameter on, the current effect becomes volume",
     [](Settings& s) { s.effects.tempo = true; s.effects.currentEffect = 2; },
     [](OptionsChoices& c) { c.streamParams = {}; },
     [](const Settings& s, const std::vector<std::string>&) { EXPECT_EQ(s.effects.currentEffect, 0); }},
    {"a current effect still on stays",
     [](Settings& s) { s.effects.rate = true; s.effects.currentEffect = 3; },
     [](OptionsChoices& c) { c.streamParams = {true, true, false, true}; },
     [](const Settings& s, const std::vector<std::string>&) { EXPECT_EQ(s.effects.currentEffect, 3); }},
    {"list items become their values",
     [](Settings&) {},
     [](OptionsChoices& c) {
         // List items are positions, not values. The checks below give the value each position
         // maps to, and a reverb item of 1 also switches the DSP reverb on.
         c.volumeStepItem = 4;
         c.rememberPosItem = 3;
         c.recordingBitrateItem = 5;
         c.aaFilterLengthItem = 0;
         c.reverbItem = 1;
     },
     [](const Settings& s, const std::vector<std::string>&) {
         EXPECT_FLOAT_EQ(s.playback.volumeStep, 0.15f);
         EXPECT_EQ(s.playback.rememberPosMinutes, 20);
         EXPECT_EQ(s.recording.bitrate, 320);
         EXPECT_EQ(s.soundTouch.aaFilterLength, 8);
         EXPECT_EQ(s.effects.reverbAlgorithm, 1);
         EXPECT_TRUE(s.dspEffects.reverb);
     }},
    {"DSP check boxes switch their effects",
     [](Settings& s) { s.dspEffects.eq = true; },
     [](OptionsChoices& c) { c.dspSwitches = {false, true, false, false, false, false, true, true}; },
     [](const Settings& s, const std::vector<std::string>&) {
         // eq was on before and is off in the switches, so the check boxes overwrite the stored
         // state rather than add to it.
         const Settings::DspEffects& d = s.dspEffects;
         EXPECT_TRUE(d.echo && d.convolution && d.spatialAudio);
         EXPECT_FALSE(d.eq || d.compressor || d.stereoWidth || d.centerCancel);
     }},
};

// Runs each kApplyCases row with the same fixture, so every row also gets the temporary home and
// the hook counter.
class OptionsApplyCaseTest : public OptionsApplyTest, public ::testing::WithParamInterface<ApplyCase> {};

TEST_P(OptionsApplyCaseTest, StoresWhatTheDialogHolds)
{
    g_settings.general.language = "en";
    // before runs on g_settings before the choices are read, so the controls start from the
    // prepared state.
    GetParam().before(g_settings);
    OptionsChoices choices = ReadOptionsChoices(g_settings, {});
    GetParam().edit(choices);
    ApplyOptionsChoices(choices, Hooks());
    // The trace is added before expect runs, so any failure inside expect names the row.
    SCOPED_TRACE(GetParam().name);
    // Take() empties the spoken queue and hands its texts to the row's check.
    GetParam().expect(g_settings, spoken.Take());
    // Every row also checks that the file was saved with exactly the applied settings.
    EXPECT_TRUE(FileHolds(g_settings));
}

INSTANTIATE_TEST_SUITE_P(Steps, OptionsApplyCaseTest, ::testing::ValuesIn(kApplyCases));

// Number edits: what is stored for a text, given the value before.
struct NumberCase {
    const char* name;
    // field and edit return references, so one row can set the starting value and the control text
    // and later read back the stored value through the same accessor.
    std::function<int&(Settings&)> field;
    std::function<std::string&(OptionsChoices&)> edit;
    int before;
    const char* text;
    int stored;
};

// Accessor pairs for the number rows. Each pair returns a reference to a setting and to its edit
// box.
int& CacheLimit(Settings& s) { return s.youTube.cacheLimitMB; }
std::string& CacheLimitEdit(OptionsChoices& c) { return c.cacheLimitMB; }
int& Sequence(Settings& s) { return s.soundTouch.sequenceMs; }
std::string& SequenceEdit(OptionsChoices& c) { return c.sequenceMs; }
int& SeekWindow(Settings& s) { return s.soundTouch.seekWindowMs; }
std::string& SeekWindowEdit(OptionsChoices& c) { return c.seekWindowMs; }
int& Overlap(Settings& s) { return s.soundTouch.overlapMs; }
std::string& OverlapEdit(OptionsChoices& c) { return c.overlapMs; }
int& Tonality(Settings& s) { return s.signalsmith.tonalityLimit; }
std::string& TonalityEdit(OptionsChoices& c) { return c.tonalityLimit; }
int& Voices(Settings& s) { return s.midi.maxVoices; }
std::string& VoicesEdit(OptionsChoices& c) { return c.maxVoices; }
int& Rewind(Settings& s) { return s.playback.rewindOnPauseMs; }
std::string& RewindEdit(OptionsChoices& c) { return c.rewindOnPauseMs; }

void PrintTo(const NumberCase& c, std::ostream* os) { *os << c.name; }

// Text that is out of range or not a number keeps the old value. The bounds are sequence up to
// 200, seek window up to 100, overlap up to 50, tonality up to 20000 and voices 1 to 1000. The
// cache limit accepts 0, while rewind instead turns negative or empty text into 0.
const NumberCase kNumberCases[] = {
    {"cache limit -5 keeps the old limit", CacheLimit, CacheLimitEdit, 300, "-5", 300},
    {"cache limit 0 is unlimited", CacheLimit, CacheLimitEdit, 300, "0", 0},
    {"cache limit 12", CacheLimit, CacheLimitEdit, 300, "12", 12},
    {"cache limit that is no number", CacheLimit, CacheLimitEdit, 300, "lots", 300},
    {"sequence 200", Sequence, SequenceEdit, 82, "200", 200},
    {"sequence 201", Sequence, SequenceEdit, 82, "201", 82},
    {"sequence -1", Sequence, SequenceEdit, 82, "-1", 82},
    {"seek window 100", SeekWindow, SeekWindowEdit, 28, "100", 100},
    {"seek window 101", SeekWindow, SeekWindowEdit, 28, "101", 28},
    {"overlap 0", Overlap, OverlapEdit, 8, "0", 0},
    {"overlap 51", Overlap, OverlapEdit, 8, "51", 8},
    {"tonality 20000", Tonality, TonalityEdit, 0, "20000", 20000},
    {"tonality 20001", Tonality, TonalityEdit, 0, "20001", 0},
    {"voices 1", Voices, VoicesEdit, 128, "1", 1},
    {"voices 0", Voices, VoicesEdit, 128, "0", 128},
    {"voices 1000", Voices, VoicesEdit, 128, "1000", 1000},
    {"voices 1001", Voices, VoicesEdit, 128, "1001", 128},
    {"rewind -40 becomes 0", Rewind, RewindEdit, 300, "-40", 0},
    {"rewind left empty becomes 0", Rewind, RewindEdit, 300, "", 0},
    {"rewind 250", Rewind, RewindEdit, 300, "250", 250},
};

class OptionsNumberTest : public OptionsApplyTest, public ::testing::WithParamInterface<NumberCase> {};

TEST_P(OptionsNumberTest, StoresOnlyNumbersInRange)
{
    const NumberCase& c = GetParam();
    c.field(g_settings) = c.before;
    OptionsChoices choices = ReadOptionsChoices(g_settings, {});
    c.edit(choices) = c.text;
    ApplyOptionsChoices(choices, Hooks());
    EXPECT_EQ(c.field(g_settings), c.stored) << c.name;
    // Reading the file back through the load rules checks that the stored value survives saving,
    // not only the value in memory.
    Settings saved = Saved();
    EXPECT_EQ(c.field(saved), c.stored) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Edits, OptionsNumberTest, ::testing::ValuesIn(kNumberCases));

TEST_F(OptionsApplyTest, EqFrequenciesOutsideTheirBandKeepTheOldValue)
{
    // Member pointers let one loop test all three band edits, and Advanced{} restores the defaults
    // before each case.
    struct Case {
        float Settings::Advanced::*field;
        std::string OptionsChoices::*edit;
        const char* text;
        float stored;  // from a start of 50, 1000 and 12000
    };
    // Bass accepts 20 to 500, mid rejects 199 and takes 5000, and treble rejects 1999 and 20000.5
    // but takes 20000. Fractions such as 250.5 are kept as typed.
    const Case cases[] = {
        {&Settings::Advanced::eqBassFreq, &OptionsChoices::eqBassFreq, "1000", 50.0f},
        {&Settings::Advanced::eqBassFreq, &OptionsChoices::eqBassFreq, "19.9", 50.0f},
        {&Settings::Advanced::eqBassFreq, &OptionsChoices::eqBassFreq, "20", 20.0f},
        {&Settings::Advanced::eqBassFreq, &OptionsChoices::eqBassFreq, "250.5", 250.5f},
        {&Settings::Advanced::eqBassFreq, &OptionsChoices::eqBassFreq, "500", 500.0f},
        {&Settings::Advanced::eqBassFreq, &OptionsChoices::eqBassFreq, "bass", 50.0f},
        {&Settings::Advanced::eqMidFreq, &OptionsChoices::eqMidFreq, "199", 1000.0f},
        {&Settings::Advanced::eqMidFreq, &OptionsChoices::eqMidFreq, "5000", 5000.0f},
        {&Settings::Advanced::eqTrebleFreq, &OptionsChoices::eqTrebleFreq, "1999", 12000.0f},
        {&Settings::Advanced::eqTrebleFreq, &OptionsChoices::eqTrebleFreq, "20000", 20000.0f},
        {&Settings::Advanced::eqTrebleFreq, &OptionsChoices::eqTrebleFreq, "20000.5", 12000.0f},
    };
    for (const Case& c : cases) {
        g_settings.advanced = Settings::Advanced{};
        OptionsChoices choices = ReadOptionsChoices(g_settings, {});
        // choices.*c.edit selects the edit member through the member pointer before assigning the
        // text.
        choices.*c.edit = c.text;
        ApplyOptionsChoices(choices, Hooks());
        EXPECT_FLOAT_EQ(g_settings.advanced.*c.field, c.stored) << c.text;
    }
}

TEST_F(OptionsApplyTest, BufferAndUpdatePeriodReachTheEngineAtOnce)
{
    // The engine is first set to other values, so the checks after applying show the new ones were
    // pushed to it and are not left over.
    audio::AudioSetConfig(audio::kConfigBuffer, 1000);
    audio::AudioSetConfig(audio::kConfigUpdatePeriod, 50);
    OptionsChoices choices = ReadOptionsChoices(g_settings, {});
    // Item 0 of each list gives a buffer of 100 and a period of 5, as the checks below expect.
    choices.bufferSizeItem = 0;
    choices.updatePeriodItem = 0;
    ApplyOptionsChoices(choices, Hooks());
    EXPECT_EQ(g_settings.advanced.bufferSize, 100);
    EXPECT_EQ(g_settings.advanced.updatePeriod, 5);
    EXPECT_EQ(audio::AudioGetConfig(audio::kConfigBuffer), 100);
    EXPECT_EQ(audio::AudioGetConfig(audio::kConfigUpdatePeriod), 5);
}

TEST_F(OptionsApplyTest, ChoosingFrenchSwitchesTheLanguageOnce)
{
    OptionsChoices choices = ReadOptionsChoices(g_settings, {});
    // Item 1 of the language list is French.
    choices.languageItem = 1;
    ApplyOptionsChoices(choices, Hooks());
    EXPECT_EQ(g_settings.general.language, "fr");
    EXPECT_EQ(CurrentLanguage(), Language::French);
    EXPECT_EQ(languageChanges, 1);
    EXPECT_EQ(Saved().general.language, "fr");

    // Applying again with French already stored doesn't call the hook, so the counter stays at 1.
    ApplyOptionsChoices(ReadOptionsChoices(g_settings, {}), Hooks());
    EXPECT_EQ(languageChanges, 1);
}

TEST_F(OptionsApplyTest, AnUnknownStoredLanguageBecomesEnglishOnOk)
{
    // de is not offered by the list. The applied choice becomes en, and since the stored value
    // changes, the hook runs once.
    g_settings.general.language = "de";
    ApplyOptionsChoices(ReadOptionsChoices(g_settings, {}), Hooks());
    EXPECT_EQ(g_settings.general.language, "en");
    EXPECT_EQ(languageChanges, 1);
}

}  // namespace
