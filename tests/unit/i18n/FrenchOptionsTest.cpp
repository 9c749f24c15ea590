// The real Options dialog built in French: every page reads French, no two
// controls of a page share a mnemonic, and nothing runs past the page.
#include "i18n/Translations.h"
#include "ui/OptionsDialog.h"

#include "unit/ui/WxTestSupport.h"

#include <wx/notebook.h>
#include <wx/wx.h>

#include <cctype>
#include <map>
#include <string>
#include <vector>

namespace {

// Only these kinds show their label as text on screen, so only theirs are checked for French
// wording, mnemonics and width.
bool IsLabelled(wxWindow* window)
{
    return wxDynamicCast(window, wxStaticText) || wxDynamicCast(window, wxCheckBox) ||
           wxDynamicCast(window, wxButton) || wxDynamicCast(window, wxRadioButton);
}

void Labelled(wxWindow* parent, std::vector<wxWindow*>& out)
{
    for (wxWindow* child : parent->GetChildren()) {
        // Top-level children are separate dialogs or frames, not part of the page.
        if (child->IsTopLevel())
            continue;
        if (IsLabelled(child) && !child->GetLabel().empty())
            out.push_back(child);
        // Every child is walked, labelled or not, so controls inside containers are found too.
        Labelled(child, out);
    }
}

// The lower-cased mnemonic letter of a wx label, 0 for none.
int Mnemonic(const std::string& label)
{
    // The loop stops one short of the end, so a trailing '&' has no letter and gives 0; "&&" is
    // skipped as a pair, so "Fish && chips" gives 0.
    for (size_t i = 0; i + 1 < label.size(); ++i) {
        if (label[i] == '&' && label[i + 1] == '&')
            ++i;
        else if (label[i] == '&')
            return std::tolower(static_cast<unsigned char>(label[i + 1]));
    }
    return 0;
}

class FrenchOptionsTest : public WxTest {
protected:
    void SetUp() override
    {
        WxTest::SetUp();
        BuildTranslationTables();
        SetLanguage("fr");
    }
    void TearDown() override { SetLanguage("en"); }
};

TEST_F(FrenchOptionsTest, EveryPageReadsFrenchWithItsOwnMnemonicsAndFits)
{
    wxDialog* dialog = CreateOptionsDialog(nullptr);
    // 501 is the notebook that holds the pages.
    auto* notebook = dynamic_cast<wxNotebook*>(dialog->FindWindow(501));
    ASSERT_NE(notebook, nullptr);
    EXPECT_EQ(Utf8(dialog->FindWindow(wxID_CANCEL)->GetLabel()), "Annuler");
    for (size_t p = 0; p < notebook->GetPageCount(); ++p) {
        wxWindow* page = notebook->GetPage(p);
        SCOPED_TRACE(Utf8(notebook->GetPageText(p)));
        std::vector<wxWindow*> controls;
        Labelled(page, controls);
        EXPECT_FALSE(controls.empty());
        std::map<int, std::string> letters;
        for (wxWindow* control : controls) {
            const std::string label = Utf8(control->GetLabel());
            SCOPED_TRACE(label);
            // An English label left behind would still find a French text.
            EXPECT_EQ(std::string(Translate(label)), label);
            if (const int letter = Mnemonic(label)) {
                // emplace fails when the letter is already taken, and at then points to the first
                // label that took it.
                const auto [at, fresh] = letters.emplace(letter, label);
                EXPECT_TRUE(fresh) << "shares its mnemonic with " << at->second;
            }
            const wxPoint corner = control->GetPosition();
            // Only the right edge is checked: a control's x plus its width must not pass the
            // page's client width.
            EXPECT_LE(corner.x + control->GetSize().x, page->GetClientSize().x);
        }
    }
    dialog->Destroy();
}

}  // namespace
