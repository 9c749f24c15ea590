// The assignment dialog with real wx controls; needs a display (skipped without).
#include "hotkeys/AssignHotkeyDialog.h"
#include "hotkeys/HotkeyActions.h"
#include "hotkeys/HotkeyField.h"
#include "hotkeys/Hotkeys.h"
#include "i18n/Translations.h"

#include "unit/ui/WxTestSupport.h"

#include <X11/keysym.h>
#include <wx/wx.h>

#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

// The texts the dialog shows when OK is refused: no key at all, or a key without Ctrl, Alt or
// Shift.
constexpr const char* kNoKey = "Please enter a hotkey.";
constexpr const char* kNoModifier = "Global hotkeys require at least one modifier key (Ctrl, Alt, or Shift).";

// One simulated press for PressKey: the X keysym, the matching wx key code and the wx modifier
// flags.
struct Press {
    uint32_t keysym;
    int wxKey;
    int modifiers;
};

// Id 601 is the hotkey field; the cast yields null if that window is of another type.
HotkeyField* FieldOf(wxDialog* dialog)
{
    return dynamic_cast<HotkeyField*>(dialog->FindWindow(601));
}

// Id 602 is the action list, with a null result likewise.
wxChoice* ActionsOf(wxDialog* dialog)
{
    return dynamic_cast<wxChoice*>(dialog->FindWindow(602));
}

class AssignHotkeyDialogTest : public WxTest {
protected:
    void SetUp() override
    {
        WxTest::SetUp();
        BuildTranslationTables();
        SetLanguage("en");
    }
    // One test switches to French, so English is restored for the next.
    void TearDown() override { SetLanguage("en"); }
};

TEST_F(AssignHotkeyDialogTest, OkNeedsAKeyAndAModifierAndTakesWhatWasPressed)
{
    struct Case {
        const char* name;
        std::vector<Press> presses;
        const char* shown;    // the field's text before OK
        const char* message;  // why OK was refused, or nullptr
        uint32_t modifiers;
        uint32_t vk;
    };
    // Modifier keys alone change nothing. Meta counts as no modifier and is dropped when pressed
    // with Ctrl. Only the last non-modifier press is kept. The expected vk values follow the shown
    // names: F5 is 0x74, Num 7 is 0x67, Tab is 0x09 and Backspace is 0x08.
    const Case cases[] = {
        {"nothing pressed", {}, "", kNoKey, 0, 0},
        {"only Ctrl pressed", {{XK_Control_L, WXK_CONTROL, wxMOD_CONTROL}}, "", kNoKey, 0, 0},
        {"A alone", {{XK_a, 'A', 0}}, "A", kNoModifier, 0, 0},
        {"Win is no modifier here", {{XK_a, 'A', wxMOD_META}}, "A", kNoModifier, 0, 0},
        {"Ctrl+Shift+A", {{XK_A, 'A', wxMOD_CONTROL | wxMOD_SHIFT}}, "Ctrl+Shift+A", nullptr,
         hotkeymod::Ctrl | hotkeymod::Shift, 'A'},
        {"Win held with Ctrl is dropped", {{XK_a, 'A', wxMOD_CONTROL | wxMOD_META}}, "Ctrl+A", nullptr,
         hotkeymod::Ctrl, 'A'},
        {"the last combination counts",
         {{XK_a, 'A', wxMOD_CONTROL}, {XK_F5, WXK_F5, wxMOD_ALT}, {XK_Alt_L, WXK_ALT, wxMOD_ALT}},
         "Alt+F5", nullptr, hotkeymod::Alt, 0x74},
        {"Shift+1 is the key 1", {{XK_exclam, '1', wxMOD_ALT | wxMOD_SHIFT}}, "Alt+Shift+1", nullptr,
         hotkeymod::Alt | hotkeymod::Shift, '1'},
        {"keypad with Num Lock", {{XK_KP_7, WXK_NUMPAD7, wxMOD_CONTROL}}, "Ctrl+Num 7", nullptr,
         hotkeymod::Ctrl, 0x67},
        {"Ctrl+Tab is a hotkey", {{XK_Tab, WXK_TAB, wxMOD_CONTROL}}, "Ctrl+Tab", nullptr, hotkeymod::Ctrl, 0x09},
        {"Backspace empties the field", {{XK_a, 'A', wxMOD_CONTROL}, {XK_BackSpace, WXK_BACK, 0}}, "", kNoKey, 0, 0},
        {"Ctrl+Backspace is a hotkey", {{XK_BackSpace, WXK_BACK, wxMOD_CONTROL}}, "Ctrl+Backspace", nullptr,
         hotkeymod::Ctrl, 0x08},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string shown;
        bool closedByOk = false;
        // Runs once the dialog is modal: it types the presses, records the field's text, then
        // tries OK. A refusal leaves the dialog open, and its message box is captured in
        // answers.messages.
        ModalAnswers answers([&](wxDialog* dialog) -> int {
            HotkeyField* field = FieldOf(dialog);
            for (const Press& press : c.presses)
                PressKey(field, press.keysym, press.wxKey, press.modifiers);
            shown = Utf8(field->GetValue());
            closedByOk = ClickOk(dialog);
            return closedByOk ? wxID_OK : wxID_CANCEL;
        });
        HotkeyEntry entry;
        // A non-zero id lets the test check that accepting keeps it.
        entry.id = 12;
        // false opens the dialog for a new entry, as the Add title in the opening test confirms.
        const bool accepted = AssignHotkeyDialog(nullptr, entry, false);

        EXPECT_EQ(shown, c.shown);
        // Accepted exactly when the case expects no refusal message.
        EXPECT_EQ(accepted, c.message == nullptr);
        EXPECT_EQ(closedByOk, c.message == nullptr);
        if (c.message) {
            ASSERT_EQ(answers.messages.size(), 1u);
            EXPECT_EQ(answers.messages[0].text, c.message);
            EXPECT_EQ(answers.messages[0].caption, "Error");
            // style is a bit mask, so only the warning flag is tested.
            EXPECT_TRUE(answers.messages[0].style & wxICON_WARNING);
        } else {
            EXPECT_TRUE(answers.messages.empty());
            EXPECT_EQ(entry.modifiers, c.modifiers);
            EXPECT_EQ(entry.vk, c.vk);
            // A new entry gets the first action.
            EXPECT_EQ(entry.action, 0);
            EXPECT_EQ(entry.id, 12);
        }
    }
}

TEST_F(AssignHotkeyDialogTest, TabEnterAndEscapeAloneAreNotTakenAsHotkeys)
{
    ModalAnswers answers([&](wxDialog* dialog) -> int {
        HotkeyField* field = FieldOf(dialog);
        PressKey(field, XK_a, 'A', wxMOD_CONTROL);
        // true means the field consumed the key; Tab and Shift+Tab are consumed but must not enter
        // the field.
        EXPECT_TRUE(PressKey(field, XK_Tab, WXK_TAB, 0));  // handled: focus moves on
        EXPECT_TRUE(PressKey(field, XK_ISO_Left_Tab, WXK_TAB, wxMOD_SHIFT));
        EXPECT_FALSE(PressKey(field, XK_Return, WXK_RETURN, 0));  // left for the default button
        EXPECT_FALSE(PressKey(field, XK_KP_Enter, WXK_NUMPAD_ENTER, 0));
        EXPECT_FALSE(PressKey(field, XK_Escape, WXK_ESCAPE, 0));
        EXPECT_TRUE(PressKey(field, XK_Control_L, WXK_CONTROL, wxMOD_CONTROL));  // swallowed, no change
        EXPECT_EQ(Utf8(field->GetValue()), "Ctrl+A");
        return wxID_CANCEL;
    });
    HotkeyEntry entry;
    EXPECT_FALSE(AssignHotkeyDialog(nullptr, entry, false));
    // The callback ran exactly once, so the dialog was shown a single time.
    EXPECT_EQ(answers.dialogsAnswered, 1);
}

TEST_F(AssignHotkeyDialogTest, OpensOnTheEntryAndNamesEveryControlForScreenReaders)
{
    struct Case {
        const char* language;
        bool editing;
        HotkeyEntry entry;
        const char* title;
        int selection;
        const char* shown;
        const char* hotkeyName;
    };
    // Entries read {id, modifiers, vk, action}, the order CancelLeavesTheEntryAlone checks. The
    // action becomes the list selection, so 36 selects item 36.
    const Case cases[] = {
        {"en", false, {0, 0, 0, 0}, "Add Global Hotkey", 0, "", "Hotkey:"},
        {"en", true, {9, hotkeymod::Ctrl | hotkeymod::Alt, 'P', 36}, "Edit Global Hotkey", 36, "Ctrl+Alt+P", "Hotkey:"},
        // A hand-written Win flag is not shown and not kept.
        {"en", true, {9, hotkeymod::Win | hotkeymod::Shift, 0x70, 38}, "Edit Global Hotkey", 38, "Shift+F1", "Hotkey:"},
        // Labels follow the language; the two captions stay English.
        {"fr", true, {9, hotkeymod::Ctrl, 'Q', 5}, "Edit Global Hotkey", 5, "Ctrl+Q", "Raccourci\u00A0:"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title + std::string(" ") + c.language);
        SetLanguage(c.language);
        ModalAnswers answers([&](wxDialog* dialog) -> int {
            // The dialog itself carries id 600, beside 601 and 602 for its controls.
            EXPECT_EQ(dialog->GetId(), 600);
            EXPECT_EQ(Utf8(dialog->GetTitle()), c.title);
            wxChoice* actions = ActionsOf(dialog);
            HotkeyField* field = FieldOf(dialog);
            EXPECT_NE(actions, nullptr);
            EXPECT_NE(field, nullptr);
            // Stops before the dereferences below when a control is missing; the EXPECTs above
            // already report it.
            if (!actions || !field)
                return wxID_CANCEL;
            EXPECT_EQ(static_cast<int>(actions->GetCount()), kHotkeyActionCount);
            // Bounded by both counts, so a shorter list is reported by the count check and never
            // indexed past its end.
            for (int i = 0; i < kHotkeyActionCount && i < static_cast<int>(actions->GetCount()); ++i)
                EXPECT_EQ(Utf8(actions->GetString(i)), HotkeyActionName(i));
            EXPECT_EQ(actions->GetSelection(), c.selection);
            EXPECT_EQ(Utf8(field->GetValue()), c.shown);
            EXPECT_TRUE(field->HasFlag(wxTE_READONLY));
            EXPECT_EQ(AccessibleNameOf(field), c.hotkeyName);
            // French labels put a no-break space before the colon.
            const bool french = std::string(c.language) == "fr";
            EXPECT_EQ(AccessibleNameOf(actions), french ? "Action\u00A0:" : "Action:");
            EXPECT_EQ(AccessibleNameOf(dialog->FindWindow(wxID_OK)), "OK");
            EXPECT_EQ(AccessibleNameOf(dialog->FindWindow(wxID_CANCEL)), french ? "Annuler" : "Cancel");
            return ClickOk(dialog) ? wxID_OK : wxID_CANCEL;
        });
        HotkeyEntry entry = c.entry;
        const bool accepted = AssignHotkeyDialog(nullptr, entry, c.editing);
        EXPECT_EQ(answers.dialogsAnswered, 1);
        // With vk 0, the OK click is refused with the no-key message, so the callback cancels.
        if (c.entry.vk == 0) {
            EXPECT_FALSE(accepted);  // a new entry has no key yet
            continue;
        }
        EXPECT_TRUE(accepted);
        EXPECT_EQ(entry.id, c.entry.id);
        EXPECT_EQ(entry.action, c.entry.action);
        EXPECT_EQ(entry.vk, c.entry.vk);
        // Only the Win bit is removed on the way back; every other bit returns as given.
        EXPECT_EQ(entry.modifiers, c.entry.modifiers & ~hotkeymod::Win);
    }
}

TEST_F(AssignHotkeyDialogTest, CancelLeavesTheEntryAlone)
{
    ModalAnswers answers([](wxDialog* dialog) -> int {
        // Both controls change before cancelling, so an unchanged entry shows that nothing is
        // written back on cancel.
        PressKey(FieldOf(dialog), XK_b, 'B', wxMOD_CONTROL);
        ActionsOf(dialog)->SetSelection(3);
        return wxID_CANCEL;
    });
    HotkeyEntry entry{4, hotkeymod::Alt, 'Z', 7};
    EXPECT_FALSE(AssignHotkeyDialog(nullptr, entry, true));
    EXPECT_EQ(entry.id, 4);
    EXPECT_EQ(entry.modifiers, hotkeymod::Alt);
    EXPECT_EQ(entry.vk, 'Z');
    EXPECT_EQ(entry.action, 7);
}

// Real key presses from the X server, as a user types them: GTK's own key
// handling, focus moves and the default button take part.
class AssignHotkeyKeyboardTest : public AssignHotkeyDialogTest {
protected:
    void SetUp() override
    {
        AssignHotkeyDialogTest::SetUp();
        // The base SetUp skips without a display; going on would run xdotool for nothing.
        if (IsSkipped())
            return;
        // command -v exits non-zero when the tool is missing.
        if (std::system("command -v xdotool >/dev/null 2>&1") != 0)
            GTEST_SKIP() << "xdotool is not installed";
    }

    // Shows the dialog for real and types `keys` into it once it is up.
    bool TypeInto(HotkeyEntry& entry, const std::string& keys)
    {
        // xdotool waits until a visible window titled exactly Add Global Hotkey exists, focuses
        // it, pauses 0.3 s and types the keys 80 ms apart. The title matches because TypeInto
        // always opens the dialog for a new entry.
        const std::string command =
            "xdotool search --sync --onlyvisible --name '^Add Global Hotkey$' windowfocus --sync "
            "sleep 0.3 key --delay 80 " + keys + " >/dev/null 2>&1";
        // Declared outside the callback so it can be joined after the modal loop returns; a
        // joinable std::thread destroyed without a join calls std::terminate.
        std::thread typist;
        wxDialog* shown = nullptr;
        ModalAnswers answers([&](wxDialog* dialog) -> int {
            shown = dialog;
            // Started only once the dialog exists, and run off the main thread, which stays in the
            // modal loop to receive the keys.
            typist = std::thread([command] { std::system(command.c_str()); });
            return wxID_NONE;  // show it
        });
        // Never hang the run when the keys go astray.
        wxTimer guard;
        // If the typed keys never close the dialog, the timer cancels it after 10 s, so the call
        // below returns false instead of blocking.
        guard.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
            if (shown && shown->IsModal())
                shown->EndModal(wxID_CANCEL);
        });
        guard.StartOnce(10000);
        const bool accepted = AssignHotkeyDialog(nullptr, entry, false);
        // Stopped so it cannot fire after this function returns and the captures of its handler
        // are gone.
        guard.Stop();
        if (typist.joinable())
            typist.join();
        return accepted;
    }
};

TEST_F(AssignHotkeyKeyboardTest, TabLeavesTheField)
{
    HotkeyEntry entry;
    // Down picks the second action; the field takes Ctrl+Shift+F5; Tab goes
    // on to OK, where Ctrl+Alt+X is nothing, and Enter presses it.
    ASSERT_TRUE(TypeInto(entry, "Down Tab ctrl+shift+F5 Tab ctrl+alt+x Return"));
    // Down moved the list from the first action to the second; 0x74 is the F5 code also expected
    // in the table test.
    EXPECT_EQ(entry.action, 1);
    EXPECT_EQ(entry.modifiers, hotkeymod::Ctrl | hotkeymod::Shift);
    EXPECT_EQ(entry.vk, 0x74u);
}

TEST_F(AssignHotkeyKeyboardTest, ShiftTabGoesBackAndEnterInTheFieldPressesOk)
{
    HotkeyEntry entry;
    // Shift+Tab from the field returns to the action list, where Down picks
    // the second action; had the field kept the focus, it would hold "Down".
    ASSERT_TRUE(TypeInto(entry, "Tab shift+Tab Down Tab ctrl+F7 Return"));
    EXPECT_EQ(entry.action, 1);
    EXPECT_EQ(entry.modifiers, hotkeymod::Ctrl);
    // 0x76 is F7, two above the 0x74 of F5.
    EXPECT_EQ(entry.vk, 0x76u);
}

TEST_F(AssignHotkeyKeyboardTest, ShiftedDigitIsTakenAsItsKey)
{
    HotkeyEntry entry;
    // Shift on a digit must not turn the stored key into its shifted symbol, and the action stays
    // the first.
    ASSERT_TRUE(TypeInto(entry, "Tab alt+shift+1 Return"));
    EXPECT_EQ(entry.action, 0);
    EXPECT_EQ(entry.modifiers, hotkeymod::Alt | hotkeymod::Shift);
    EXPECT_EQ(entry.vk, static_cast<uint32_t>('1'));
}

}  // namespace
