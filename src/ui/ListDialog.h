#pragma once
// The shape several small dialogs share: a label over a list that fills the
// window, two buttons on the left under it and Close on the right.
class wxButton;
class wxDialog;
class wxListBox;
class wxWindow;

struct ListDialogParts {
    wxListBox* list = nullptr;
    wxButton* first = nullptr;
    wxButton* second = nullptr;
};

// Fills `dialog` (made resizable, 520 x 340, by the caller) with the parts,
// translates it, names the list after its label for screen readers and lets
// Escape close it.
ListDialogParts BuildListDialog(wxDialog& dialog, const char* label, const char* firstButton,
                                const char* secondButton);
