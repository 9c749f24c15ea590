/*
 * Builds the shared list-dialog layout: a caption, a list, two caller-named buttons and Close, all
 * created as children of the dialog and placed by nested box sizers. Translation runs only after
 * every control exists, so Close is translated too. The list's accessible name is then taken from
 * the translated caption.
 */
#include "ui/ListDialog.h"

#include "i18n/TranslateWx.h"
#include "ui/Accessibility.h"

#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/listbox.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

ListDialogParts BuildListDialog(wxDialog& dialog, const char* label, const char* firstButton,
                                const char* secondButton)
{
    dialog.SetMinSize(wxSize(300, 200));
    ListDialogParts parts;
    auto* caption = new wxStaticText(&dialog, wxID_ANY, label);
    parts.list = new wxListBox(&dialog, wxID_ANY);
    parts.first = new wxButton(&dialog, wxID_ANY, firstButton);
    parts.second = new wxButton(&dialog, wxID_ANY, secondButton);
    // The wxID_CANCEL id is what ties Close to SetEscapeId below, so Escape and Close end the
    // dialog the same way.
    auto* close = new wxButton(&dialog, wxID_CANCEL, "Close");

    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    buttons->Add(parts.first, 0, wxRIGHT, 6);
    buttons->Add(parts.second, 0);
    // The stretch spacer pushes Close to the right edge; the first two buttons stay on the left, 6
    // px apart.
    buttons->AddStretchSpacer();
    buttons->Add(close, 0);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(caption, 0, wxALL, 6);
    // Proportion 1 gives all extra height to the list when the dialog is resized.
    sizer->Add(parts.list, 1, wxEXPAND | wxLEFT | wxRIGHT, 6);
    sizer->Add(buttons, 0, wxEXPAND | wxALL, 6);
    dialog.SetSizer(sizer);
    TranslateDialog(&dialog);
    // GetLabelText returns the caption without mnemonic markers, and at this point it is already
    // translated.
    SetAccessibleName(parts.list, caption->GetLabelText());
    dialog.SetEscapeId(wxID_CANCEL);
    return parts;
}
