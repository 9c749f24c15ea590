/*
 * Lays out the Options pages one control at a time. StartPage makes a panel with a vertical sizer,
 * and each later call adds to that page until the next StartPage. Every editable control pushes a
 * closure holding a reference to its field, so Store() writes each value back in creation order,
 * across all pages; those fields must outlive the form. Controls with a label are kept in named_,
 * so NameControls can give each one its label's text as its accessible name once translation has
 * run.
 */
#include "ui/OptionsForm.h"

#include "ui/Accessibility.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

namespace {
// Pixels between a label and its control, and around each row, note, check box and button.
constexpr int kGap = 6;
}  // namespace

wxWindow* OptionsForm::StartPage(wxWindow* notebook)
{
    // The notebook owns the panel. page_, sizer_ and lastRow_ move to the new page, while stores_
    // and named_ keep adding up across pages.
    page_ = new wxPanel(notebook);
    sizer_ = new wxBoxSizer(wxVERTICAL);
    page_->SetSizer(sizer_);
    // Without this reset, a besideLast button placed before any labelled row would join the
    // previous page's last row.
    lastRow_ = nullptr;
    return page_;
}

// Stretch 1 lets an edit take the width left after its label; the row itself is added with
// wxEXPAND so that width is the page's.
wxSizer* OptionsForm::Row(wxStaticText* label, wxWindow* control, bool stretch)
{
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    row->Add(label, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, kGap);
    row->Add(control, stretch ? 1 : 0, wxALIGN_CENTER_VERTICAL);
    sizer_->Add(row, 0, wxEXPAND | wxALL, kGap);
    lastRow_ = row;
    // The static text is remembered, not its string, so NameControls reads the label after
    // translation.
    named_.push_back({control, label});
    return row;
}

wxStaticText* OptionsForm::Note(int id, const char* text)
{
    auto* note = new wxStaticText(page_, id, wxString::FromUTF8(text));
    sizer_->Add(note, 0, wxALL, kGap);
    return note;
}

wxCheckBox* OptionsForm::Check(int id, const char* label, bool& value)
{
    auto* box = new wxCheckBox(page_, id, wxString::FromUTF8(label));
    box->SetValue(value);
    // Check boxes have no bottom border, so a run of them stacks tighter than the labelled rows,
    // which have borders on every side.
    sizer_->Add(box, 0, wxLEFT | wxRIGHT | wxTOP, kGap);
    // The field is captured by reference; Store writes the box's state into it, not this call.
    stores_.push_back([box, &value] { value = box->GetValue(); });
    named_.push_back({box, box});
    return box;
}

wxChoice* OptionsForm::Choice(int labelId, const char* label, int id, const std::vector<std::string>& items,
                              int& item)
{
    auto* text = new wxStaticText(page_, labelId, wxString::FromUTF8(label));
    wxArrayString strings;
    for (const std::string& s : items)
        strings.Add(wxString::FromUTF8(s));
    auto* list = new wxChoice(page_, id, wxDefaultPosition, wxDefaultSize, strings);
    // A negative or too-large item leaves nothing selected; Store then writes back wxNOT_FOUND
    // (-1), e.g. item 5 with three items becomes -1.
    if (item >= 0 && item < static_cast<int>(strings.size()))
        list->SetSelection(item);
    Row(text, list, false);
    stores_.push_back([list, &item] { item = list->GetSelection(); });
    return list;
}

wxTextCtrl* OptionsForm::Edit(int labelId, const char* label, int id, std::string& value, long style)
{
    auto* text = new wxStaticText(page_, labelId, wxString::FromUTF8(label));
    auto* edit = new wxTextCtrl(page_, id, wxString::FromUTF8(value), wxDefaultPosition, wxDefaultSize, style);
    Row(text, edit, true);
    // A read-only edit gets no store, so Store never changes its field; only code outside the form
    // can change what it shows.
    if (!(style & wxTE_READONLY))
        stores_.push_back([edit, &value] { value = edit->GetValue().utf8_string(); });
    return edit;
}

wxButton* OptionsForm::Button(int id, const char* label, bool besideLast)
{
    auto* button = new wxButton(page_, id, wxString::FromUTF8(label));
    // With no labelled row on this page yet, a besideLast button falls back to a line of its own.
    if (besideLast && lastRow_)
        lastRow_->Add(button, 0, wxALIGN_CENTER_VERTICAL | wxLEFT, kGap);
    else
        sizer_->Add(button, 0, wxALL, kGap);
    named_.push_back({button, button});
    return button;
}

void OptionsForm::Store()
{
    // Runs only on OK in the dialog, so Cancel leaves every field as it was loaded.
    for (const auto& store : stores_)
        store();
}

void OptionsForm::NameControls()
{
    // GetLabelText drops the mnemonic marker, so "&Volume" becomes the name "Volume".
    for (const Named& n : named_)
        SetAccessibleName(n.control, n.label->GetLabelText());
}
