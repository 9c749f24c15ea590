/*
 * Converts between the stored settings and the Options dialog's control values. ReadOptionsChoices
 * maps settings to item indices, check states and edit texts, falling back to a known item when a
 * stored value is not in its list. ApplyOptionsChoices writes the choices back into g_settings in
 * a fixed order, calling the subsystems that act at once (device, volume, effects chain, audio
 * buffers, language), and saves the settings last. Its helpers parse and range-check every edit
 * and item, so a bad entry leaves the old value in place. The device and amplification choices are
 * read before anything changes, and PlaybackRefresh runs after the playback switches are stored.
 */
#include "ui/OptionsApply.h"

#include "audio/AudioEngine.h"
#include "desktop/FileAssociations.h"
#include "effects/EffectChain.h"
#include "i18n/Translations.h"
#include "platform/Paths.h"
#include "playback/PlaybackSession.h"

#include <cerrno>
#include <cstdint>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>

namespace {

// The same rounding the settings file uses for percents.
int RoundedPercent(float fraction)
{
    // The +0.5 rounds instead of truncating: 0.05f times 100 is about 5.00000007, which becomes 5,
    // and a value a little under 5 still rounds to 5 rather than 4.
    return static_cast<int>(static_cast<double>(fraction) * 100.0 + 0.5);
}

// The item showing `value`, else the item showing `fallback`.
template <size_t N>
int ItemOf(const std::array<int, N>& values, int value, int fallback)
{
    // Example: ItemOf(kRememberPosMinutes, 15, 0) finds no 15, then finds 0 at item 0. If the
    // fallback is also missing, item 0 is returned.
    for (size_t i = 0; i < N; ++i)
        if (values[i] == value)
            return static_cast<int>(i);
    for (size_t i = 0; i < N; ++i)
        if (values[i] == fallback)
            return static_cast<int>(i);
    return 0;
}

// The value behind an item; nothing for an item the list does not have.
template <size_t N>
std::optional<int> ItemValue(const std::array<int, N>& values, int item)
{
    // An item outside the list gives nothing, and callers then keep the old value.
    if (item < 0 || item >= static_cast<int>(N))
        return std::nullopt;
    return values[item];
}

// An item index of a list of `count` items taken as the value itself.
void StoreItem(int& field, int item, int count)
{
    // Used for lists whose item index is the value itself. An index outside 0..count-1 leaves the
    // field unchanged.
    if (item >= 0 && item < count)
        field = item;
}

// A number edit stored only when it holds a whole number within lo..hi.
void StoreNumberInRange(int& field, const std::string& text, int lo, int hi)
{
    int value = 0;
    // A parse failure or an out-of-range value leaves the field untouched.
    if (ParseWholeNumber(text, value) && value >= lo && value <= hi)
        field = value;
}

void StoreDecimalInRange(float& field, const std::string& text, double lo, double hi)
{
    double value = 0.0;
    // The range is checked on the double, before narrowing to float.
    if (ParseDecimal(text, value) && value >= lo && value <= hi)
        field = static_cast<float>(value);
}

std::string Whole(int value)
{
    return std::to_string(value);
}

std::string NoDecimals(float value)
{
    char text[64];
    // %.0f rounds for display: a stored 250.6 shows as "251".
    std::snprintf(text, sizeof text, "%.0f", static_cast<double>(value));
    return text;
}

bool IsBlank(char c)
{
    // Only spaces and tabs count as blanks; a newline makes the number fail to parse.
    return c == ' ' || c == '\t';
}

std::string Trimmed(const std::string& text)
{
    size_t begin = 0, end = text.size();
    while (begin < end && IsBlank(text[begin]))
        ++begin;
    while (end > begin && IsBlank(text[end - 1]))
        --end;
    return text.substr(begin, end - begin);
}

void ApplyPlaybackSwitches(const OptionsChoices& c, Settings::Playback& p)
{
    p.rememberState = c.rememberState;
    p.bringToFront = c.bringToFront;
    p.loadFolder = c.loadFolder;
    p.minimizeToTray = c.minimizeToTray;
    p.showTitleInWindow = c.showTitleInWindow;
    p.autoAdvance = c.autoAdvance;
    p.playlistFollow = c.playlistFollow;
    p.checkForUpdates = c.checkForUpdates;
    p.allowMultipleInstances = c.allowMultipleInstances;
}

void ApplySeekAmounts(const OptionsChoices& c, Settings::Movement& m)
{
    // Indices 0..11 are dereferenced without a check, so SeekAmountField must give a field for
    // each of them.
    for (int i = 0; i < 12; ++i)
        *SeekAmountField(m, i) = c.seekAmounts[i];
    m.chapterSeek = c.chapterSeek;
    // A time or track amount that was switched off cannot stay current; the
    // chapter amount is left alone.
    const bool* current = SeekAmountField(m, m.currentSeek);
    // Nothing changes when currentSeek maps to no field or its amount is still on.
    if (!current || *current)
        return;
    m.currentSeek = 1;  // none enabled: what the next start would pick too
    // Otherwise the first enabled amount becomes current: with 0 and 1 off and 2 on, currentSeek
    // becomes 2. With none on, it stays 1.
    for (int i = 0; i < 12; ++i) {
        if (*SeekAmountField(m, i)) {
            m.currentSeek = i;
            break;
        }
    }
}

void ApplyStreamParams(const OptionsChoices& c, Settings::Effects& e)
{
    e.volume = c.streamParams[0];
    e.pitch = c.streamParams[1];
    e.tempo = c.streamParams[2];
    e.rate = c.streamParams[3];
    StoreItem(e.rateStepMode, c.rateStepItem, 2);
    const int current = e.currentEffect;
    // A currentEffect outside 0..3, or one whose parameter is still on, is left alone. Otherwise
    // the first enabled parameter becomes current, or 0 when none is enabled.
    if (current < 0 || current > 3 || c.streamParams[current])
        return;
    e.currentEffect = 0;
    for (int i = 0; i < 4; ++i) {
        if (c.streamParams[i]) {
            e.currentEffect = i;
            break;
        }
    }
}

void ApplyLegacyVolume(bool legacy)
{
    Settings::Advanced& a = g_settings.advanced;
    // The change is taken before the store; an unchanged mode or a missing output stream skips the
    // channel work.
    const bool changed = a.legacyVolume != legacy;
    a.legacyVolume = legacy;
    if (!changed || !g_session.output)
        return;
    if (legacy) {
        // In legacy mode the channel's volume is the squared gain, 0 when muted: a volume of 0.5
        // sets 0.25. Otherwise the channel is left at unity gain.
        const float gain = g_session.muted ? 0.0f : g_settings.playback.volume;
        audio::ChannelSetAttribute(g_session.output, audio::kAttribVolume, gain * gain);
    } else {
        audio::ChannelSetAttribute(g_session.output, audio::kAttribVolume, 1.0f);
    }
    // The chain's volume stage learns the mode here: off, it takes the gain
    // over (and is installed when missing); on, it stands aside.
    ApplyEffects(g_session.output);
}

void ApplyTempoEngines(const OptionsChoices& c, Settings& s)
{
    Settings::SoundTouch& t = s.soundTouch;
    t.antiAliasFilter = c.antiAliasFilter;
    t.quickAlgorithm = c.quickAlgorithm;
    t.preventClick = c.preventClick;
    // The value taken from the list is also checked to lie within 8..128 before it is stored.
    if (const auto length = ItemValue(kAAFilterLengths, c.aaFilterLengthItem); length && *length >= 8 && *length <= 128)
        t.aaFilterLength = *length;
    StoreNumberInRange(t.sequenceMs, c.sequenceMs, 0, 200);
    StoreNumberInRange(t.seekWindowMs, c.seekWindowMs, 0, 100);
    StoreNumberInRange(t.overlapMs, c.overlapMs, 0, 50);
    StoreItem(t.algorithm, c.interpolationItem, 3);

    s.speedy.nonlinearSpeedup = c.nonlinearSpeedup;
    StoreItem(s.signalsmith.preset, c.signalsmithPresetItem, 2);
    StoreNumberInRange(s.signalsmith.tonalityLimit, c.tonalityLimit, 0, 20000);
    s.midi.soundFont = c.soundFont;
    StoreNumberInRange(s.midi.maxVoices, c.maxVoices, 1, 1000);
    s.midi.sincInterp = c.sincInterp;
}

}  // namespace

bool ParseWholeNumber(const std::string& text, int& value)
{
    const std::string t = Trimmed(text);
    // `digits` is the index of the first digit after an optional sign. An empty text or a lone
    // sign fails here.
    size_t digits = t.empty() ? 0 : (t[0] == '-' || t[0] == '+' ? 1 : 0);
    if (digits >= t.size())
        return false;
    for (size_t i = digits; i < t.size(); ++i)
        if (t[i] < '0' || t[i] > '9')
            return false;
    // errno is cleared first because strtoll sets it only on overflow. The check below also
    // rejects values outside the 32-bit range, so " +42 " gives 42 while "4 2" and "99999999999"
    // fail.
    errno = 0;
    const long long v = std::strtoll(t.c_str(), nullptr, 10);
    if (errno == ERANGE || v < INT32_MIN || v > INT32_MAX)
        return false;
    value = static_cast<int>(v);
    return true;
}

bool ParseDecimal(const std::string& text, double& value)
{
    const std::string t = Trimmed(text);
    if (t.empty())
        return false;
    char* end = nullptr;
    const double v = std::strtod(t.c_str(), &end);
    // The number must use the whole text, so "1.5x" fails. Infinities and NaN, which strtod can
    // parse from text, are rejected.
    if (end != t.c_str() + t.size() || !std::isfinite(v))
        return false;
    value = v;
    return true;
}

OptionsChoices ReadOptionsChoices(const Settings& s, const std::vector<DeviceChoice>& devices)
{
    OptionsChoices c;
    const Settings::Playback& p = s.playback;
    c.devices = devices;
    // The first checked device is selected; if none is checked, item 0; with an empty list, -1.
    c.deviceItem = devices.empty() ? -1 : 0;
    for (size_t i = 0; i < devices.size(); ++i) {
        if (devices[i].checked) {
            c.deviceItem = static_cast<int>(i);
            break;
        }
    }
    c.allowAmplify = p.allowAmplify;
    c.rememberState = p.rememberState;
    c.rememberPosItem = ItemOf(kRememberPosMinutes, p.rememberPosMinutes, 0);
    c.bringToFront = p.bringToFront;
    c.loadFolder = p.loadFolder;
    c.minimizeToTray = p.minimizeToTray;
    c.showTitleInWindow = p.showTitleInWindow;
    c.autoAdvance = p.autoAdvance;
    c.playlistFollow = p.playlistFollow;
    c.checkForUpdates = p.checkForUpdates;
    c.allowMultipleInstances = p.allowMultipleInstances;
    c.registerFileTypes = p.registerFileTypes;
    c.rewindOnPauseMs = Whole(p.rewindOnPauseMs);
    // The step is stored as a fraction and listed in percents. The fallback of 2 % is item 1, the
    // same as the struct default.
    c.volumeStepItem = ItemOf(kVolumeStepPercents, RoundedPercent(p.volumeStep), 2);
    // Any language other than "fr" shows as English.
    c.languageItem = s.general.language == "fr" ? 1 : 0;

    c.recordingPath = s.recording.path;
    c.recordingTemplate = s.recording.filenameTemplate;
    // A format outside 0..3 shows as item 0, and an unlisted bitrate shows as 192 (item 2).
    c.recordingFormatItem = s.recording.format >= 0 && s.recording.format <= 3 ? s.recording.format : 0;
    c.recordingBitrateItem = ItemOf(kRecordingBitrates, s.recording.bitrate, 192);

    c.downloadsPath = s.downloads.path;
    c.organizeByFeed = s.downloads.organizeByFeed;

    c.speakTrackChange = s.speech.trackChange;
    c.speakVolume = s.speech.volume;
    c.speakEffect = s.speech.effect;
    c.speakYouTubeEffects = s.speech.ytHybrid;

    // A copy, since `s` is const here and SeekAmountField is given a Movement it can point into.
    Settings::Movement movement = s.movement;
    for (int i = 0; i < 12; ++i)
        c.seekAmounts[i] = *SeekAmountField(movement, i);
    c.chapterSeek = s.movement.chapterSeek;

    const Settings::Effects& e = s.effects;
    c.streamParams = {e.volume, e.pitch, e.tempo, e.rate};
    // Only rate-step mode 1 shows as item 1; any other value shows as item 0.
    c.rateStepItem = e.rateStepMode == 1 ? 1 : 0;
    c.reverbItem = e.reverbAlgorithm >= 0 && e.reverbAlgorithm <= 3 ? e.reverbAlgorithm : 0;
    const Settings::DspEffects& d = s.dspEffects;
    c.dspSwitches = {d.reverb, d.echo, d.eq, d.compressor, d.stereoWidth, d.centerCancel, d.convolution,
                     d.spatialAudio};
    c.impulseResponseName = FileNamePart(d.convolutionIR);

    const Settings::Advanced& a = s.advanced;
    // The fallbacks 500 and 100 are items 3 and 4, the struct defaults.
    c.bufferSizeItem = ItemOf(kBufferSizes, a.bufferSize, 500);
    c.updatePeriodItem = ItemOf(kUpdatePeriods, a.updatePeriod, 100);
    c.tempoAlgorithmItem = a.tempoAlgorithm >= 0 && a.tempoAlgorithm <= 2 ? a.tempoAlgorithm : 0;
    c.eqBassFreq = NoDecimals(a.eqBassFreq);
    c.eqMidFreq = NoDecimals(a.eqMidFreq);
    c.eqTrebleFreq = NoDecimals(a.eqTrebleFreq);
    c.legacyVolume = a.legacyVolume;
    c.disableBatchDelay = a.disableBatchDelay;

    c.apiKey = s.youTube.apiKey;
    c.clearCacheOnExit = s.youTube.clearCacheOnExit;
    c.cacheLimitMB = Whole(s.youTube.cacheLimitMB);
    c.autoUpdateExtractor = s.youTube.autoUpdateExtractor;

    const Settings::SoundTouch& t = s.soundTouch;
    c.antiAliasFilter = t.antiAliasFilter;
    c.aaFilterLengthItem = ItemOf(kAAFilterLengths, t.aaFilterLength, 32);
    c.quickAlgorithm = t.quickAlgorithm;
    c.preventClick = t.preventClick;
    // An interpolation value outside 0..2 shows as item 1.
    c.interpolationItem = t.algorithm >= 0 && t.algorithm <= 2 ? t.algorithm : 1;
    c.sequenceMs = Whole(t.sequenceMs);
    c.seekWindowMs = Whole(t.seekWindowMs);
    c.overlapMs = Whole(t.overlapMs);

    c.nonlinearSpeedup = s.speedy.nonlinearSpeedup;
    c.signalsmithPresetItem = s.signalsmith.preset == 1 ? 1 : 0;
    c.tonalityLimit = Whole(s.signalsmith.tonalityLimit);
    c.soundFont = s.midi.soundFont;
    c.maxVoices = Whole(s.midi.maxVoices);
    c.sincInterp = s.midi.sincInterp;
    return c;
}

void ApplyOptionsChoices(const OptionsChoices& c, const OptionsApplyHooks& hooks)
{
    Settings& s = g_settings;
    Settings::Playback& p = s.playback;

    // The device and the amplification switch are read before anything changes.
    const bool knownItem = c.deviceItem >= 0 && c.deviceItem < static_cast<int>(c.devices.size());
    // -1 when the selected item is not in the list.
    const int chosenDevice = knownItem ? c.devices[c.deviceItem].index : -1;
    // The list shows the system default as the device in use; keeping it
    // selected must not restart the sound or pin the default by name.
    const bool keptCurrent = knownItem && c.devices[c.deviceItem].checked;
    const bool allowAmplify = c.allowAmplify;

    ApplyPlaybackSwitches(c, p);
    // Runs after the switches are stored, so it sees their new values.
    PlaybackRefresh();

    // Rewind is read as a signed number; what is not one counts as 0.
    int rewind = 0;
    // On a parse failure rewind stays 0, and negative numbers are stored as 0.
    ParseWholeNumber(c.rewindOnPauseMs, rewind);
    p.rewindOnPauseMs = rewind < 0 ? 0 : rewind;
    s.downloads.path = c.downloadsPath;
    s.downloads.organizeByFeed = c.organizeByFeed;
    if (const auto percent = ItemValue(kVolumeStepPercents, c.volumeStepItem))
        p.volumeStep = static_cast<float>(*percent / 100.0);
    if (const auto minutes = ItemValue(kRememberPosMinutes, c.rememberPosItem))
        p.rememberPosMinutes = *minutes;

    // Without the spoken result the device menu gives.
    if (!keptCurrent && chosenDevice != g_session.deviceIndex)
        SwitchDevice(chosenDevice);

    p.allowAmplify = allowAmplify;
    // Turning amplification off while the volume is above 100 % brings it down to 1.0.
    if (!allowAmplify && p.volume > 1.0f)
        SetVolume(1.0f);

    ApplySeekAmounts(c, s.movement);

    // The new choice is compared with the stored flag before the flag is overwritten, so
    // registration runs only on a change.
    if (c.registerFileTypes && !p.registerFileTypes)
        RegisterFileTypes();
    else if (!c.registerFileTypes && p.registerFileTypes)
        UnregisterFileTypes();
    p.registerFileTypes = c.registerFileTypes;

    ApplyStreamParams(c, s.effects);

    SetReverbAlgorithm(c.reverbItem);
    // The loop starts at 1 because entry 0, the reverb, is set through SetReverbAlgorithm above.
    for (int n = 1; n <= 7; ++n)
        SetDspSwitch(n, c.dspSwitches[n]);

    // Streams opened from now on take the new sizes.
    if (const auto ms = ItemValue(kBufferSizes, c.bufferSizeItem)) {
        s.advanced.bufferSize = *ms;
        audio::AudioSetConfig(audio::kConfigBuffer, *ms);
    }
    if (const auto ms = ItemValue(kUpdatePeriods, c.updatePeriodItem)) {
        s.advanced.updatePeriod = *ms;
        audio::AudioSetConfig(audio::kConfigUpdatePeriod, *ms);
    }

    // Three tempo algorithms; another index keeps the old one.
    StoreItem(s.advanced.tempoAlgorithm, c.tempoAlgorithmItem, 3);

    // Frequencies outside their band keep the old value.
    StoreDecimalInRange(s.advanced.eqBassFreq, c.eqBassFreq, 20, 500);
    StoreDecimalInRange(s.advanced.eqMidFreq, c.eqMidFreq, 200, 5000);
    StoreDecimalInRange(s.advanced.eqTrebleFreq, c.eqTrebleFreq, 2000, 20000);

    ApplyLegacyVolume(c.legacyVolume);
    s.advanced.disableBatchDelay = c.disableBatchDelay;

    s.youTube.apiKey = c.apiKey;
    s.youTube.clearCacheOnExit = c.clearCacheOnExit;
    // Any whole number from 0 up is accepted.
    StoreNumberInRange(s.youTube.cacheLimitMB, c.cacheLimitMB, 0, INT32_MAX);
    s.youTube.autoUpdateExtractor = c.autoUpdateExtractor;
    s.recording.path = c.recordingPath;
    s.recording.filenameTemplate = c.recordingTemplate;
    StoreItem(s.recording.format, c.recordingFormatItem, 4);
    if (const auto kbps = ItemValue(kRecordingBitrates, c.recordingBitrateItem))
        s.recording.bitrate = *kbps;
    s.speech.trackChange = c.speakTrackChange;
    s.speech.volume = c.speakVolume;
    s.speech.effect = c.speakEffect;
    s.speech.ytHybrid = c.speakYouTubeEffects;

    ApplyTempoEngines(c, s);

    const std::string language = c.languageItem == 1 ? "fr" : "en";
    // Only a real change sets the language, and it is set before the hook runs, so the hook sees
    // the new language.
    if (language != s.general.language) {
        s.general.language = language;
        SetLanguage(language);
        if (hooks.languageChanged)
            hooks.languageChanged();
    }

    // Saved last, after every store, so the file holds all the new values together with any old
    // values that invalid entries left in place.
    SaveSettings();
}
