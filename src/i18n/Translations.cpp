/*
 * Keeps one key-to-text table per language, plus a map from a menu label's text before its tab to
 * the full key, all in one file-scope state. BuildTranslationTables fills both language tables
 * through AddTranslation and only then derives the shortcut map from the English keys. Translate
 * searches the current language, then the other one, and otherwise copies the key into a
 * per-thread buffer. SetLanguage only swaps an atomic selector and leaves the tables untouched.
 */
#include "i18n/Translations.h"

#include "platform/TextEncoding.h"

#include <atomic>
#include <cstring>
#include <unordered_map>

namespace {

using TranslationTable = std::unordered_map<std::string, std::string>;

struct TranslationState {
    TranslationTable english;
    TranslationTable french;
    TranslationTable shortcutKeys;  // label before the tab -> its key
    // Atomic so that SetLanguage on one thread and Translate on another need no lock.
    std::atomic<Language> current{Language::English};
};

TranslationState g_translations;

// Room for 511 units and the terminator, as the fixed buffer it stands for.
constexpr std::size_t kFallbackUnits = 512;

// Only French selects the French table; every other value gets English.
TranslationTable& TableFor(Language language)
{
    return language == Language::French ? g_translations.french : g_translations.english;
}

// Takes pointer and length so both Translate overloads share it; a std::string key is searched
// with its full length.
const char* LookUp(const char* key, std::size_t length)
{
    const std::string wanted(key, length);
    const Language current = g_translations.current.load(std::memory_order_relaxed);
    // Second choice: a key missing from French but present in English still yields the English
    // text.
    const Language other = current == Language::French ? Language::English : Language::French;
    for (Language language : {current, other}) {
        const TranslationTable& table = TableFor(language);
        auto found = table.find(wanted);
        if (found != table.end())
            return found->second.c_str();
    }
    // Per thread, so another thread's fallback never overwrites the text returned here; the next
    // fallback on this same thread does.
    thread_local std::string fallback;
    const auto units = Utf16Length(wanted);
    // No value means the key is not valid UTF-8; a key of 511 units is copied, one of 512 gives
    // "".
    if (!units || *units >= kFallbackUnits)
        return "";
    fallback = wanted;
    return fallback.c_str();
}

}  // namespace

void AddTranslation(Language language, const std::string& key, const std::string& text)
{
    TableFor(language)[key] = text;
}

void BuildTranslationTables()
{
    // English first, then French, row by row: a key met again takes the
    // texts of its last row.
    const auto addRow = [](const char* key, const char* english, const char* french) {
        // A null English column (AS_KEY) uses the key itself, and a null French column falls back
        // to that English text, so ("Open", AS_KEY, nullptr) gives "Open" in both tables.
        const char* englishText = english ? english : key;
        AddTranslation(Language::English, key, englishText);
        AddTranslation(Language::French, key, french ? french : englishText);
    };
    constexpr const char* AS_KEY = nullptr;
    [[maybe_unused]] constexpr const char* AS_ENGLISH = nullptr;
#define CORVANE_TRANSLATION(key, english, french) addRow(key, english, french);
#include "i18n/TranslationData.inc"
#undef CORVANE_TRANSLATION
    for (const auto& [key, text] : g_translations.english) {
        const std::size_t tab = key.find('\t');
        if (tab != std::string::npos)
            g_translations.shortcutKeys.emplace(key.substr(0, tab), key);
    }
}

const char* MenuKeyWithoutShortcut(const std::string& label)
{
    const auto found = g_translations.shortcutKeys.find(label);
    return found == g_translations.shortcutKeys.end() ? nullptr : found->second.c_str();
}

void SetLanguage(const std::string& code)
{
    // Only the exact text "fr" matches; "FR" or "fr-CA" select English.
    g_translations.current.store(code == "fr" ? Language::French : Language::English);
}

Language CurrentLanguage()
{
    return g_translations.current.load();
}

const char* Translate(const char* key)
{
    if (!key)
        return "";
    return LookUp(key, std::strlen(key));
}

const char* Translate(const std::string& key)
{
    return LookUp(key.data(), key.size());
}

std::string TranslateUtf8(const char* key)
{
    // Copies the text, so a later fallback on this thread cannot change the returned string.
    return Translate(key);
}

std::string TranslateUtf8(const std::string& key)
{
    return Translate(key);
}
