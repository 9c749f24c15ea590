/*
 * Unit tests for the layout audit. They cover how mnemonic markers are stripped from control text
 * and when a control's width is too small for its text plus a per-kind padding. They also check
 * how findings become a translated report, with long texts cut by character rather than byte, and
 * how that report is saved with a byte order mark into the first folder that accepts it. The
 * report tests change the language, so their fixture sets English before and after each case.
 */
#include "i18n/Translations.h"
#include "platform/Paths.h"
#include "ui/LayoutAuditReport.h"

#include "unit/settings/SettingsTestSupport.h"

#include <gtest/gtest.h>

namespace {

// A single ampersand is dropped and the character after it kept, while a doubled one stands for
// one literal ampersand. So "&&&x" gives "&x": the pair yields one "&" and the third marks x. A
// lone ampersand at the end has nothing to mark and stays.
TEST(LayoutAuditRules, MnemonicMarkersGoAndDoubledAmpersandsStayOnce)
{
    struct Case {
        const char* text;
        const char* shown;
    };
    const Case cases[] = {
        {"&Enable global hotkeys", "Enable global hotkeys"},
        {"Remember p&osition if longer than:", "Remember position if longer than:"},
        {"Save && &quit", "Save & quit"},
        {"&&&x", "&x"},
        {"a&&&&b", "a&&b"},
        {"Trailing &", "Trailing &"},  // nothing after it to underline
        {"&", "&"},
        {"&\xC3\xA9t\xC3\xA9", "\xC3\xA9t\xC3\xA9"},  // "&été": the marker, not a byte of the letter
        {"No marker", "No marker"},
        {"", ""},
    };
    // Streaming the input names which case failed.
    for (const Case& c : cases)
        EXPECT_EQ(StripMnemonics(c.text), c.shown) << c.text;
}

// A width equal to the text width plus padding fits, and so does any wider one; one pixel less
// gives a finding. For a Label the padding is 2, so the needed width is 73 + 2 = 75. Widths 75 and
// 115 pass, while 74 is reported with neededWidth 75.
TEST(LayoutAuditRules, FindingOnlyWhenTheTextAndItsPaddingExceedTheWidth)
{
    struct Case {
        AuditedControl kind;
        const char* className;
        int padding;
    };
    const Case cases[] = {
        {AuditedControl::Label, "Static", 2},
        {AuditedControl::CheckBox, "Button", 18},
        {AuditedControl::RadioButton, "Button", 18},
        {AuditedControl::PushButton, "Button", 10},
        {AuditedControl::GroupBox, "Button", 10},
    };
    const int textWidth = 73;
    for (const Case& c : cases) {
        // The trace joins class name and padding, such as "Static2" or "Button18", so failures
        // from different kinds can be told apart.
        SCOPED_TRACE(c.className + std::to_string(c.padding));
        EXPECT_EQ(AuditPadding(c.kind), c.padding);
        EXPECT_FALSE(CheckControlFit(5, c.kind, "&Text", textWidth + c.padding, textWidth));
        EXPECT_FALSE(CheckControlFit(5, c.kind, "&Text", textWidth + c.padding + 40, textWidth));
        // The id 548 is only carried into the finding unchanged, which the next checks confirm.
        const auto finding = CheckControlFit(548, c.kind, "&Text", textWidth + c.padding - 1, textWidth);
        ASSERT_TRUE(finding);
        EXPECT_EQ(finding->id, 548);
        EXPECT_EQ(finding->className, c.className);
        EXPECT_EQ(finding->text, "&Text");  // reported as written, markers and all
        EXPECT_EQ(finding->width, textWidth + c.padding - 1);
        EXPECT_EQ(finding->neededWidth, textWidth + c.padding);
    }
}

// BuildTranslationTables fills the tables the translated heading is looked up in. Resetting to
// "en" in TearDown keeps a French case from leaking its language into later tests.
class LayoutReport : public ::testing::Test {
protected:
    void SetUp() override
    {
        BuildTranslationTables();
        SetLanguage("en");
    }
    void TearDown() override { SetLanguage("en"); }
};

// Each finding becomes one line with two spaces, the bracketed id, the class name, a separator,
// the quoted text, then the needed and actual widths. An empty list still yields the heading and
// the blank line.
TEST_F(LayoutReport, OneLinePerFindingAfterTheHeadingAndABlankLine)
{
    const std::vector<TruncatedControl> findings = {
        {548, "Button", "Register all supported &file types", 150, 214},
        {1013, "Static", "(Uses %s format)", 40, 97},
    };
    EXPECT_EQ(FormatLayoutReport(findings),
              "Truncated controls:\n\n"
              "  [548] Button \xE2\x80\x94 \"Register all supported &file types\" (needs 214 px, has 150 px)\n"
              "  [1013] Static \xE2\x80\x94 \"(Uses %s format)\" (needs 97 px, has 40 px)\n");
    EXPECT_EQ(FormatLayoutReport({}), "Truncated controls:\n\n");
}

// The limit counts UTF-8 characters, not bytes. Up to 60 characters pass unchanged; 61 or more
// keep the first 57 and add "...", so the shown text never exceeds 60 characters. For example, 61
// two-byte characters (122 bytes) become 57 characters (114 bytes) plus the dots.
TEST_F(LayoutReport, TextsOverSixtyCharactersAreCutToFiftySeven)
{
    const std::string sixty(60, 'x');
    struct Case {
        std::string text;
        std::string shown;
    };
    // "é" is two bytes but one character.
    std::string accented;
    for (int i = 0; i < 61; ++i)
        accented += "\xC3\xA9";
    std::string accentedCut;
    for (int i = 0; i < 57; ++i)
        accentedCut += "\xC3\xA9";
    const Case cases[] = {
        {sixty, sixty},
        {sixty + "y", std::string(57, 'x') + "..."},
        {std::string(200, 'z'), std::string(57, 'z') + "..."},
        {accented.substr(0, 120), accented.substr(0, 120)},  // 60 characters, 120 bytes
        {accented, accentedCut + "..."},
    };
    for (const Case& c : cases) {
        // Only the text changes between cases; id, class and widths stay fixed, so the expected
        // line differs only in the quoted part.
        const std::string report = FormatLayoutReport({{7, "Static", c.text, 10, 20}});
        EXPECT_EQ(report, "Truncated controls:\n\n  [7] Static \xE2\x80\x94 \"" + c.shown +
                              "\" (needs 20 px, has 10 px)\n")
            << c.text.size() << " bytes";
    }
}

// The French entries are added at run time and used once SetLanguage switches. The translated
// heading must open the report, and the saved-to line follows a blank line with the path on its
// own line. An empty path leaves the report alone, with no saved-to line.
TEST_F(LayoutReport, HeadingAndSavedLinesFollowTheLanguage)
{
    AddTranslation(Language::French, "Truncated controls:", "Contr\xC3\xB4les tronqu\xC3\xA9s :");
    AddTranslation(Language::French, "Report saved to:", "Rapport enregistr\xC3\xA9 dans :");
    SetLanguage("fr");
    const std::string report = FormatLayoutReport({{1, "Static", "Voix", 3, 30}});
    // rfind with start 0 can only match at position 0, so this is a prefix check.
    EXPECT_EQ(report.rfind("Contr\xC3\xB4les tronqu\xC3\xA9s :\n\n  [1] Static", 0), 0u) << report;
    EXPECT_EQ(LayoutAuditMessage(report, "/opt/corvane/layout_audit.txt"),
              report + "\nRapport enregistr\xC3\xA9 dans :\n/opt/corvane/layout_audit.txt");
    EXPECT_EQ(LayoutAuditMessage(report, ""), report);
}

class LayoutReportFile : public TempFolderTest {};

// Folders are tried in the order given. A missing folder and an empty entry are passed over, and
// the report lands as layout_audit.txt in the first folder that exists. The returned path says
// where it went, and an empty string means no folder took it, which includes an empty list.
TEST_F(LayoutReportFile, WrittenWithAByteOrderMarkIntoTheFirstFolderThatTakesIt)
{
    const std::string report = "Truncated controls:\n\n  [1] Static \xE2\x80\x94 \"x\" (needs 9 px, has 3 px)\n";
    const std::string missing = Path("no/such/folder");
    ASSERT_TRUE(MakeDirectories(Path("settings")));

    const std::string saved = SaveLayoutReport(report, {missing, "", Path("settings")});
    EXPECT_EQ(saved, Path("settings/layout_audit.txt"));
    // The file holds the byte order mark followed by the report exactly as passed.
    EXPECT_EQ(ReadBytes(saved), "\xEF\xBB\xBF" + report);

    // Written again, the file is replaced, not appended to.
    const std::string first = SaveLayoutReport("second", {Path("settings")});
    EXPECT_EQ(ReadBytes(first), "\xEF\xBB\xBFsecond");

    // With no usable folder, nothing is written and the result is empty.
    EXPECT_EQ(SaveLayoutReport(report, {missing}), "");
    EXPECT_EQ(SaveLayoutReport(report, {}), "");
}

}  // namespace
