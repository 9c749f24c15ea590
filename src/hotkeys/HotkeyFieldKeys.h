#pragma once
// How the hotkey entry field of the assignment dialog answers a key press.
// The field takes any key with its modifiers, yet Tab, Enter and Escape on
// their own keep their usual roles so the dialog stays usable from the
// keyboard.
#include <cstdint>
#include <string>

enum class FieldKeyRole {
    Take,           // the press becomes the field's combination
    Clear,          // Backspace or Delete alone empties the field
    MoveFocus,      // Tab or Shift+Tab leaves the field
    LeaveToDialog,  // Enter or Escape alone: the default or cancel button
    Ignore,         // no virtual key (a modifier pressed alone, say)
};

// `modifiers` are hotkeymod flags; the Win flag cannot be entered and is
// dropped by the caller before asking.
FieldKeyRole HotkeyFieldRole(uint32_t vk, uint32_t modifiers);

// What the field shows: the combination, or nothing while it has no key.
std::string HotkeyFieldText(uint32_t modifiers, uint32_t vk);
