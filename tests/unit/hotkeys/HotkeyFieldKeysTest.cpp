/*
 * Checks the pure key helpers behind the hotkey field against tables of cases, so no display is
 * needed. One test walks the virtual key codes and requires each grabbable one to read back as
 * itself, and another feeds the keysyms a press can report and expects the key they name. A third
 * decides from key and modifiers whether the field takes a press, moves focus, leaves it to the
 * dialog, clears itself or ignores it, and the last checks the text the field shows.
 */
#include "hotkeys/HotkeyFieldKeys.h"
#include "hotkeys/Hotkeys.h"
#include "hotkeys/KeyNames.h"

#include <X11/XF86keysym.h>
#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <vector>

namespace {

// A key caught in the field must be the key the grab later looks up.
TEST(HotkeyKeysyms, EveryGrabbableKeyReadsBackAsItself)
{
    int grabbable = 0;
    // Codes 1 to 0xFF are tried; a keysym of 0 means the code has nothing to grab and it is
    // skipped, while every other code must map back to itself.
    for (uint32_t vk = 1; vk < 0x100; ++vk) {
        const uint32_t keysym = KeysymForVirtualKey(vk);
        if (keysym == 0)
            continue;
        ++grabbable;
        EXPECT_EQ(VirtualKeyForKeysym(keysym), vk) << std::hex << vk;
    }
    // Without this floor, a mapping that returned 0 for nearly every code would pass with almost
    // nothing checked.
    EXPECT_GT(grabbable, 100);
}

TEST(HotkeyKeysyms, SymbolsOfAPressReadAsTheirKey)
{
    struct Case {
        const char* name;
        std::vector<uint32_t> keysyms;
        uint32_t vk;
    };
    // Order matters: with the same keypad symbols, KP_7 first reads 0x67 and KP_Home first reads
    // 0x24, while a '!' or '&' ahead of XK_1 does not stop the press reading as '1'. Modifiers
    // alone, symbols of no key, an empty list and a zero keysym all read 0.
    const Case cases[] = {
        {"upper-case letter with Shift", {XK_Q}, 'Q'},
        {"Shift+1 on a US layout", {XK_exclam, XK_1, XK_exclam}, '1'},
        {"1 on a French layout", {XK_ampersand, XK_ampersand, XK_1}, '1'},
        {"Shift+;", {XK_colon, XK_semicolon, XK_colon}, 0xBA},
        {"Shift+Tab", {XK_ISO_Left_Tab, XK_Tab, XK_ISO_Left_Tab}, 0x09},
        {"keypad 7, Num Lock on", {XK_KP_7, XK_KP_Home, XK_KP_7}, 0x67},
        {"keypad 7, Num Lock off", {XK_KP_Home, XK_KP_Home, XK_KP_7}, 0x24},
        {"keypad Enter", {XK_KP_Enter}, 0x0D},
        {"keypad Delete", {XK_KP_Delete, XK_KP_Decimal}, 0x2E},
        {"F13", {XK_F13}, 0x7C},
        {"play key", {XF86XK_AudioPlay}, 0xB3},
        {"a modifier alone", {XK_Control_L}, 0},
        {"Win key", {XK_Super_L}, 0},
        {"a symbol of no key", {XK_eacute}, 0},
        {"nothing", {}, 0},
        {"no symbol", {0}, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(VirtualKeyForKeysyms(c.keysyms), c.vk) << c.name;
}

TEST(HotkeyField, KeysKeepTheirDialogRolesOnlyWithoutModifiers)
{
    constexpr uint32_t ctrl = hotkeymod::Ctrl, alt = hotkeymod::Alt, shift = hotkeymod::Shift;
    struct Case {
        uint32_t vk;
        uint32_t modifiers;
        FieldKeyRole role;
    };
    // Any modifier makes the field take the key; only bare keys, or 0x09 with Shift alone, keep a
    // dialog role, and a zero key is ignored whatever the modifiers.
    const Case cases[] = {
        {'A', ctrl | shift, FieldKeyRole::Take},
        {'A', 0, FieldKeyRole::Take},  // OK refuses it later, with the reason
        {0x70, alt, FieldKeyRole::Take},
        {0x09, 0, FieldKeyRole::MoveFocus},
        {0x09, shift, FieldKeyRole::MoveFocus},
        {0x09, ctrl, FieldKeyRole::Take},
        {0x09, alt | shift, FieldKeyRole::Take},
        {0x0D, 0, FieldKeyRole::LeaveToDialog},
        {0x1B, 0, FieldKeyRole::LeaveToDialog},
        {0x0D, ctrl, FieldKeyRole::Take},
        {0x1B, shift, FieldKeyRole::Take},
        {0x08, 0, FieldKeyRole::Clear},
        {0x2E, 0, FieldKeyRole::Clear},
        {0x08, ctrl | alt, FieldKeyRole::Take},
        {0x2E, shift, FieldKeyRole::Take},
        {0x20, 0, FieldKeyRole::Take},
        {0, ctrl | alt | shift, FieldKeyRole::Ignore},
        {0, 0, FieldKeyRole::Ignore},
    };
    for (const Case& c : cases)
        EXPECT_EQ(HotkeyFieldRole(c.vk, c.modifiers), c.role) << std::hex << c.vk << " mods " << c.modifiers;
}

// Modifier names come before the key name, joined by '+'; with no key the text is empty even when
// modifiers are held.
TEST(HotkeyField, ShowsTheCombinationOrNothingWithoutAKey)
{
    EXPECT_EQ(HotkeyFieldText(hotkeymod::Ctrl | hotkeymod::Shift, 'A'), "Ctrl+Shift+A");
    EXPECT_EQ(HotkeyFieldText(hotkeymod::Alt, 0x22), "Alt+Page Down");
    EXPECT_EQ(HotkeyFieldText(0, 'A'), "A");
    EXPECT_EQ(HotkeyFieldText(hotkeymod::Ctrl, 0), "");
    EXPECT_EQ(HotkeyFieldText(0, 0), "");
}

}  // namespace
