// The audit over real wx controls; needs a display (skipped without).
#include "i18n/TranslateWx.h"
#include "i18n/Translations.h"
#include "platform/Paths.h"
#include "ui/LayoutAudit.h"

#include "unit/settings/SettingsTestSupport.h"
#include "unit/ui/WxTestSupport.h"

#include <wx/notebook.h>
#include <wx/wx.h>

#include <cstdio>

namespace {

// Width in pixels of `shown` in the control's own font. Callers pass the text as it appears on
// screen, with a mnemonic '&' removed and "&&" as a single '&', so these widths match what the
// audit is expected to report.
int TextWidth(wxWindow* control, const char* shown)
{
    return control->GetTextExtent(shown).x;
}

class LayoutAuditTest : public WxTest {
protected:
    // Removing any old report lets the file checks below reflect only this test.
    void SetUp() override
    {
        WxTest::SetUp();
        BuildTranslationTables();
        SetLanguage("en");
        std::remove(reportPath.c_str());
    }
    // Restoring English keeps a French test from affecting the tests after it.
    void TearDown() override
    {
        SetLanguage("en");
        std::remove(reportPath.c_str());
    }
    const std::string reportPath = ExecutableDir() + "/layout_audit.txt";
};

TEST_F(LayoutAuditTest, ReportsOnlyTextsWiderThanTheirControls)
{
    auto* dialog = new wxDialog(nullptr, 500, "Options");
    auto* page = new wxPanel(dialog);
    auto* inner = new wxPanel(page);
    // Placing this control inside a nested panel checks that the audit reaches controls below
    // direct children.
    auto* cut = new wxStaticText(inner, 1001, "Remember p&osition if longer than:", wxDefaultPosition, wxSize(30, -1));
    new wxStaticText(page, 1002, "&Output device:");  // at its natural size, which GTK makes text + 1
    auto* box = new wxCheckBox(page, 548, "Save && &quit");
    // This is one pixel short of the text + 18 that the checks below expect for a checkbox, so it
    // is reported with a width of needed - 1.
    box->SetSize(TextWidth(box, "Save & quit") + 17, -1);
    auto* exact = new wxCheckBox(page, 549, "Save && &quit");
    // This width exactly fits, so it is not reported.
    exact->SetSize(TextWidth(exact, "Save & quit") + 18, -1);
    auto* radio = new wxRadioButton(page, 560, "&Linear", wxDefaultPosition, wxSize(12, -1));
    auto* button = new wxButton(page, 831, "&Browse...", wxDefaultPosition, wxSize(20, -1));
    // At its natural size the button fits, so only the narrowed button 831 is reported.
    new wxButton(page, 832, "&Browse...");
    new wxStaticText(page, 1003, "", wxDefaultPosition, wxSize(1, -1));  // no text, nothing to cut
    // This text control's contents are wider than the control, but no finding is expected for it.
    new wxTextCtrl(page, 830, "A long folder name that does not fit at all", wxDefaultPosition, wxSize(20, -1));

    const std::vector<TruncatedControl> findings = AuditWindowLayout(dialog);

    // The four findings are expected in the order their controls were created, with the nested
    // 1001 first.
    ASSERT_EQ(findings.size(), 4u);
    EXPECT_EQ(findings[0].id, 1001);
    EXPECT_EQ(findings[0].className, "Static");
    EXPECT_EQ(findings[0].text, "Remember p&osition if longer than:");
    EXPECT_EQ(findings[0].width, 30);
    // The width is measured on the shown text, but the finding keeps the raw label with its '&'.
    EXPECT_EQ(findings[0].neededWidth, TextWidth(cut, "Remember position if longer than:") + 2);
    EXPECT_EQ(findings[1].id, 548);
    EXPECT_EQ(findings[1].className, "Button");
    EXPECT_EQ(findings[1].text, "Save && &quit");
    EXPECT_EQ(findings[1].neededWidth, TextWidth(box, "Save & quit") + 18);
    EXPECT_EQ(findings[1].width, findings[1].neededWidth - 1);
    EXPECT_EQ(findings[2].id, 560);
    EXPECT_EQ(findings[2].neededWidth, TextWidth(radio, "Linear") + 18);
    EXPECT_EQ(findings[3].id, 831);
    EXPECT_EQ(findings[3].className, "Button");
    EXPECT_EQ(findings[3].neededWidth, TextWidth(button, "Browse...") + 10);
    dialog->Destroy();
}

TEST_F(LayoutAuditTest, MeasuresWithTheControlsOwnFont)
{
    auto* dialog = new wxDialog(nullptr, wxID_ANY, "Options");
    // A label that keeps its width when its font changes, as a fixed layout has it.
    auto* label = new wxStaticText(dialog, 1090, "Google Speedy algorithm settings:", wxDefaultPosition,
                                   wxDefaultSize, wxST_NO_AUTORESIZE);
    const int normalWidth = TextWidth(label, "Google Speedy algorithm settings:");
    // Two pixels over the text width just fits in the original font, matching the + 2 expected for
    // static text.
    label->SetSize(normalWidth + 2, -1);  // just fits in the dialog's font
    wxFont big = label->GetFont();
    big.SetPointSize(big.GetPointSize() * 2);
    label->SetFont(big);

    const std::vector<TruncatedControl> findings = AuditWindowLayout(dialog);
    ASSERT_EQ(findings.size(), 1u);
    // Doubling the point size widens the text by well over half, so the measurement must use the
    // label's own font, not the dialog's.
    EXPECT_GT(findings[0].neededWidth, normalWidth * 3 / 2);
    dialog->Destroy();
}

TEST_F(LayoutAuditTest, ALabelThatFitsInEnglishButNotInFrenchIsReportedOnlyInFrench)
{
    AddTranslation(Language::French, "Lan&guage:", "Langue de l'&interface du lecteur :");
    for (const char* language : {"en", "fr"}) {
        SCOPED_TRACE(language);
        SetLanguage(language);
        auto* dialog = new wxDialog(nullptr, wxID_ANY, "Options");
        auto* label = new wxStaticText(dialog, 1311, "Lan&guage:", wxDefaultPosition, wxDefaultSize,
                                       wxST_NO_AUTORESIZE);
        // The label is sized to fit the English text, and wxST_NO_AUTORESIZE keeps that width
        // after TranslateDialog puts in the longer French text.
        label->SetSize(TextWidth(label, "Language:") + 2, -1);
        TranslateDialog(dialog);
        const std::vector<TruncatedControl> findings = AuditWindowLayout(dialog);
        if (std::string(language) == "en") {
            EXPECT_TRUE(findings.empty());
        } else {
            ASSERT_EQ(findings.size(), 1u);
            EXPECT_EQ(findings[0].text, "Langue de l'&interface du lecteur :");
        }
        dialog->Destroy();
    }
}

// An Options-like dialog: a notebook whose second page is hidden, laid out
// by sizers as the real one is, and never shown.
wxDialog* NotebookDialog(const char* hiddenLabel, int hiddenWidth)
{
    auto* dialog = new wxDialog(nullptr, 500, "Options");
    auto* book = new wxNotebook(dialog, 501);
    for (int pageIndex = 0; pageIndex < 2; ++pageIndex) {
        auto* page = new wxPanel(book);
        auto* sizer = new wxBoxSizer(wxVERTICAL);
        sizer->Add(new wxCheckBox(page, 503 + pageIndex, "&Allow volume above 100%"), 0, wxEXPAND | wxALL, 4);
        sizer->Add(new wxStaticText(page, 1010 + pageIndex, "Record audio output to file."), 0, wxEXPAND | wxALL, 4);
        // Without wxEXPAND this label keeps the width it was given, so a long text is cut off.
        if (pageIndex == 1)
            sizer->Add(new wxStaticText(page, 1063, hiddenLabel, wxDefaultPosition, wxSize(hiddenWidth, -1)), 0,
                       wxALL, 4);
        page->SetSizer(sizer);
        book->AddPage(page, pageIndex == 0 ? "Playback" : "Advanced");
    }
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(book, 1, wxEXPAND | wxALL, 7);
    sizer->Add(new wxButton(dialog, wxID_OK, "OK"), 0, wxALIGN_RIGHT | wxALL, 7);
    // SetSizerAndFit lays the dialog out without showing it, so the second page is never
    // displayed.
    dialog->SetSizerAndFit(sizer);
    return dialog;
}

TEST_F(LayoutAuditTest, RunReportsHiddenPagesShowsAWarningAndSavesTheReport)
{
    wxDialog* dialog = NotebookDialog("Lower values reduce latency but may cause audio glitches.", 40);
    // The label takes the dialog's font, so measuring with the dialog gives the same width; + 2 is
    // the static-text margin.
    const int needed = TextWidth(dialog, "Lower values reduce latency but may cause audio glitches.") + 2;
    // ModalAnswers collects the message boxes that RunLayoutAudit shows, which the checks on
    // answers.messages rely on.
    ModalAnswers answers;

    RunLayoutAudit(nullptr, dialog);

    // RunLayoutAudit disposes of the dialog it was given.
    EXPECT_TRUE(wxTheApp->IsScheduledForDestruction(dialog));
    ASSERT_EQ(answers.messages.size(), 1u);
    const ShownMessage& box = answers.messages[0];
    EXPECT_EQ(box.caption, "Layout audit");
    EXPECT_TRUE(box.style & wxICON_WARNING);
    const std::string report = "Truncated controls:\n\n  [1063] Static \xE2\x80\x94 \""
                               "Lower values reduce latency but may cause audio glitches.\" (needs " +
                               std::to_string(needed) + " px, has 40 px)\n";
    EXPECT_EQ(box.text, report + "\nReport saved to:\n" + reportPath);
    // The saved file holds the report after the prefix bytes shown here, without the "saved to"
    // line.
    EXPECT_EQ(ReadBytes(reportPath), "\xEF\xBB\xBF" + report);
}

TEST_F(LayoutAuditTest, RunWithNothingCutSaysSoAndWritesNoFile)
{
    ModalAnswers answers;
    RunLayoutAudit(nullptr, NotebookDialog("Fits", 200));
    ASSERT_EQ(answers.messages.size(), 1u);
    EXPECT_EQ(answers.messages[0].caption, "Layout audit");
    EXPECT_EQ(answers.messages[0].text, "No truncated controls found.");
    EXPECT_TRUE(answers.messages[0].style & wxICON_INFORMATION);
    // When nothing is cut off, no report file is written.
    EXPECT_FALSE(PathExists(reportPath));

    // A null dialog produces no message, so the count stays at one.
    RunLayoutAudit(nullptr, nullptr);  // the dialog could not be built
    EXPECT_EQ(answers.messages.size(), 1u);
}

}  // namespace
