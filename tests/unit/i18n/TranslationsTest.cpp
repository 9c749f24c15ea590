/*
 * Checks text lookup by language through the std::string and const char* forms of Translate,
 * through TranslateUtf8, and through AddTranslation. SetLanguage is global, so the fixture builds
 * the tables once per suite and returns to English after each test. When a lookup finds no key,
 * the text itself comes back through a per-thread fallback copy, and the cases pin down its
 * capacity and its handling of invalid UTF-8. The last test expands every row of the translation
 * data through a macro and compares the printf conversions of each French text with those of its
 * English text.
 */
#include "i18n/Translations.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <thread>
#include <vector>

namespace {

class TranslationsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { BuildTranslationTables(); }
    void TearDown() override { SetLanguage("en"); }
};

TEST_F(TranslationsTest, LookupByLanguage)
{
    struct Case {
        const char* language;
        std::string key;
        std::string expected;
    };
    // 600 characters is more than the fallback copy can hold.
    const std::string longUnknown(600, 'x');
    // Each case runs through all three lookup forms. Only "fr" selects French, so "FR" and "" fall
    // back to English. A key's English text can differ from the key itself, as the strftime row
    // shows. Each U+1F3B5 is two UTF-16 units: 255 of them make 510 units and fit in 511, while
    // 256 make 512 and give empty text.
    const Case cases[] = {
        {"en", "&Open...\tCtrl+O", "&Open...\tCtrl+O"},
        {"fr", "&Open...\tCtrl+O", "&Ouvrir...\tCtrl+O"},
        {"fr", "Speech", "Voix"},
        {"fr", "Playing", "Lecture"},
        {"en", "(Uses strftime format: %Y=year, %m=month, %d=day, %H=hour, %M=min, %S=sec)",
         "(Available: {year}, {month}, {day}, {hour}, {minute}, {second})"},
        {"en", "BTN_CANCEL", "Cancel"},
        {"fr", "BTN_CANCEL", "Annuler"},
        {"fr", "Downloading: %.1f MB / %.1f MB (%d%%)", "Téléchargement\u00A0: %.1f Mo / %.1f Mo (%d\u00A0%%)"},
        {"en", "Shuffle on", "Shuffle on"},
        {"fr", "Song History", "Historique des morceaux"},
        {"de", "BTN_CANCEL", "Cancel"},      // unknown codes select English
        {"FR", "BTN_CANCEL", "Cancel"},
        {"", "BTN_CANCEL", "Cancel"},
        // Not keys: the text itself, in both languages.
        {"en", "My Song - 01.mp3", "My Song - 01.mp3"},
        {"fr", "My Song - 01.mp3", "My Song - 01.mp3"},
        {"fr", "Lecture", "Lecture"},  // a French text translated again stays
        // The fallback copy holds 511 UTF-16 units; what does not fit is empty.
        {"en", std::string(511, 'y'), std::string(511, 'y')},
        {"en", std::string(512, 'y'), ""},
        {"en", longUnknown, ""},
        {"en", [] { std::string s; for (int i = 0; i < 255; ++i) s += "\U0001F3B5"; return s; }(),
         [] { std::string s; for (int i = 0; i < 255; ++i) s += "\U0001F3B5"; return s; }()},
        {"en", [] { std::string s; for (int i = 0; i < 256; ++i) s += "\U0001F3B5"; return s; }(), ""},
        {"en", "broken \xC3", ""},
    };
    for (const Case& c : cases) {
        // The key is cut to 40 bytes so that the long cases keep the trace readable.
        SCOPED_TRACE(std::string(c.language) + " / " + c.key.substr(0, 40));
        SetLanguage(c.language);
        // The result is copied into a std::string before the next lookup runs.
        EXPECT_EQ(std::string(Translate(c.key)), c.expected);
        EXPECT_EQ(std::string(Translate(c.key.c_str())), c.expected);
        EXPECT_EQ(TranslateUtf8(c.key), c.expected);
    }
}

TEST_F(TranslationsTest, NullKeyGivesEmptyText)
{
    // A null key yields an empty string rather than a null pointer.
    EXPECT_STREQ(Translate(static_cast<const char*>(nullptr)), "");
    EXPECT_EQ(TranslateUtf8(static_cast<const char*>(nullptr)), "");
}

// A key added only to the French table is found while English is selected, and a key added to the
// same table twice keeps the second text.
TEST_F(TranslationsTest, LaterAdditionWinsAndTheOtherTableIsTheFallback)
{
    AddTranslation(Language::French, "test: only in French", "seulement en français");
    AddTranslation(Language::English, "test: added twice", "first");
    AddTranslation(Language::English, "test: added twice", "second");
    SetLanguage("en");
    EXPECT_STREQ(Translate("test: only in French"), "seulement en français");
    EXPECT_STREQ(Translate("test: added twice"), "second");
}

// Each thread looks up its own unknown key and yields before comparing, so a fallback copy shared
// between threads would show another thread's text and count a mismatch.
TEST_F(TranslationsTest, FallbackCopiesBelongToTheirThread)
{
    std::vector<std::thread> threads;
    std::vector<int> mismatches(4, 0);
    for (int t = 0; t < 4; ++t) {
        // Each thread writes only its own slot, and the slots are read only after every join.
        threads.emplace_back([t, &mismatches] {
            const std::string key = "unknown text of thread " + std::to_string(t);
            for (int i = 0; i < 2000; ++i) {
                const char* text = Translate(key);
                std::this_thread::yield();
                if (key != text)
                    ++mismatches[t];
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(mismatches, std::vector<int>(4, 0));
}

// Callers format the looked-up text with the English arguments, so every
// French text must carry the same conversions in the same order.
TEST(TranslationData, FrenchTextsKeepTheConversionsOfTheirEnglishText)
{
    const std::regex conversion(R"(%[-+ #0]*[0-9*]*(?:\.[0-9*]+)?(?:hh|h|ll|l|z)?[diouxXfFeEgGcsp%])");
    const auto conversions = [&](const std::string& text) {
        std::vector<std::string> found;
        for (std::sregex_iterator it(text.begin(), text.end(), conversion), end; it != end; ++it) {
            const std::string spec = it->str();
            found.push_back(spec);
        }
        return found;
    };
    int rows = 0;
    // A null English column means the key is the English text, and a null French column means the
    // French text is the English one.
    const auto check = [&](const char* key, const char* english, const char* french) {
        ++rows;
        const std::string englishText = english ? english : key;
        const std::string frenchText = french ? french : englishText;
        EXPECT_EQ(conversions(frenchText), conversions(englishText)) << key;
    };
    constexpr const char* AS_KEY = nullptr;
    [[maybe_unused]] constexpr const char* AS_ENGLISH = nullptr;
// Each row of the data file becomes one call to check.
#define CORVANE_TRANSLATION(key, english, french) check(key, english, french);
#include "i18n/TranslationData.inc"
#undef CORVANE_TRANSLATION
    // Requiring at least one row stops an include that expands to nothing from passing unnoticed.
    EXPECT_GT(rows, 0);
}

}  // namespace
