#pragma once
// The hotkey entry field: a read-only text entry that takes the next key
// combination pressed in it and shows it as text a screen reader can read.
// wx has no hotkey control of its own.
#include <cstdint>

#include <wx/textctrl.h>

class HotkeyField : public wxTextCtrl {
public:
    HotkeyField(wxWindow* parent, wxWindowID id);

    // hotkeymod flags without Win, which the field cannot hold; vk 0 empties it.
    void SetHotkey(uint32_t modifiers, uint32_t vk);
    uint32_t Modifiers() const { return modifiers_; }
    uint32_t VirtualKey() const { return vk_; }

private:
    void OnKeyDown(wxKeyEvent& event);

    uint32_t modifiers_ = 0;
    uint32_t vk_ = 0;
};
