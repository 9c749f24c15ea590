#pragma once
// The Options dialog without its windows: what its controls hold, how the
// settings fill them when it opens, and what OK does with them.
#include <array>
#include <functional>
#include <string>
#include <vector>

#include "playback/OutputVolume.h"
#include "storage/Settings.h"

// The values behind the drop-down lists, in item order. Lists whose items
// are not numbers (formats, algorithms, ...) use the item index itself.
inline constexpr std::array<int, 7> kRememberPosMinutes = {0, 5, 10, 20, 30, 45, 60};
inline constexpr std::array<int, 7> kVolumeStepPercents = {1, 2, 5, 10, 15, 20, 25};
inline constexpr std::array<int, 6> kRecordingBitrates = {128, 160, 192, 224, 256, 320};
inline constexpr std::array<int, 6> kBufferSizes = {100, 200, 300, 500, 1000, 2000};
inline constexpr std::array<int, 6> kUpdatePeriods = {5, 10, 20, 50, 100, 200};
inline constexpr std::array<int, 5> kAAFilterLengths = {8, 16, 32, 64, 128};

// What the controls hold: check boxes as bools, drop-down lists as the
// selected item's index, edits as their text. The Global Hotkeys page acts
// at once and has no part here.
struct OptionsChoices {
    // Playback
    std::vector<DeviceChoice> devices;  // the output-device list, in item order
    int deviceItem = -1;                // -1: the list is empty
    bool allowAmplify = false;
    bool rememberState = false;
    int rememberPosItem = 0;
    bool bringToFront = true;
    bool loadFolder = false;
    bool minimizeToTray = true;
    bool showTitleInWindow = true;
    bool autoAdvance = true;
    bool playlistFollow = true;
    bool checkForUpdates = true;
    bool allowMultipleInstances = false;
    bool registerFileTypes = false;
    std::string rewindOnPauseMs;
    int volumeStepItem = 1;
    int languageItem = 0;  // 0 English, 1 French

    // Recording
    std::string recordingPath;
    std::string recordingTemplate;
    int recordingFormatItem = 0;
    int recordingBitrateItem = 2;

    // Downloads
    std::string downloadsPath;
    bool organizeByFeed = false;

    // Speech
    bool speakTrackChange = false;
    bool speakVolume = true;
    bool speakEffect = true;
    bool speakYouTubeEffects = true;

    // Movement: seek amounts 0..11 in cycle order, then the chapter amount.
    std::array<bool, 12> seekAmounts{};
    bool chapterSeek = true;

    // Effects
    std::array<bool, 4> streamParams{};  // volume, pitch, tempo, rate
    int rateStepItem = 0;
    int reverbItem = 0;
    std::array<bool, 8> dspSwitches{};  // effects 1..7; [0] is the reverb, chosen by reverbItem
    std::string impulseResponseName;    // shown only; the file is chosen at once

    // Advanced
    int bufferSizeItem = 3;
    int updatePeriodItem = 4;
    int tempoAlgorithmItem = 0;
    std::string eqBassFreq;
    std::string eqMidFreq;
    std::string eqTrebleFreq;
    bool legacyVolume = false;
    bool disableBatchDelay = false;

    // YouTube
    std::string apiKey;
    bool clearCacheOnExit = false;
    std::string cacheLimitMB;
    bool autoUpdateExtractor = true;

    // SoundTouch
    bool antiAliasFilter = true;
    int aaFilterLengthItem = 2;
    bool quickAlgorithm = false;
    bool preventClick = false;
    int interpolationItem = 1;
    std::string sequenceMs;
    std::string seekWindowMs;
    std::string overlapMs;

    // Speedy, Signalsmith, MIDI
    bool nonlinearSpeedup = true;
    int signalsmithPresetItem = 0;
    std::string tonalityLimit;
    std::string soundFont;
    std::string maxVoices;
    bool sincInterp = false;
};

// The controls' contents when the dialog opens. `devices` is the output
// list as DeviceChoices gives it (the current device checked).
OptionsChoices ReadOptionsChoices(const Settings& settings, const std::vector<DeviceChoice>& devices);

// What OK needs from the window layer; empty members are skipped.
struct OptionsApplyHooks {
    // The interface language changed: translate the main menu again and
    // tell the user it fully applies after a restart.
    std::function<void()> languageChanged;
};

// OK: stores the choices into g_settings step by step, hands them to the
// subsystems that act at once (device, volume, effects, audio buffers,
// language) and saves the settings file. Out-of-range entries keep the old
// value without a message.
void ApplyOptionsChoices(const OptionsChoices& choices, const OptionsApplyHooks& hooks);

// Number edits as the dialog reads them: an optional sign and digits, with
// blanks around them allowed. False for anything else or out of int range.
bool ParseWholeNumber(const std::string& text, int& value);
// A decimal number filling the whole text (blanks around allowed).
bool ParseDecimal(const std::string& text, double& value);
