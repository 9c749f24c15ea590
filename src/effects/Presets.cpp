/*
 * Stores and restores named snapshots of the effect and playback settings inside the settings INI
 * file. The name list is kept as Count plus Name<n> keys in one section, and each snapshot has its
 * own section named by PresetSectionName. Saving and deleting run inside IniUpdateFile callbacks
 * that edit the parsed document, reading the list, changing it and rewriting it through
 * WritePresetList. Loading first checks that the section has a Pitch key, then applies stream
 * values, stream switches, the reverb algorithm, DSP switches and the numbered parameters in that
 * order. The menu commands turn an index into a name through a fresh read of the list.
 */
#include "effects/Presets.h"

#include "effects/EffectChain.h"
#include "effects/EffectParams.h"
#include "effects/EffectSwitches.h"
#include "speech/AnnouncementQueue.h"
#include "storage/IniDocument.h"
#include "storage/IniFile.h"
#include "storage/Settings.h"

#include <algorithm>
#include <charconv>

namespace {

// WritePresetList looks this section up in sectionIndex by its lowercased form.
constexpr const char* kListSection = "Presets";
// Default for the Pitch lookup in LoadPresetFromDocument; getting it back means the key is absent.
constexpr const char* kMissing = "__MISSING__";
// Passed as the buffer size when reading list names, one above the character limit.
constexpr size_t kNameBufferChars = kMaxPresetNameChars + 1;
constexpr size_t kValueBufferChars = 64;

// Folds only A to Z; bytes of multibyte UTF-8 characters pass through unchanged, so comparisons
// ignore case for ASCII letters only.
std::string Lower(std::string_view s)
{
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// Index order matches the StreamEnabled0..3 keys; 3 and any other value fall to rate.
bool& StreamSwitchRef(int n)
{
    switch (n) {
    case 0: return g_settings.effects.volume;
    case 1: return g_settings.effects.pitch;
    case 2: return g_settings.effects.tempo;
    default: return g_settings.effects.rate;
    }
}

// Switch 0 as stored is the reverb request flag, not the algorithm.
bool StoredDspSwitch(int n)
{
    return n == 0 ? g_settings.dspEffects.reverb : DspEffectSwitch(n);
}

// "Name<n>" with n written the canonical way (no sign, no leading zeros),
// as WritePresetList writes it; -1 for every other key.
int NameKeyIndex(std::string_view key)
{
    // The prefix is matched case-insensitively, so "NAME3" counts; the size check rejects a bare
    // "Name".
    if (key.size() < 5 || Lower(key.substr(0, 4)) != "name")
        return -1;
    const std::string_view digits = key.substr(4);
    // Rejects "Name01" while still accepting "Name0".
    if (digits.size() > 1 && digits.front() == '0')
        return -1;
    int n = -1;
    // from_chars takes no leading '+'; a '-' parses but fails n < 0, overflow sets ec, and
    // "Name12x" fails because end stops at 'x'.
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
    if (ec != std::errc() || end != digits.data() + digits.size() || n < 0)
        return -1;
    return n;
}

// The store has no key or section removal, so the preset code edits the
// parsed document directly and rebuilds the indexes it touches.
void ReindexKeys(IniSection& section)
{
    // Positions shift after lines are erased, so the whole index is rebuilt from the lines, under
    // lowercased keys, skipping lines with an empty key.
    section.keyIndex.clear();
    for (size_t i = 0; i < section.lines.size(); ++i)
        if (!section.lines[i].key.empty())
            section.keyIndex.emplace(Lower(section.lines[i].key), i);
}

void RemoveSection(IniDocument& doc, std::string_view name)
{
    const std::string lower = Lower(name);
    std::vector<IniSection> kept;
    kept.reserve(doc.sections.size());
    for (size_t i = 0; i < doc.sections.size(); ++i) {
        // Entry 0 is never removed or indexed (both loops start at 1); every other section whose
        // lowercased name matches is dropped, duplicates included.
        if (i > 0 && Lower(doc.sections[i].name) == lower)
            continue;
        kept.push_back(std::move(doc.sections[i]));
    }
    doc.sections = std::move(kept);
    // Positions changed, so the index is rebuilt from scratch.
    doc.sectionIndex.clear();
    for (size_t i = 1; i < doc.sections.size(); ++i)
        doc.sectionIndex.emplace(Lower(doc.sections[i].name), i);
}

// A hand-edited number that is not one ("", "abc") keeps the current value
// instead of reading as 0, which would drop the rate or a delay to its floor.
bool ParseStoredNumber(const std::string& text, float& out)
{
    // Only leading spaces and tabs are skipped; blank text fails.
    size_t i = text.find_first_not_of(" \t");
    if (i == std::string::npos)
        return false;
    if (text[i] == '+' || text[i] == '-')
        ++i;
    if (i < text.size() && text[i] == '.')
        ++i;
    // Checks only that a digit follows an optional sign and an optional point: " -.5" and "+3"
    // pass, "", "-", "." and "abc" fail; the rest is left to IniParseDouble.
    if (i >= text.size() || text[i] < '0' || text[i] > '9')
        return false;
    out = static_cast<float>(IniParseDouble(text));
    return true;
}

std::string FormatSwitch(bool on) { return on ? "1" : "0"; }

// Pitch, tempo and rate are written from the stream values in both places
// (Pitch/Tempo/Rate and Param1..3): the parameter slots only mirror the last
// adjustment and can be stale after start-up, and loading applies Param1..3.
void WritePresetSection(IniDocument& doc, const std::string& section)
{
    // Stored as "1" or "0", which IniGetInt in ApplyPresetSection reads back as nonzero or zero.
    for (int n = 0; n < 4; ++n)
        IniSetString(doc, section, "StreamEnabled" + std::to_string(n), FormatSwitch(StreamParamSwitch(n)));
    IniSetString(doc, section, "Pitch", IniFormatDouble(g_settings.playback.pitch, 4));
    IniSetString(doc, section, "Tempo", IniFormatDouble(g_settings.playback.tempo, 4));
    IniSetString(doc, section, "Rate", IniFormatDouble(g_settings.playback.rate, 4));
    IniSetString(doc, section, "ReverbAlgorithm", std::to_string(g_settings.effects.reverbAlgorithm));
    for (int n = 0; n < 8; ++n)
        IniSetString(doc, section, "DSPEnabled" + std::to_string(n), FormatSwitch(StoredDspSwitch(n)));
    // Parameter id 0 is skipped; ids 1 to kEffectParamCount - 1 are written with 6 decimals.
    for (int id = 1; id < kEffectParamCount; ++id)
        IniSetString(doc, section, "Param" + std::to_string(id), IniFormatDouble(GetEffectParam(id), 6));
}

void ApplyPresetSection(const IniDocument& doc, const std::string& section)
{
    // The stream values first, as stored; Param1..3 below clamp and apply them.
    float* streamValues[] = {&g_settings.playback.pitch, &g_settings.playback.tempo, &g_settings.playback.rate};
    const char* streamKeys[] = {"Pitch", "Tempo", "Rate"};
    // Used only when a key is absent; a present but non-numeric value fails ParseStoredNumber and
    // keeps the current setting.
    const char* streamDefaults[] = {"0", "0", "1"};
    for (int i = 0; i < 3; ++i) {
        float value = 0.0f;
        if (ParseStoredNumber(IniGetString(doc, section, streamKeys[i], streamDefaults[i], kValueBufferChars), value))
            *streamValues[i] = value;
    }

    for (int n = 0; n < 4; ++n) {
        bool& on = StreamSwitchRef(n);
        // The current state is the default, so a missing key leaves the switch as it is.
        on = IniGetInt(doc, section, "StreamEnabled" + std::to_string(n), on ? 1 : 0) != 0;
    }

    const int algorithm = IniGetInt(doc, section, "ReverbAlgorithm", g_settings.effects.reverbAlgorithm);
    // Out-of-range stored values are clamped, e.g. 7 becomes 3 and -2 becomes 0.
    SetReverbAlgorithm(std::clamp(algorithm, 0, 3));

    for (int n = 1; n < 8; ++n) {
        const bool current = DspEffectSwitch(n);
        SetDspSwitch(n, IniGetInt(doc, section, "DSPEnabled" + std::to_string(n), current ? 1 : 0) != 0);
    }

    for (int id = 1; id < kEffectParamCount; ++id) {
        // Starting from the current value means an absent or non-numeric entry reapplies that
        // value through SetEffectParam; the empty default always fails the parse.
        float value = g_effectValues[id].load(std::memory_order_relaxed);
        ParseStoredNumber(IniGetString(doc, section, "Param" + std::to_string(id), "", kValueBufferChars), value);
        SetEffectParam(id, value);
    }
}

// The name of menu item `index`, or empty outside the menu.
std::string PresetNameAt(int index)
{
    // Bounds are checked before the file is read, so out-of-range commands cost no I/O.
    if (index < 0 || index >= kMaxPresetMenuItems)
        return {};
    // Read fresh on each call, so the index follows the list as currently saved.
    const std::vector<std::string> names = ListPresets();
    return index < static_cast<int>(names.size()) ? names[index] : std::string();
}

}  // namespace

std::string SanitizePresetName(std::string_view typed)
{
    // Cut at a character boundary: count UTF-8 lead bytes.
    size_t chars = 0;
    size_t end = 0;
    for (; end < typed.size(); ++end) {
        const unsigned char c = static_cast<unsigned char>(typed[end]);
        // Continuation bytes (10xxxxxx) are not counted, so the loop stops on the lead byte of the
        // 128th character and keeps every byte of the characters before it; trimming comes after
        // the cut, so the result can be shorter.
        if ((c & 0xC0) != 0x80 && ++chars > kMaxPresetNameChars)
            break;
    }
    std::string name(typed.substr(0, end));
    const size_t first = name.find_first_not_of(" \t");
    // An all-blank name becomes empty, which SavePresetIn rejects.
    if (first == std::string::npos)
        return {};
    name = name.substr(first, name.find_last_not_of(" \t") - first + 1);
    // Other control characters cannot sit in a section header either.
    for (char& c : name)
        if (c == '[' || c == ']' || c == '=' || (static_cast<unsigned char>(c) < 0x20 && c != '\t'))
            c = '_';
    return name;
}

// No case folding here; code that compares section names lowercases them first.
std::string PresetSectionName(const std::string& name) { return "Preset_" + name; }

std::vector<std::string> ReadPresetList(const IniDocument& doc)
{
    const int count = IniGetInt(doc, kListSection, "Count", 0);
    // Walk the keys that exist rather than 0 .. Count, so a hand-edited
    // Count of two billion costs nothing.
    std::vector<std::pair<int, std::string>> indexed;
    for (const auto& [key, value] : IniSectionEntries(doc, kListSection)) {
        const int n = NameKeyIndex(key);
        // Non-canonical indexes, indexes at or above Count and empty values are skipped; Name0 and
        // Name2 alone yield two names with no gap.
        if (n < 0 || n >= count || value.empty())
            continue;
        // Read again through IniGetString so that the kNameBufferChars limit applies.
        indexed.emplace_back(n, IniGetString(doc, kListSection, key, "", kNameBufferChars));
    }
    std::sort(indexed.begin(), indexed.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::string> names;
    names.reserve(indexed.size());
    for (auto& entry : indexed)
        names.push_back(std::move(entry.second));
    return names;
}

void WritePresetList(IniDocument& doc, const std::vector<std::string>& names)
{
    // The old Count is read before erasing, so every Name key that ReadPresetList would honour
    // goes; Name keys at or above it stay.
    const int oldCount = IniGetInt(doc, kListSection, "Count", 0);
    const auto it = doc.sectionIndex.find(Lower(kListSection));
    if (it != doc.sectionIndex.end()) {
        IniSection& section = doc.sections[it->second];
        std::erase_if(section.lines, [&](const IniLine& line) {
            const int n = NameKeyIndex(line.key);
            return n >= 0 && n < oldCount;
        });
        ReindexKeys(section);
    }
    IniSetString(doc, kListSection, "Count", std::to_string(names.size()));
    for (size_t i = 0; i < names.size(); ++i)
        IniSetString(doc, kListSection, "Name" + std::to_string(i), names[i]);
}

std::vector<std::string> ListPresetsIn(const std::string& iniPath)
{
    return ReadPresetList(IniLoadFile(iniPath));
}

bool SavePresetIn(const std::string& iniPath, const std::string& name)
{
    // Comparing with the sanitised form rejects a name containing "[" outright instead of saving
    // it under an altered name.
    if (name.empty() || SanitizePresetName(name) != name)
        return false;
    return IniUpdateFile(iniPath, [&](IniDocument& doc) {
        // The section is rewritten even for a listed name, replacing that snapshot; only a new
        // name is appended to the end of the list.
        WritePresetSection(doc, PresetSectionName(name));
        std::vector<std::string> names = ReadPresetList(doc);
        if (std::find(names.begin(), names.end(), name) == names.end()) {
            names.push_back(name);
            WritePresetList(doc, names);
        }
    });
}

bool LoadPresetFromDocument(const IniDocument& doc, const std::string& name)
{
    if (name.empty())
        return false;
    const std::string section = PresetSectionName(name);
    // WritePresetSection always writes Pitch, so its absence means no saved section.
    if (IniGetString(doc, section, "Pitch", kMissing, kValueBufferChars) == kMissing)
        return false;
    ApplyPresetSection(doc, section);
    return true;
}

bool LoadPresetFrom(const std::string& iniPath, const std::string& name)
{
    bool loaded = false;
    // loaded stays false if IniReadDocument never calls back.
    IniReadDocument(iniPath, [&](const IniDocument& doc) { loaded = LoadPresetFromDocument(doc, name); });
    return loaded;
}

bool DeletePresetIn(const std::string& iniPath, const std::string& name)
{
    bool listed = false;
    const bool written = IniUpdateFile(iniPath, [&](IniDocument& doc) {
        std::vector<std::string> names = ReadPresetList(doc);
        // std::erase removes every exact, case-sensitive match.
        listed = std::erase(names, name) > 0;
        // Section names ignore case, so "Mix" and "mix" share one section:
        // keep it while another listed preset still reads it.
        const std::string section = Lower(PresetSectionName(name));
        const bool shared = std::any_of(names.begin(), names.end(), [&](const std::string& other) {
            return Lower(PresetSectionName(other)) == section;
        });
        // Deleting "Mix" while "mix" stays listed keeps the shared section, since RemoveSection
        // matches ignoring case.
        if (!shared)
            RemoveSection(doc, PresetSectionName(name));
        // The list is rewritten only when the name was in it.
        if (listed)
            WritePresetList(doc, names);
    });
    return written && listed;
}

std::vector<std::string> ListPresets() { return ListPresetsIn(SettingsFilePath()); }
bool SavePreset(const std::string& name) { return SavePresetIn(SettingsFilePath(), name); }
bool LoadPreset(const std::string& name) { return LoadPresetFrom(SettingsFilePath(), name); }
bool DeletePreset(const std::string& name) { return DeletePresetIn(SettingsFilePath(), name); }

void LoadPresetCommand(int index)
{
    const std::string name = PresetNameAt(index);
    // Nothing is announced when the index is empty or the load fails.
    if (!name.empty() && LoadPreset(name))
        Announce("Loaded preset " + name, true);
}

void DeletePresetCommand(int index)
{
    const std::string name = PresetNameAt(index);
    if (!name.empty() && DeletePreset(name))
        Announce("Deleted preset " + name, true);
}
