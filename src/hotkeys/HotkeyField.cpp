#include "hotkeys/HotkeyField.h"

#include "hotkeys/HotkeyFieldKeys.h"
#include "hotkeys/Hotkeys.h"
#include "hotkeys/KeyNames.h"

#include <gdk/gdk.h>

#include <vector>

namespace {

constexpr uint32_t kEnterable = hotkeymod::Ctrl | hotkeymod::Alt | hotkeymod::Shift;

// The press's own symbol, then every symbol of its physical key: Shift+1
// arrives as "exclam" and a French layout's 1 as "ampersand", yet both are
// the key 1 to the grab, which looks the key up by its symbol.
uint32_t PressedVirtualKey(const wxKeyEvent& event)
{
    std::vector<uint32_t> keysyms{event.GetRawKeyCode()};
    GdkDisplay* display = gdk_display_get_default();
    GdkKeymap* keymap = display ? gdk_keymap_get_for_display(display) : nullptr;
    GdkKeymapKey* keys = nullptr;
    guint* keyvals = nullptr;
    gint count = 0;
    if (keymap && event.GetRawKeyFlags() != 0 &&
        gdk_keymap_get_entries_for_keycode(keymap, event.GetRawKeyFlags(), &keys, &keyvals, &count)) {
        // The first layout's symbols, level by level, before the others.
        for (const bool firstGroup : {true, false}) {
            for (gint i = 0; i < count; ++i) {
                if ((keys[i].group == 0) == firstGroup)
                    keysyms.push_back(keyvals[i]);
            }
        }
        g_free(keys);
        g_free(keyvals);
    }
    return VirtualKeyForKeysyms(keysyms);
}

uint32_t PressedModifiers(const wxKeyEvent& event)
{
    uint32_t modifiers = 0;
    if (event.ControlDown())
        modifiers |= hotkeymod::Ctrl;
    if (event.AltDown())
        modifiers |= hotkeymod::Alt;
    if (event.ShiftDown())
        modifiers |= hotkeymod::Shift;
    return modifiers;
}

}  // namespace

HotkeyField::HotkeyField(wxWindow* parent, wxWindowID id)
    : wxTextCtrl(parent, id, wxEmptyString, wxDefaultPosition, wxDefaultSize, wxTE_READONLY)
{
    Bind(wxEVT_KEY_DOWN, &HotkeyField::OnKeyDown, this);
}

void HotkeyField::SetHotkey(uint32_t modifiers, uint32_t vk)
{
    modifiers_ = vk ? modifiers & kEnterable : 0;
    vk_ = vk;
    ChangeValue(wxString::FromUTF8(HotkeyFieldText(modifiers_, vk_)));
}

void HotkeyField::OnKeyDown(wxKeyEvent& event)
{
    const uint32_t modifiers = PressedModifiers(event);
    const uint32_t vk = PressedVirtualKey(event);
    switch (HotkeyFieldRole(vk, modifiers)) {
    case FieldKeyRole::Take:
        SetHotkey(modifiers, vk);
        break;
    case FieldKeyRole::Clear:
        SetHotkey(0, 0);
        break;
    case FieldKeyRole::MoveFocus:
        Navigate(event.ShiftDown() ? wxNavigationKeyEvent::IsBackward : wxNavigationKeyEvent::IsForward);
        break;
    case FieldKeyRole::LeaveToDialog:
        event.Skip();  // the text entry hands Enter to the default button
        break;
    case FieldKeyRole::Ignore:
        break;  // nothing of the entry's own editing keys gets through
    }
}
