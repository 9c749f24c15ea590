/*
 * Asks for a podcast feed URL and an optional login in a modal dialog, and returns them, or
 * nothing when the dialog is cancelled. The controls are built with English labels and the whole
 * dialog is translated afterwards. The OK handler checks the URL and copies the fields into a
 * local FeedAddress before it lets the dialog close.
 */
#include "podcasts/AddPodcastDialog.h"

#include "i18n/TranslateWx.h"
#include "i18n/Translations.h"
#include "ui/Accessibility.h"
#include "ui/MessageBox.h"

#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

namespace {

// Looks the English text up in the translations and converts the UTF-8 result for wx.
wxString Text(const char* english)
{
    return wxString::FromUTF8(Translate(english));
}

std::string Trimmed(const std::string& text)
{
    // Only spaces and tabs count as blanks: "  a b\t" gives "a b", and an all-blank text gives an
    // empty string.
    const std::size_t begin = text.find_first_not_of(" \t");
    if (begin == std::string::npos)
        return {};
    return text.substr(begin, text.find_last_not_of(" \t") - begin + 1);
}

}  // namespace

std::optional<FeedAddress> AskFeedAddress(wxWindow* parent)
{
    wxDialog dialog(parent, wxID_ANY, "Add Podcast");
    auto* urlLabel = new wxStaticText(&dialog, wxID_ANY, "Feed &URL:");
    auto* urlEdit = new wxTextCtrl(&dialog, wxID_ANY);
    urlEdit->SetMaxLength(512);
    auto* urlHint = new wxStaticText(&dialog, wxID_ANY, "(RSS feed URL, e.g., https://podcast.example.com/feed.xml)");
    auto* userLabel = new wxStaticText(&dialog, wxID_ANY, "&Username:");
    auto* userEdit = new wxTextCtrl(&dialog, wxID_ANY);
    userEdit->SetMaxLength(128);
    auto* passwordLabel = new wxStaticText(&dialog, wxID_ANY, "&Password:");
    // wxTE_PASSWORD hides what is typed.
    auto* passwordEdit = new wxTextCtrl(&dialog, wxID_ANY, "", wxDefaultPosition, wxDefaultSize, wxTE_PASSWORD);
    passwordEdit->SetMaxLength(128);
    auto* loginHint = new wxStaticText(&dialog, wxID_ANY, "(Leave blank if feed doesn't require authentication)");
    auto* ok = new wxButton(&dialog, wxID_OK, "OK");
    auto* cancel = new wxButton(&dialog, wxID_CANCEL, "Cancel");
    ok->SetDefault();

    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(urlLabel, 0, wxLEFT | wxRIGHT | wxTOP, 8);
    sizer->Add(urlEdit, 0, wxEXPAND | wxALL, 8);
    sizer->Add(urlHint, 0, wxLEFT | wxRIGHT | wxBOTTOM, 8);
    sizer->Add(userLabel, 0, wxLEFT | wxRIGHT, 8);
    sizer->Add(userEdit, 0, wxEXPAND | wxALL, 8);
    sizer->Add(passwordLabel, 0, wxLEFT | wxRIGHT, 8);
    sizer->Add(passwordEdit, 0, wxEXPAND | wxALL, 8);
    sizer->Add(loginHint, 0, wxLEFT | wxRIGHT | wxBOTTOM, 8);
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    buttons->Add(ok, 0, wxRIGHT, 6);
    buttons->Add(cancel);
    sizer->Add(buttons, 0, wxALIGN_RIGHT | wxALL, 8);
    dialog.SetSizer(sizer);
    sizer->SetMinSize(wxSize(460, -1));
    sizer->SetSizeHints(&dialog);

    // Translation runs before the accessible names are set, so the edits take the translated label
    // texts, which GetLabelText returns without the & mnemonics.
    TranslateDialog(&dialog);
    SetAccessibleName(urlEdit, urlLabel->GetLabelText());
    SetAccessibleName(userEdit, userLabel->GetLabelText());
    SetAccessibleName(passwordEdit, passwordLabel->GetLabelText());
    urlEdit->SetFocus();

    FeedAddress address;
    // The handler captures address and the controls by reference, which works because ShowModal
    // returns before they go out of scope.
    ok->Bind(wxEVT_BUTTON, [&](wxCommandEvent& event) {
        address.url = Trimmed(urlEdit->GetValue().utf8_string());
        // With an empty URL the warning shows and the handler returns without Skip, so the dialog
        // stays open for another try.
        if (address.url.empty()) {
            ShowMessageBox(Text("Please enter a feed URL."), Text("Add Podcast"), wxOK | wxICON_WARNING, &dialog);
            urlEdit->SetFocus();
            return;
        }
        // User and password are kept as typed, without trimming.
        address.user = userEdit->GetValue().utf8_string();
        address.password = passwordEdit->GetValue().utf8_string();
        // Skip passes the click on to the dialog's own OK handling, which closes the dialog with
        // wxID_OK.
        event.Skip();
    });
    if (dialog.ShowModal() != wxID_OK)
        return std::nullopt;
    return address;
}
