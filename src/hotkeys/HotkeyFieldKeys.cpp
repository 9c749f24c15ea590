/*
 * Decides what a key press in the hotkey field does from its virtual key and hotkeymod flags, and
 * what text the field shows.
 */
#include "hotkeys/HotkeyFieldKeys.h"

#include "hotkeys/Hotkeys.h"
#include "hotkeys/KeyNames.h"

namespace {

constexpr uint32_t kBackspace = 0x08;
constexpr uint32_t kTab = 0x09;
constexpr uint32_t kEnter = 0x0D;
constexpr uint32_t kEscape = 0x1B;
constexpr uint32_t kDelete = 0x2E;

}  // namespace

FieldKeyRole HotkeyFieldRole(uint32_t vk, uint32_t modifiers)
{
    // A press with no virtual key, such as a lone modifier, changes nothing.
    if (vk == 0)
        return FieldKeyRole::Ignore;
    // Shift+Enter is not plain, for example, so it becomes a combination instead of reaching the
    // dialog.
    const bool plain = (modifiers & (hotkeymod::Ctrl | hotkeymod::Alt | hotkeymod::Shift)) == 0;
    // Shift+Tab goes backwards; only Ctrl or Alt make Tab part of a hotkey.
    if (vk == kTab && (modifiers & (hotkeymod::Ctrl | hotkeymod::Alt)) == 0)
        return FieldKeyRole::MoveFocus;
    if (plain && (vk == kEnter || vk == kEscape))
        return FieldKeyRole::LeaveToDialog;
    if (plain && (vk == kBackspace || vk == kDelete))
        return FieldKeyRole::Clear;
    return FieldKeyRole::Take;
}

std::string HotkeyFieldText(uint32_t modifiers, uint32_t vk)
{
    // For vk 0 the field shows nothing rather than a code.
    return vk == 0 ? std::string() : HotkeyText(modifiers, vk);
}
