/*
 * Builds the Add/Edit station dialog and the commands that run it. RunStationDialog lays out the
 * two text fields, translates the window, and passes what was typed to an accept callback on OK.
 * Only when that callback agrees are name and url written back and the click passed on, so the
 * modal loop ends with wxID_OK. Adding checks and stores inside the callback, so a refused entry
 * keeps the dialog open; editing accepts anything, then trims and stores after the dialog closes.
 * Add Stream to Favorites first asks AddStreamRefusal about the current queue item and prefills
 * the URL with it.
 */
#include "radio/StationDialog.h"

#include "i18n/TranslateWx.h"
#include "i18n/Translations.h"
#include "playlist/Playlist.h"
#include "radio/RadioFavorites.h"
#include "speech/AnnouncementQueue.h"
#include "storage/Database.h"
#include "ui/Accessibility.h"
#include "ui/MessageBox.h"

#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

namespace {

// Window ids of the two edits, so the add check can find the field at fault and give it focus.
constexpr int kNameId = 1001;
constexpr int kUrlId = 1002;

wxString Text(const char* english)
{
    return wxString::FromUTF8(Translate(english));
}

// Strips only spaces and tabs, from both ends; other whitespace stays. For example, "  a b\t"
// becomes "a b", and an all-blank string becomes empty.
std::string Trimmed(const std::string& text)
{
    size_t begin = 0, end = text.size();
    while (begin < end && (text[begin] == ' ' || text[begin] == '\t'))
        ++begin;
    while (end > begin && (text[end - 1] == ' ' || text[end - 1] == '\t'))
        --end;
    return text.substr(begin, end - begin);
}

}  // namespace

bool RunStationDialog(wxWindow* parent, bool editing, std::string& name, std::string& url,
                      const std::function<bool(wxWindow*, const std::string&, const std::string&)>& accept)
{
    // The title and labels are given in English here and translated by TranslateDialog further
    // down.
    wxDialog dialog(parent, wxID_ANY, "Add Radio Station");
    auto* nameLabel = new wxStaticText(&dialog, wxID_ANY, "Station &name:");
    auto* nameEdit = new wxTextCtrl(&dialog, kNameId, wxString::FromUTF8(name));
    auto* urlLabel = new wxStaticText(&dialog, wxID_ANY, "Stream &URL:");
    auto* urlEdit = new wxTextCtrl(&dialog, kUrlId, wxString::FromUTF8(url));
    auto* hint = new wxStaticText(&dialog, wxID_ANY, "(e.g., http://stream.example.com:8000/radio.mp3)");
    auto* ok = new wxButton(&dialog, wxID_OK, "OK");
    auto* cancel = new wxButton(&dialog, wxID_CANCEL, "Cancel");
    ok->SetDefault();

    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(nameLabel, 0, wxLEFT | wxRIGHT | wxTOP, 8);
    sizer->Add(nameEdit, 0, wxEXPAND | wxALL, 8);
    sizer->Add(urlLabel, 0, wxLEFT | wxRIGHT, 8);
    sizer->Add(urlEdit, 0, wxEXPAND | wxALL, 8);
    sizer->Add(hint, 0, wxLEFT | wxRIGHT | wxBOTTOM, 8);
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    buttons->Add(ok, 0, wxRIGHT, 6);
    buttons->Add(cancel);
    sizer->Add(buttons, 0, wxALIGN_RIGHT | wxALL, 8);
    dialog.SetSizer(sizer);
    sizer->SetMinSize(wxSize(420, -1));
    sizer->SetSizeHints(&dialog);

    TranslateDialog(&dialog);
    // The edit title is set after TranslateDialog and goes through Text, so it arrives already
    // translated.
    if (editing)
        dialog.SetTitle(Text("Edit Station"));
    // Read after translation, so the accessible names are in the user's language; GetLabelText
    // drops the '&' mnemonic marker.
    SetAccessibleName(nameEdit, nameLabel->GetLabelText());
    SetAccessibleName(urlEdit, urlLabel->GetLabelText());
    nameEdit->SetFocus();
    nameEdit->SelectAll();

    // Returning without Skip swallows the click, which keeps the dialog open. Skip lets the
    // default OK handling end ShowModal with wxID_OK. Because name and url change only on
    // acceptance, a cancel leaves the caller's strings as they were passed in.
    ok->Bind(wxEVT_BUTTON, [&](wxCommandEvent& event) {
        const std::string typedName = nameEdit->GetValue().utf8_string();
        const std::string typedUrl = urlEdit->GetValue().utf8_string();
        if (!accept(&dialog, typedName, typedUrl))
            return;
        name = typedName;
        url = typedUrl;
        event.Skip();
    });
    return dialog.ShowModal() == wxID_OK;
}

bool AddStationThroughDialog(wxWindow* parent, const std::string& startUrl)
{
    std::string name, url = startUrl;
    const auto accept = [](wxWindow* dialog, const std::string& typedName, const std::string& typedUrl) {
        // Cut to 256 and 512 bytes before the emptiness checks and the store.
        const std::string n = typedName.substr(0, 256), u = typedUrl.substr(0, 512);
        // The name is checked before the URL, so with both fields empty the name warning shows and
        // the name field gets focus.
        const char* problem = n.empty() ? "Please enter a station name." : u.empty() ? "Please enter a stream URL." : nullptr;
        if (problem) {
            ShowMessageBox(Text(problem), Text("Add Station"), wxOK | wxICON_WARNING, dialog);
            if (wxWindow* field = dialog->FindWindow(n.empty() ? kNameId : kUrlId))
                field->SetFocus();
            return false;
        }
        // Storing inside the check means a database failure keeps the dialog open with the typed
        // text; a negative id counts as failure.
        if (AddRadioFavorite(n, u) < 0) {
            ShowMessageBox(Text("Failed to add station."), Text("Add Station"), wxOK | wxICON_ERROR, dialog);
            return false;
        }
        return true;
    };
    if (!RunStationDialog(parent, false, name, url, accept))
        return false;
    Announce(TranslateUtf8("Station added"), true);
    return true;
}

void AddCurrentStreamToFavorites(wxWindow* owner)
{
    // The index is checked against the queue size; -1 or an index past the end gives a null item,
    // which is handed on to AddStreamRefusal.
    const int cur = g_playlist.current;
    const std::string* item =
        cur >= 0 && cur < static_cast<int>(g_playlist.entries.size()) ? &g_playlist.entries[cur] : nullptr;
    const std::string refusal = AddStreamRefusal(item, ListRadioFavorites());
    if (!refusal.empty()) {
        Announce(refusal, true);
        return;
    }
    // An empty refusal means the dialog opens with the item as its URL. The result is not needed,
    // since AddStationThroughDialog announces a success itself.
    AddStationThroughDialog(owner, *item);
}

bool EditStationThroughDialog(wxWindow* parent, const RadioFavorite& favorite)
{
    std::string name = favorite.name, url = favorite.url;
    // Everything is accepted here and checked after the dialog closes. A blanked field therefore
    // closes the dialog and gives false, with nothing stored.
    const auto accept = [](wxWindow*, const std::string&, const std::string&) { return true; };
    if (!RunStationDialog(parent, true, name, url, accept))
        return false;
    // Cut first, then trimmed: a 600-byte name with leading spaces keeps its first 512 bytes
    // before those spaces are removed.
    name = Trimmed(name.substr(0, 512));
    url = Trimmed(url.substr(0, 4096));
    // Short-circuit: the database is only asked when both fields are still non-empty after
    // trimming.
    return !name.empty() && !url.empty() && UpdateRadioFavorite(favorite.id, name, url);
}
