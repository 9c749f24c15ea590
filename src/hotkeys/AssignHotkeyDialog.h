#pragma once
// The "Assign Global Hotkey" dialog (dialog 600): an action from the fixed
// table (drop-down 602) and a key combination (hotkey field 601).
class wxWindow;
struct HotkeyEntry;

// Shows the entry's action and, when it has one, its key combination. True
// when confirmed with OK; `entry` then holds the chosen action, key and
// modifiers (never Win), and its id is untouched. OK is refused with a
// message while the combination has no key or no modifier.
bool AssignHotkeyDialog(wxWindow* parent, HotkeyEntry& entry, bool editing);
