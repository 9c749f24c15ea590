// The Options dialog's Global Hotkeys page with real wx controls and real
// key grabs on the display; needs a display (skipped without).
#include "hotkeys/GlobalKeys.h"
#include "hotkeys/HotkeyField.h"
#include "hotkeys/Hotkeys.h"
#include "hotkeys/HotkeysPage.h"
#include "hotkeys/KeyNames.h"
#include "i18n/TranslateWx.h"
#include "i18n/Translations.h"
#include "storage/IniDocument.h"
#include "storage/IniFile.h"
#include "storage/Settings.h"

#include "unit/ui/WxTestSupport.h"

#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <gdk/gdk.h>
#include <wx/wx.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// Short names for the hotkeymod flags that Combo, Held and the expected entries use.
constexpr uint32_t kCtrl = hotkeymod::Ctrl, kAlt = hotkeymod::Alt, kShift = hotkeymod::Shift;
// The virtual key of the play key; the tests expect it grabbed whatever the enable switch says.
constexpr uint32_t kPlayPauseKey = 0xB3;

// Set by CountGrabError while Held probes a grab; it is a global because an Xlib error handler
// gets no user data.
int g_grabErrors = 0;
int CountGrabError(Display*, XErrorEvent* error)
{
    // X answers BadAccess when a key and modifier combination is already grabbed by another
    // client, so each one counts as a refused grab; other errors are ignored.
    if (error->error_code == BadAccess)
        ++g_grabErrors;
    return 0;
}

// True when another X client is refused the combination: this program
// holds it.
bool Held(uint32_t modifiers, uint32_t vk)
{
    gdk_display_sync(gdk_display_get_default());  // our own grabs and releases first
    // A second connection is needed because the server refuses a grab only when a different client
    // holds the combination, so a probe through this program's own connection would prove nothing.
    Display* other = XOpenDisplay(nullptr);
    if (!other)
        return false;
    unsigned mask = 0;
    if (modifiers & kAlt)
        mask |= Mod1Mask;
    if (modifiers & kCtrl)
        mask |= ControlMask;
    if (modifiers & kShift)
        mask |= ShiftMask;
    // The keycode is 0 when the display has no key for the keysym, and the result is then false
    // whatever the grab reported.
    const KeyCode keycode = XKeysymToKeycode(other, KeysymForVirtualKey(vk));
    g_grabErrors = 0;
    XErrorHandler previous = XSetErrorHandler(CountGrabError);
    const Window root = DefaultRootWindow(other);
    XGrabKey(other, keycode, mask, root, False, GrabModeAsync, GrabModeAsync);
    // XSync waits for the server's answer, so any BadAccess has reached the handler before the
    // count is read.
    XSync(other, False);
    const bool refused = g_grabErrors > 0;
    // Releases the probe's own grab when it succeeded, so the probe does not hold the combination
    // against this program or against later probes.
    XUngrabKey(other, keycode, mask, root);
    XSync(other, False);
    XSetErrorHandler(previous);
    XCloseDisplay(other);
    return keycode != 0 && refused;
}

// Reads the key from the settings file on disk, "(none)" when it is absent, so a check proves the
// page saved the change and did not only alter g_hotkeys.
std::string Stored(const char* key)
{
    return IniGetString(IniLoadFile(SettingsFilePath()), "Hotkeys", key, "(none)", 64);
}

std::vector<std::string> Lines(wxListBox* list)
{
    std::vector<std::string> lines;
    for (unsigned i = 0; i < list->GetCount(); ++i)
        lines.push_back(Utf8(list->GetString(i)));
    return lines;
}

// One hotkey for Open to add before the page is built: its hotkeymod flags, its virtual key and
// its action index.
struct Combo {
    uint32_t modifiers;
    uint32_t vk;
    int32_t action;
};

// What the user does in the assignment dialog: pick the action, press the
// combination, press OK.
int Assign(wxDialog* dialog, int action, uint32_t keysym, int wxKey, int modifiers)
{
    // 602 is the action choice, picked by index, and 601 is the hotkey field, which gets the press
    // as an X keysym plus a wx key code with wx modifier flags.
    dynamic_cast<wxChoice*>(dialog->FindWindow(602))->SetSelection(action);
    PressKey(dialog->FindWindow(601), keysym, wxKey, modifiers);
    // The answer is wxID_CANCEL when ClickOk returns false.
    return ClickOk(dialog) ? wxID_OK : wxID_CANCEL;
}

class HotkeysPageTest : public WxTest {
protected:
    void SetUp() override
    {
        WxTest::SetUp();
        // Without a display WxTest skips the test and nothing else is set up; TearDown checks the
        // same flag.
        if (IsSkipped())
            return;
        BuildTranslationTables();
        SetLanguage("en");
        // The global list is kept aside and emptied, and the settings file removed, so each test
        // sees only its own entries and Stored reads only what its clicks wrote.
        saved = g_hotkeys;
        g_hotkeys = HotkeyList{};
        std::remove(SettingsFilePath().c_str());
    }
    void TearDown() override
    {
        if (IsSkipped())
            return;
        // Close comes before g_hotkeys gets its saved value back, so the grabs are dropped while
        // the test's entries are still in place.
        Close();
        g_hotkeys = saved;
        std::remove(SettingsFilePath().c_str());
        SetLanguage("en");
    }

    void Close()
    {
        // The grabs are dropped before the frame they were registered on is destroyed.
        UnregisterHotkeys();
        if (frame)
            frame->Destroy();
        // Reset to null so that a second Close, as TearDown runs after a test that already closed,
        // does not destroy the frame again.
        frame = nullptr;
    }

    // The main window owns the Options dialog, whose page gets the controls;
    // the hotkeys are registered as the main window does at start.
    void Open(bool enabled, const std::vector<Combo>& combos)
    {
        // Entries are added before the page and the grabs are built, so both start from them.
        g_hotkeys.hotkeysEnabled = enabled;
        for (const Combo& c : combos)
            AddHotkey(g_hotkeys, c.modifiers, c.vk, c.action);
        frame = new wxFrame(nullptr, wxID_ANY, "Corvane");
        // The Options dialog is the page's parent; the Add test expects it to be the parent of the
        // assignment dialog too.
        options = new wxDialog(frame, 500, "Options");
        page = new wxPanel(options);
        BuildGlobalHotkeysPage(page);
        RegisterHotkeys(frame);
        // 544 is the enable switch and 540 the list; each test finds the buttons by id itself.
        enable = dynamic_cast<wxCheckBox*>(page->FindWindow(544));
        list = dynamic_cast<wxListBox*>(page->FindWindow(540));
        ASSERT_NE(enable, nullptr);
        ASSERT_NE(list, nullptr);
    }

    HotkeyList saved;
    wxFrame* frame = nullptr;
    wxDialog* options = nullptr;
    wxPanel* page = nullptr;
    wxCheckBox* enable = nullptr;
    wxListBox* list = nullptr;
};

TEST_F(HotkeysPageTest, OpensWithTheSwitchAndOneLinePerHotkeyAllNamed)
{
    Open(false, {{kCtrl | kAlt, 'P', 36}, {kCtrl | kShift, 'A', 5}});
    EXPECT_FALSE(enable->GetValue());
    // Each line reads "combination - action name", in entry order.
    EXPECT_EQ(Lines(list), (std::vector<std::string>{"Ctrl+Alt+P - Toggle Shuffle", "Ctrl+Shift+A - Next Track"}));
    EXPECT_NE(page->GetSizer(), nullptr);

    struct Control {
        int id;
        const char* label;
        const char* name;
    };
    // Each button shows its '&' mnemonic in its label, but its accessible name drops it.
    const Control controls[] = {
        {544, "&Enable global hotkeys", "Enable global hotkeys"},
        {541, "&Add...", "Add..."},
        {542, "&Edit...", "Edit..."},
        {543, "&Remove", "Remove"},
    };
    for (const Control& c : controls) {
        wxWindow* control = page->FindWindow(c.id);
        ASSERT_NE(control, nullptr) << c.id;
        EXPECT_EQ(Utf8(control->GetLabel()), c.label);
        EXPECT_EQ(AccessibleNameOf(control), c.name);
    }
    // The list has no label; the focus lands on the view inside it.
    EXPECT_EQ(AccessibleNameOf(list), "Global Hotkeys");

    // The Options dialog translates its pages after building them; the names
    // must follow.
    AddTranslation(Language::French, "&Add...", "A&jouter...");
    // The translation is added after the page was built, so only TranslateDialog can bring
    // "Ajouter..." into the accessible name.
    SetLanguage("fr");
    TranslateDialog(options);
    EXPECT_EQ(AccessibleNameOf(page->FindWindow(541)), "Ajouter...");
}

TEST_F(HotkeysPageTest, AddAppendsTheEntryGrabsItWhenEnabledAndSaves)
{
    // The same add runs once with the switch on and once with it off; each pass closes the page
    // and empties the list at its end.
    for (const bool enabled : {true, false}) {
        SCOPED_TRACE(enabled ? "enabled" : "disabled");
        Open(enabled, {{kCtrl | kShift, 'A', 5}});
        // The new entry must take this id and move nextHotkeyId on by one.
        const int32_t nextId = g_hotkeys.nextHotkeyId;
        wxWindow* assignParent = nullptr;
        ModalAnswers answers([&](wxDialog* dialog) {
            assignParent = dialog->GetParent();
            EXPECT_EQ(Utf8(dialog->GetTitle()), "Add Global Hotkey");
            EXPECT_EQ(Utf8(dynamic_cast<HotkeyField*>(dialog->FindWindow(601))->GetValue()), "");
            // Action 36 with Ctrl+Alt+P, which the list then shows as "Toggle Shuffle".
            return Assign(dialog, 36, XK_p, 'P', wxMOD_CONTROL | wxMOD_ALT);
        });
        Click(page->FindWindow(541));

        EXPECT_EQ(assignParent, options);
        ASSERT_EQ(g_hotkeys.entries.size(), 2u);
        const HotkeyEntry& added = g_hotkeys.entries[1];
        EXPECT_EQ(added.id, nextId);
        EXPECT_EQ(g_hotkeys.nextHotkeyId, nextId + 1);
        EXPECT_EQ(added.modifiers, kCtrl | kAlt);
        EXPECT_EQ(added.vk, static_cast<uint32_t>('P'));
        EXPECT_EQ(added.action, 36);
        EXPECT_EQ(Lines(list), (std::vector<std::string>{"Ctrl+Shift+A - Next Track", "Ctrl+Alt+P - Toggle Shuffle"}));
        // The entries' grabs follow the switch, while the play key stays grabbed either way.
        EXPECT_EQ(Held(kCtrl | kAlt, 'P'), enabled);
        EXPECT_EQ(Held(kCtrl | kShift, 'A'), enabled);
        EXPECT_TRUE(Held(0, kPlayPauseKey));
        EXPECT_EQ(Stored("Enabled"), enabled ? "1" : "0");
        EXPECT_EQ(Stored("Count"), "2");
        // The key is zero-based, so Hotkey1 is the second entry, written as its modifier mask,
        // virtual key ('P' is 80) and action, in decimal.
        EXPECT_EQ(Stored("Hotkey1"), "3,80,36");

        // Cancelled: nothing changes.
        ModalAnswers cancel([](wxDialog*) { return static_cast<int>(wxID_CANCEL); });
        // The file is removed first, so "(none)" below proves that a cancelled add writes nothing.
        std::remove(SettingsFilePath().c_str());
        Click(page->FindWindow(541));
        EXPECT_EQ(cancel.dialogsAnswered, 1);
        EXPECT_EQ(g_hotkeys.entries.size(), 2u);
        EXPECT_EQ(list->GetCount(), 2u);
        EXPECT_EQ(Stored("Count"), "(none)");

        Close();
        // The next pass starts again from no entries, as SetUp left it.
        g_hotkeys = HotkeyList{};
    }
}

TEST_F(HotkeysPageTest, SwitchAndEditKeepTheGrabsInStepWithTheList)
{
    Open(true, {{kCtrl | kAlt, 'P', 36}, {kCtrl | kShift, 'A', 5}});
    ASSERT_TRUE(Held(kCtrl | kAlt, 'P'));
    ASSERT_TRUE(Held(kCtrl | kShift, 'A'));

    // Switching off must release every entry's grab at once and save Enabled as "0".
    ClickCheckBox(enable, false);
    EXPECT_FALSE(g_hotkeys.hotkeysEnabled);
    EXPECT_FALSE(Held(kCtrl | kAlt, 'P'));
    EXPECT_FALSE(Held(kCtrl | kShift, 'A'));
    EXPECT_TRUE(Held(0, kPlayPauseKey)) << "media keys work whatever the switch says";
    EXPECT_EQ(Stored("Enabled"), "0");

    // Editing while switched off changes the entry but does not make it active.
    const int32_t editedId = g_hotkeys.entries[1].id;
    list->SetSelection(1);
    ModalAnswers answers([](wxDialog* dialog) {
        EXPECT_EQ(Utf8(dialog->GetTitle()), "Edit Global Hotkey");
        EXPECT_EQ(Utf8(dynamic_cast<HotkeyField*>(dialog->FindWindow(601))->GetValue()), "Ctrl+Shift+A");
        EXPECT_EQ(dynamic_cast<wxChoice*>(dialog->FindWindow(602))->GetSelection(), 5);
        // Action 2 with Alt+F9, which the field stores as virtual key 0x78.
        return Assign(dialog, 2, XK_F9, WXK_F9, wxMOD_ALT);
    });
    Click(page->FindWindow(542));
    // The edit keeps the entry's id; only its combination and its action change.
    EXPECT_EQ(g_hotkeys.entries[1].id, editedId);
    EXPECT_EQ(g_hotkeys.entries[1].modifiers, kAlt);
    EXPECT_EQ(g_hotkeys.entries[1].vk, 0x78u);
    EXPECT_EQ(g_hotkeys.entries[1].action, 2);
    EXPECT_EQ(Lines(list), (std::vector<std::string>{"Ctrl+Alt+P - Toggle Shuffle", "Alt+F9 - Pause"}));
    // The edited line stays selected.
    EXPECT_EQ(list->GetSelection(), 1);
    // While switched off, neither the new combination nor the old one is grabbed.
    EXPECT_FALSE(Held(kAlt, 0x78));
    EXPECT_FALSE(Held(kCtrl | kShift, 'A'));
    // 0x78 is written as 120, and kAlt alone as 1.
    EXPECT_EQ(Stored("Hotkey1"), "1,120,2");

    // Switching back on grabs every entry, including the one edited while off.
    ClickCheckBox(enable, true);
    EXPECT_TRUE(Held(kCtrl | kAlt, 'P'));
    EXPECT_TRUE(Held(kAlt, 0x78));
    EXPECT_TRUE(Held(0, kPlayPauseKey));
    EXPECT_EQ(Stored("Enabled"), "1");

    // Switched on, an edit releases the old combination and grabs the new one.
    list->SetSelection(0);
    ModalAnswers again([](wxDialog* dialog) { return Assign(dialog, 36, XK_o, 'O', wxMOD_CONTROL | wxMOD_ALT); });
    Click(page->FindWindow(542));
    EXPECT_FALSE(Held(kCtrl | kAlt, 'P'));
    EXPECT_TRUE(Held(kCtrl | kAlt, 'O'));
    EXPECT_TRUE(Held(kAlt, 0x78));
    EXPECT_EQ(Lines(list), (std::vector<std::string>{"Ctrl+Alt+O - Toggle Shuffle", "Alt+F9 - Pause"}));
    EXPECT_EQ(Stored("Hotkey0"), "3,79,36");

    // Setting the switch to what it already is changes nothing.
    std::remove(SettingsFilePath().c_str());
    // With the file removed, setting the switch to its present value must not write Enabled again.
    ClickCheckBox(enable, true);
    EXPECT_EQ(Stored("Enabled"), "(none)");
}

TEST_F(HotkeysPageTest, RemoveReleasesTheEntryAndSelectsTheLineThatTakesItsPlace)
{
    Open(true, {{kCtrl | kAlt, 'P', 36}, {kCtrl | kShift, 'A', 5}, {kAlt, 0x78, 2}});

    // Removing the middle line selects the line that moved up into its place, still index 1.
    list->SetSelection(1);
    Click(page->FindWindow(543));
    EXPECT_EQ(Lines(list), (std::vector<std::string>{"Ctrl+Alt+P - Toggle Shuffle", "Alt+F9 - Pause"}));
    EXPECT_EQ(list->GetSelection(), 1);
    EXPECT_FALSE(Held(kCtrl | kShift, 'A'));
    EXPECT_TRUE(Held(kCtrl | kAlt, 'P'));
    EXPECT_TRUE(Held(kAlt, 0x78));
    EXPECT_EQ(Stored("Count"), "2");
    // The entries that are left get new numbers: the former Hotkey2, Alt+F9, is now Hotkey1.
    EXPECT_EQ(Stored("Hotkey1"), "1,120,2");

    Click(page->FindWindow(543));  // the last line: the one before it is selected
    EXPECT_EQ(Lines(list), (std::vector<std::string>{"Ctrl+Alt+P - Toggle Shuffle"}));
    EXPECT_EQ(list->GetSelection(), 0);
    EXPECT_FALSE(Held(kAlt, 0x78));

    // Removing the only entry leaves an empty list and saves Count as "0", while the play key
    // stays grabbed.
    Click(page->FindWindow(543));
    EXPECT_TRUE(Lines(list).empty());
    EXPECT_TRUE(g_hotkeys.entries.empty());
    EXPECT_FALSE(Held(kCtrl | kAlt, 'P'));
    EXPECT_TRUE(Held(0, kPlayPauseKey));
    EXPECT_EQ(Stored("Count"), "0");
}

TEST_F(HotkeysPageTest, EditAndRemoveWithoutASelectionDoNothing)
{
    Open(true, {{kCtrl | kAlt, 'P', 36}});
    // wxNOT_FOUND clears the selection; the default ModalAnswers only counts dialogs, and none may
    // open.
    list->SetSelection(wxNOT_FOUND);
    ModalAnswers answers;
    Click(page->FindWindow(542));
    Click(page->FindWindow(543));
    EXPECT_EQ(answers.dialogsAnswered, 0);
    EXPECT_EQ(g_hotkeys.entries.size(), 1u);
    EXPECT_EQ(list->GetCount(), 1u);
    EXPECT_TRUE(Held(kCtrl | kAlt, 'P'));
    // Nothing is saved either, since the file that SetUp removed is still absent.
    EXPECT_EQ(Stored("Count"), "(none)");
}

}  // namespace
