// Menus and dialogs translated in place; needs a display (skipped without).
#include "i18n/TranslateWx.h"
#include "i18n/Translations.h"

#include <gtest/gtest.h>
#include <cstdlib>
#include <memory>
#include <vector>
#include <wx/wx.h>

namespace {

// Every test skips in SetUp unless s_ready was set once for the suite, and each test that runs
// starts in French; TearDown puts English back.
class TranslateWxTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // The tables are built even when no display is found, so building them never depends on wx
        // being usable.
        BuildTranslationTables();
        // Either an X11 or a Wayland variable counts; with neither, wx is never initialized and
        // every test in the suite is skipped.
        const bool display = std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY");
        if (display)
            wxApp::SetInstance(new wxApp);  // a GUI app object, so GTK gets its display
        // s_ready is true only when a display was found and wxInitialize succeeded, so
        // TearDownTestSuite calls wxUninitialize only after a successful wxInitialize.
        s_ready = display && wxInitialize();
    }
    static void TearDownTestSuite()
    {
        if (s_ready)
            wxUninitialize();
    }
    void SetUp() override
    {
        if (!s_ready)
            GTEST_SKIP() << "no display for wx";
        SetLanguage("fr");
    }
    void TearDown() override { SetLanguage("en"); }
    static inline bool s_ready = false;
};

// The bar mixes real keys, a file name, a checked item, a disabled item in a submenu and
// accelerator suffixes, and translating it twice must give the same result as translating it once.
TEST_F(TranslateWxTest, MenuBarTurnsFrenchOnceAndStaysSo)
{
    wxMenuBar bar;
    auto* file = new wxMenu;
    file->Append(101, "&Open...\tCtrl+O");
    file->AppendSeparator();
    auto* recent = new wxMenu;
    recent->Append(6000, "(Empty)");
    recent->Enable(6000, false);
    file->AppendSubMenu(recent, "Recent &Files");
    // A file name is not a key, so its label must come through untouched.
    file->Append(990, "My Song.mp3");
    auto* playback = new wxMenu;
    playback->AppendCheckItem(215, "S&huffle\tH");
    playback->Check(215, true);
    playback->Append(201, "Play/Pause\tSpace");
    playback->Append(211, "Seek &Backward\tLeft");  // GTK shows no plain arrow key
    playback->Append(212, "Pa&use\tC");
    bar.Append(file, "&File");
    bar.Append(playback, "&Playback");

    TranslateMenu(&bar);
    // The second pass looks up French labels, which are not keys, so they come back as they are.
    TranslateMenu(&bar);  // a French menu translated again is unchanged

    // Only the text before the tab is looked up; "Ctrl+O" after it is kept.
    EXPECT_EQ(file->GetLabel(101), "&Ouvrir...\tCtrl+O");
    // The shortcut stays one the toolkit can read and show.
    EXPECT_EQ(playback->GetLabel(201), "Lecture/Pause\tSpace");
    // GetAccel hands back a new entry, which the unique_ptr frees; a non-null entry means the
    // toolkit parsed "Space".
    const std::unique_ptr<wxAcceleratorEntry> accel(playback->FindItem(201)->GetAccel());
    EXPECT_NE(accel, nullptr);
    EXPECT_EQ(playback->GetLabel(211), "&Reculer");
    EXPECT_EQ(playback->GetLabel(212), "&Pause\tC");
    EXPECT_EQ(file->GetLabel(990), "My Song.mp3");
    // Translation must keep each item's check state, enabled state and id.
    EXPECT_TRUE(playback->IsChecked(215));
    EXPECT_FALSE(recent->IsEnabled(6000));
    // FindItem on the File menu also searches its submenus, so this finds the Recent item through
    // its parent.
    EXPECT_EQ(file->FindItem(6000)->GetId(), 6000);
}

// "Playing" is a key whose French text is "Lecture", so the text control and list box show that
// only labels and the title are translated, not control contents.
TEST_F(TranslateWxTest, DialogLabelsAndTitleButNotItsData)
{
    auto* dialog = new wxDialog(nullptr, wxID_ANY, "Song History");
    auto* panel = new wxPanel(dialog);
    auto* label = new wxStaticText(panel, wxID_ANY, "Speech");
    auto* cancel = new wxButton(dialog, wxID_CANCEL, "BTN_CANCEL");
    auto* entry = new wxTextCtrl(panel, wxID_ANY, "Playing");  // a user's text, not a label
    const wxString items[] = {"Playing"};
    auto* list = new wxListBox(panel, wxID_ANY, wxDefaultPosition, wxDefaultSize, 1, items);

    TranslateDialog(dialog);

    EXPECT_EQ(dialog->GetTitle(), wxString::FromUTF8("Historique des morceaux"));
    EXPECT_EQ(label->GetLabel(), "Voix");
    EXPECT_EQ(cancel->GetLabel(), "Annuler");
    EXPECT_EQ(entry->GetValue(), "Playing");
    EXPECT_EQ(list->GetString(0), "Playing");
    // Destroy is used because the dialog is a top-level window; its child controls go with it.
    dialog->Destroy();
}

// A dialog fitted to its English labels must make room for longer French
// ones and keep its size when they are shorter.
TEST_F(TranslateWxTest, DialogMakesRoomForItsTranslatedLabels)
{
    // growsWider tells whether the French labels need more width than the English ones did.
    struct Case {
        std::vector<const char*> labels;
        bool growsWider;
    };
    const Case cases[] = {
        {{"Enter &time (mm:ss or hh:mm:ss):", "&Hotkey:"}, true},
        {{"Speech", "Playback"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.labels.front());
        auto* dialog = new wxDialog(nullptr, wxID_ANY, "Options");
        auto* sizer = new wxBoxSizer(wxVERTICAL);
        std::vector<wxStaticText*> labels;
        for (const char* text : c.labels) {
            auto* row = new wxBoxSizer(wxHORIZONTAL);
            labels.push_back(new wxStaticText(dialog, wxID_ANY, text));
            row->Add(labels.back(), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 6);
            row->Add(new wxTextCtrl(dialog, wxID_ANY, ""), 1);
            sizer->Add(row, 0, wxEXPAND | wxALL, 6);
        }
        // SetSizerAndFit sizes the dialog to the English labels, and that size is recorded as the
        // baseline.
        dialog->SetSizerAndFit(sizer);
        const wxSize english = dialog->GetSize();

        TranslateDialog(dialog);

        // The client width is the room that each label must end inside.
        const int room = dialog->GetClientSize().x;
        for (wxStaticText* label : labels) {
            SCOPED_TRACE(label->GetLabel().utf8_string());
            // Clearing the cached best size makes GetBestSize measure the French text rather than
            // the English one.
            label->InvalidateBestSize();
            EXPECT_GE(label->GetSize().x, label->GetBestSize().x);
            EXPECT_LE(label->GetPosition().x + label->GetSize().x, room);
        }
        if (c.growsWider)
            EXPECT_GT(dialog->GetSize().x, english.x);
        else
            EXPECT_EQ(dialog->GetSize(), english);
        // The minimum size must cover what the sizer now needs, so the user cannot shrink the
        // dialog until French labels are clipped.
        EXPECT_GE(dialog->GetMinSize().x, dialog->GetSizer()->ComputeFittingWindowSize(dialog).x);
        dialog->Destroy();
    }
}

}  // namespace
