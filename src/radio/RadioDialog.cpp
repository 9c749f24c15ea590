/*
 * Shows a modal Internet Radio dialog with a favourites page kept in storage and a search page
 * over three station directories. Network work (country list, searches, click counts) runs on
 * g_workers threads; each result comes back to the UI thread through wxTheApp->CallAfter and
 * reaches the dialog only through a shared DialogToken held weakly, so an answer after the dialog
 * closed finds a null pointer and is dropped. list_ mirrors the favourites list box line for line,
 * and g_results mirrors the results list box, so a selected line index is also the vector index.
 */
#include "radio/RadioDialog.h"

#include "i18n/TranslateWx.h"
#include "i18n/Translations.h"
#include "platform/WorkerGroup.h"
#include "playback/PlaybackSession.h"
#include "playlist/Playlist.h"
#include "radio/RadioFavorites.h"
#include "radio/StationDialog.h"
#include "radio/StationDirectories.h"
#include "speech/AnnouncementQueue.h"
#include "storage/Database.h"
#include "storage/IniFile.h"
#include "ui/Accessibility.h"
#include "ui/Clipboard.h"
#include "ui/DialogKeys.h"

#include <wx/app.h>
#include <wx/button.h>
#include <wx/choice.h>
#include <wx/combobox.h>
#include <wx/dialog.h>
#include <wx/filedlg.h>
#include <wx/listbox.h>
#include <wx/menu.h>
#include <wx/notebook.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/utils.h>

#include <atomic>
#include <cstdio>
#include <functional>
#include <optional>
#include <memory>
#include <mutex>
#include <thread>

namespace {

// Serves both as the index of RadioBrowser in the source choice and as the value compared with a
// station's source in StreamUrlOf.
constexpr int kRadioBrowser = 0;
// Stream menu items use ids from this base upward, so item i has id kFirstChoiceId + i.
constexpr int kFirstChoiceId = wxID_HIGHEST + 100;

wxString Text(const char* english)
{
    return wxString::FromUTF8(Translate(english));
}

void Say(const char* english)
{
    Announce(TranslateUtf8(english), true);
}

void SayCount(const char* english, int count)
{
    char text[256];
    // The translated text is a printf format that expects one %d; anything past 255 bytes is cut
    // by snprintf.
    std::snprintf(text, sizeof text, Translate(english), count);
    Announce(text, true);
}

// Playing a station: it becomes the whole queue.
void PlayStation(const std::string& url)
{
    // The queue is replaced by this single address and index 0 is played.
    g_playlist.entries = {url};
    g_playlist.current = -1;
    PlayIndex(0, true);
}

// Workers outlive a closed dialog; they reach it only through this token.
struct DialogToken {
    // Both the destructor and every callback take this mutex before touching dialog.
    std::mutex mutex;
    class RadioDialog* dialog = nullptr;
};

WorkerGroup g_workers;

// Network work off the UI thread.
void StartWorker(std::function<void()> work)
{
    g_workers.Start(std::move(work));
}

// The search results live for the run; a reopened dialog starts with an
// empty list but they are still what the list would show.
std::vector<DirectoryStation> g_results;

// The dialog exists only for one ShowModal call in ShowRadioDialog, and its destructor detaches
// the token.
class RadioDialog : public wxDialog {
public:
    explicit RadioDialog(wxWindow* owner)
        : wxDialog(owner, wxID_ANY, "Internet Radio", wxDefaultPosition, wxDefaultSize,
                   wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
          token_(std::make_shared<DialogToken>())
    {
        // The token points at the dialog before any worker is started, so the first callback can
        // find it.
        token_->dialog = this;
        BuildControls();
        // Translation runs before NameControls, so accessible names are taken from the translated
        // labels.
        TranslateDialog(this);
        notebook_->SetPageText(0, Text("Favorites"));
        notebook_->SetPageText(1, Text("Search"));
        NameControls();
        // The box is filled with "(Any)" and any loaded names at once; StartCountryList refills it
        // if the names arrive later.
        FillCountries();
        StartCountryList();
        FillFavorites(0);
        BindDialogPageKeys(*this, notebook_);
        favorites_->SetFocus();
    }

    ~RadioDialog() override
    {
        // Clearing the pointer under the lock means a queued callback either finishes first or
        // sees null afterwards.
        std::lock_guard lock(token_->mutex);
        token_->dialog = nullptr;
    }

    void CountriesReady() { FillCountries(); }

    // Runs on the UI thread through CallAfter; the button and the searching_ flag are restored
    // before the outcome is checked, so a failed search can be repeated.
    void SearchDone(std::vector<DirectoryStation> found, bool ok)
    {
        searching_ = false;
        searchButton_->Enable();
        // The results are stored even on failure; the list box was cleared in Search, so the lines
        // and g_results still match.
        g_results = std::move(found);
        if (!ok) {
            Say("No stations found");
            return;
        }
        results_->Freeze();
        for (const DirectoryStation& s : g_results)
            results_->Append(wxString::FromUTF8(StationLine(s)));
        results_->Thaw();
        // A successful search that returns no stations says zero found and leaves nothing
        // selected.
        SayCount("Found %d stations", static_cast<int>(g_results.size()));
        if (!g_results.empty()) {
            results_->SetSelection(0);
            results_->SetFocus();
        }
    }

private:
    void BuildControls()
    {
        notebook_ = new wxNotebook(this, wxID_ANY);

        auto* favPage = new wxPanel(notebook_);
        favorites_ = new wxListBox(favPage, wxID_ANY, wxDefaultPosition, wxSize(420, 220));
        auto* add = new wxButton(favPage, wxID_ANY, "&Add...");
        auto* import = new wxButton(favPage, wxID_ANY, "&Import...");
        auto* exportButton = new wxButton(favPage, wxID_ANY, "&Export...");
        auto* favHint = new wxStaticText(favPage, wxID_ANY, "Enter = play, Delete = remove, Escape = close");
        auto* favSizer = new wxBoxSizer(wxVERTICAL);
        favSizer->Add(favorites_, 1, wxEXPAND | wxALL, 6);
        auto* favButtons = new wxBoxSizer(wxHORIZONTAL);
        favButtons->Add(add, 0, wxRIGHT, 6);
        favButtons->Add(import, 0, wxRIGHT, 6);
        favButtons->Add(exportButton);
        favSizer->Add(favButtons, 0, wxALIGN_RIGHT | wxLEFT | wxRIGHT, 6);
        favSizer->Add(favHint, 0, wxALL, 6);
        favPage->SetSizer(favSizer);

        auto* searchPage = new wxPanel(notebook_);
        sourceLabel_ = new wxStaticText(searchPage, wxID_ANY, "&Source:");
        source_ = new wxChoice(searchPage, wxID_ANY);
        for (const char* name : {"RadioBrowser", "TuneIn", "iHeartRadio"})
            source_->Append(name);
        source_->SetSelection(kRadioBrowser);
        term_ = new wxTextCtrl(searchPage, wxID_ANY, "", wxDefaultPosition, wxDefaultSize, wxTE_PROCESS_ENTER);
        searchButton_ = new wxButton(searchPage, wxID_ANY, "&Search");
        countryLabel_ = new wxStaticText(searchPage, wxID_ANY, "Co&untry:");
        country_ = new wxComboBox(searchPage, wxID_ANY);
        stationsLabel_ = new wxStaticText(searchPage, wxID_ANY, "S&tations:");
        results_ = new wxListBox(searchPage, wxID_ANY, wxDefaultPosition, wxSize(420, 180));
        auto* addFavorite = new wxButton(searchPage, wxID_ANY, "Add to &Favorites");
        auto* searchHint = new wxStaticText(searchPage, wxID_ANY, "Enter = play, Escape = close");
        auto* searchSizer = new wxBoxSizer(wxVERTICAL);
        auto* termRow = new wxBoxSizer(wxHORIZONTAL);
        termRow->Add(sourceLabel_, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 6);
        termRow->Add(source_, 0, wxRIGHT, 6);
        termRow->Add(term_, 1, wxRIGHT, 6);
        termRow->Add(searchButton_);
        searchSizer->Add(termRow, 0, wxEXPAND | wxALL, 6);
        countryRow_ = new wxBoxSizer(wxHORIZONTAL);
        countryRow_->Add(countryLabel_, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 6);
        countryRow_->Add(country_, 1);
        searchSizer->Add(countryRow_, 0, wxEXPAND | wxLEFT | wxRIGHT, 6);
        searchSizer->Add(stationsLabel_, 0, wxLEFT | wxRIGHT | wxTOP, 6);
        searchSizer->Add(results_, 1, wxEXPAND | wxALL, 6);
        searchSizer->Add(addFavorite, 0, wxALIGN_RIGHT | wxLEFT | wxRIGHT, 6);
        searchSizer->Add(searchHint, 0, wxALL, 6);
        searchPage->SetSizer(searchSizer);

        notebook_->AddPage(favPage, "Favorites");
        notebook_->AddPage(searchPage, "Search");
        auto* close = new wxButton(this, wxID_CANCEL, "Close");
        // Escape closes the dialog through the Close button's id.
        SetEscapeId(wxID_CANCEL);

        auto* sizer = new wxBoxSizer(wxVERTICAL);
        sizer->Add(notebook_, 1, wxEXPAND | wxALL, 7);
        sizer->Add(close, 0, wxALIGN_RIGHT | wxLEFT | wxRIGHT | wxBOTTOM, 7);
        SetSizerAndFit(sizer);
        SetMinSize(ConvertDialogToPixels(wxSize(300, 200)));

        add->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { AddFavorite(); });
        import->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { ImportFavorites(); });
        exportButton->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { ExportFavorites(); });
        searchButton_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Search(); });
        term_->Bind(wxEVT_TEXT_ENTER, [this](wxCommandEvent&) { Search(); });
        addFavorite->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { AddResultToFavorites(); });
        source_->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { UpdateCountryVisibility(); });
        favorites_->Bind(wxEVT_LISTBOX_DCLICK, [this](wxCommandEvent&) { PlayFavorite(); });
        results_->Bind(wxEVT_LISTBOX_DCLICK, [this](wxCommandEvent&) { PlayResult(); });
        favorites_->Bind(wxEVT_KEY_DOWN, &RadioDialog::OnFavoritesKey, this);
        results_->Bind(wxEVT_KEY_DOWN, &RadioDialog::OnResultsKey, this);
        // Called once here so the country row matches the initial RadioBrowser selection.
        UpdateCountryVisibility();
    }

    void NameControls()
    {
        SetAccessibleName(favorites_, notebook_->GetPageText(0));
        SetAccessibleName(source_, sourceLabel_->GetLabelText());
        // The search field has no label of its own, so it is named after the Search page.
        SetAccessibleName(term_, notebook_->GetPageText(1));
        SetAccessibleName(country_, countryLabel_->GetLabelText());
        SetAccessibleName(results_, stationsLabel_->GetLabelText());
    }

    // The country box and its label belong to RadioBrowser searches only.
    void UpdateCountryVisibility()
    {
        const bool show = source_->GetSelection() == kRadioBrowser;
        // Hides or shows both the label and the combo box of the row, then lays out the page again
        // so the rest of the page closes or opens the gap.
        countryRow_->ShowItems(show);
        countryLabel_->GetParent()->Layout();
    }

    // ---- favourites ----

    void FillFavorites(int select)
    {
        // Favourites are read again from storage each time, so any change must be saved before
        // calling this.
        list_ = ListRadioFavorites();
        favorites_->Freeze();
        favorites_->Clear();
        for (const RadioFavorite& f : list_)
            favorites_->Append(wxString::FromUTF8(f.name));
        favorites_->Thaw();
        if (list_.empty())
            return;
        if (select >= static_cast<int>(list_.size()))
            select = static_cast<int>(list_.size()) - 1;
        if (select >= 0)
            favorites_->SetSelection(select);
    }

    int SelectedFavorite() const
    {
        const int line = favorites_->GetSelection();
        // -1 when nothing is selected or when the list box and list_ disagree in length.
        return line >= 0 && line < static_cast<int>(list_.size()) ? line : -1;
    }

    void PlayFavorite()
    {
        if (const int i = SelectedFavorite(); i >= 0)
            PlayStation(list_[i].url);
    }

    void OnFavoritesKey(wxKeyEvent& event)
    {
        const int key = event.GetKeyCode();
        const int i = SelectedFavorite();
        // Only Ctrl on its own counts; Ctrl with Shift or Alt falls through to Skip.
        const bool ctrl = event.GetModifiers() == wxMOD_CONTROL;
        if (key == WXK_RETURN || key == WXK_NUMPAD_ENTER) {
            PlayFavorite();
        } else if (key == WXK_F2 && i >= 0) {
            if (EditStationThroughDialog(this, list_[i])) {
                Say("Station updated");
                FillFavorites(i);
            }
        } else if (key == WXK_DELETE && i >= 0) {
            if (DeleteRadioFavorite(list_[i].id)) {
                Say("Station removed");
                FillFavorites(i);
            }
        } else if (ctrl && (key == WXK_UP || key == WXK_DOWN)) {
            MoveSelected(key == WXK_UP);
        } else if (ctrl && key == 'C' && i >= 0) {
            CopyText(list_[i].url);
        } else {
            // Keys not handled here go on to the list box, so arrow navigation keeps working.
            event.Skip();
        }
    }

    void MoveSelected(bool up)
    {
        const int i = SelectedFavorite();
        int moved = -1;
        std::string said;
        if (i < 0 || !MoveFavorite(list_, i, up, moved, said))
            return;
        // The new order is saved before FillFavorites reloads from storage; without it the swap
        // would be lost.
        SaveRadioFavoriteOrder(list_);
        FillFavorites(moved);
        Announce(said, true);
    }

    void CopyText(const std::string& url)
    {
        if (CopyTextToClipboard(url))
            Say("URL copied");
    }

    void AddFavorite()
    {
        // The current queue entry is offered as the starting address only when it is a stream;
        // otherwise the station dialog starts empty.
        const int cur = g_playlist.current;
        std::string url;
        if (cur >= 0 && cur < static_cast<int>(g_playlist.entries.size()) && IsStreamUrl(g_playlist.entries[cur]))
            url = g_playlist.entries[cur];
        if (AddStationThroughDialog(this, url))
            FillFavorites(favorites_->GetSelection());
    }

    void ImportFavorites()
    {
        wxFileDialog dialog(this, wxStripMenuCodes(Text("&Import...")), "", "",
                            "Playlist Files|*.m3u;*.m3u8;*.pls|M3U Playlists|*.m3u;*.m3u8|PLS Playlists|*.pls|"
                            "All Files (*.*)|*",
                            wxFD_OPEN | wxFD_FILE_MUST_EXIST);
        if (dialog.ShowModal() != wxID_OK)
            return;
        int added = 0;
        for (const auto& [name, url] : ReadStationsForImport(dialog.GetPath().utf8_string())) {
            // Only rows that storage accepted are counted, so a file whose rows are all refused
            // counts as finding nothing.
            if (AddRadioFavorite(name, url) >= 0)
                ++added;
        }
        if (added == 0) {
            Say("No stations found to import");
            return;
        }
        FillFavorites(favorites_->GetSelection());
        SayCount("Imported %d stations", added);
    }

    void ExportFavorites()
    {
        if (list_.empty()) {
            Say("No favorites to export");
            return;
        }
        wxFileDialog dialog(this, wxStripMenuCodes(Text("&Export...")), "", "radio_favorites.m3u",
                            "M3U Playlist (*.m3u)|*.m3u|All Files (*.*)|*", wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
        if (dialog.ShowModal() != wxID_OK)
            return;
        std::string path = dialog.GetPath().utf8_string();
        // An extension is added only when the file name part has no dot: "/home/x/stations"
        // becomes "/home/x/stations.m3u", while "/home/x/my.list" is kept.
        if (path.find('.', path.rfind('/') + 1) == std::string::npos)
            path += ".m3u";
        if (!WriteFileAtomically(path, FavoritesExportText(list_))) {
            Say("Failed to write file");
            return;
        }
        SayCount("Exported %d stations", static_cast<int>(list_.size()));
    }

    // ---- search ----

    void FillCountries()
    {
        // Text already typed survives the refill, capped at 256 characters; with none typed,
        // "(Any)" is selected.
        const wxString typed = country_->GetValue().Left(256);
        country_->Clear();
        country_->Append("(Any)");
        if (g_countries.loaded) {
            for (const std::string& name : g_countries.names)
                country_->Append(wxString::FromUTF8(name));
        }
        if (typed.empty())
            country_->SetSelection(0);
        else
            country_->SetValue(typed);
    }

    void StartCountryList()
    {
        // exchange(true) lets only one dialog start the load, even if several are opened before
        // the names arrive.
        if (g_countries.loaded || g_countries.loading.exchange(true))
            return;
        std::weak_ptr<DialogToken> token = token_;
        // The chain runs worker → LoadCountries → CallAfter to the UI thread → token check →
        // CountriesReady.
        StartWorker([token] {
            LoadCountries([token] {
                wxTheApp->CallAfter([token] {
                    if (auto t = token.lock()) {
                        std::lock_guard lock(t->mutex);
                        if (t->dialog)
                            t->dialog->CountriesReady();
                    }
                });
            });
        });
    }

    void Search()
    {
        // Blocks a second search while one is running; SearchDone clears the flag.
        if (searching_)
            return;
        UpdateCountryVisibility();
        const std::string term = term_->GetValue().Left(256).utf8_string();
        const int source = source_->GetSelection();
        std::string country;
        if (source == kRadioBrowser) {
            country = country_->GetValue().Left(256).utf8_string();
            // "(Any)" means no country filter, and only RadioBrowser searches read the country at
            // all.
            if (country == "(Any)")
                country.clear();
        }
        if (term.empty() && country.empty()) {
            Say("Enter a search term");
            return;
        }
        results_->Clear();
        g_results.clear();
        Say("Searching");
        searching_ = true;
        searchButton_->Disable();
        std::weak_ptr<DialogToken> token = token_;
        // The worker gets its own copies of term, country and source, never the controls.
        StartWorker([token, term, country, source] {
            std::vector<DirectoryStation> found;
            bool ok = false;
            switch (source) {
            case kRadioBrowser: ok = SearchRadioBrowser(term, country, found); break;
            // Index 1 is TuneIn; any other index goes to iHeartRadio, matching the order of the
            // source choice.
            case 1: ok = SearchTuneIn(term, found); break;
            default: ok = SearchIHeart(term, found); break;
            }
            // The lambda is mutable so that found can be moved again into SearchDone.
            wxTheApp->CallAfter([token, found = std::move(found), ok]() mutable {
                if (auto t = token.lock()) {
                    std::lock_guard lock(t->mutex);
                    if (t->dialog)
                        t->dialog->SearchDone(std::move(found), ok);
                }
            });
        });
    }

    const DirectoryStation* SelectedResult() const
    {
        const int line = results_->GetSelection();
        // The pointer goes into g_results and stays valid only until the next search replaces the
        // vector.
        return line >= 0 && line < static_cast<int>(g_results.size()) ? &g_results[line] : nullptr;
    }

    // One playable address for a station: resolved for RadioBrowser, picked
    // from a menu when a station offers several streams. Empty when there is
    // none; nothing at all when the user dismissed the menu.
    std::optional<std::string> StreamUrlOf(const DirectoryStation& station)
    {
        // The busy cursor lasts while the lookups below run on the UI thread.
        wxBusyCursor busy;
        if (station.source == kRadioBrowser)
            return ResolveStationUrl(station);
        const std::vector<StreamChoice> choices = ListStationStreams(station);
        if (choices.size() < 2)
            return choices.empty() ? std::string() : choices[0].url;
        wxMenu menu;
        for (size_t i = 0; i < choices.size(); ++i)
            menu.Append(kFirstChoiceId + static_cast<int>(i), wxString::FromUTF8(choices[i].label));
        // A dismissed menu gives wxID_NONE, which yields a negative index and so no answer.
        const int index = GetPopupMenuSelectionFromUser(menu) - kFirstChoiceId;
        if (index < 0 || index >= static_cast<int>(choices.size()))
            return std::nullopt;
        return choices[index].url;
    }

    // The selected station's address, or nothing after saying why not.
    std::optional<std::string> SelectedStreamUrl()
    {
        const DirectoryStation* station = SelectedResult();
        // Nothing selected means no answer and no announcement; a dismissed menu is also silent.
        if (!station)
            return std::nullopt;
        std::optional<std::string> url = StreamUrlOf(*station);
        if (url && url->empty()) {
            Say("Could not get stream URL");
            return std::nullopt;
        }
        return url;
    }

    void PlayResult()
    {
        if (const std::optional<std::string> url = SelectedStreamUrl()) {
            PlayStation(*url);
            // The click is counted on a worker using a copy of the station, so later changes to
            // g_results do not affect it.
            StartWorker([station = *SelectedResult()] { CountStationClick(station); });
        }
    }

    void OnResultsKey(wxKeyEvent& event)
    {
        const int key = event.GetKeyCode();
        if (key == WXK_RETURN || key == WXK_NUMPAD_ENTER) {
            PlayResult();
        } else if (event.GetModifiers() == wxMOD_CONTROL && key == 'C') {
            // Ctrl+C copies the playable address, which may first mean resolving it or choosing
            // from a menu.
            if (const std::optional<std::string> url = SelectedStreamUrl())
                CopyText(*url);
        } else {
            event.Skip();
        }
    }

    void AddResultToFavorites()
    {
        // The selection is checked here first so that an empty selection is announced rather than
        // passed over silently.
        if (!SelectedResult()) {
            Say("Select a station first");
            return;
        }
        const std::optional<std::string> url = SelectedStreamUrl();
        if (!url)
            return;
        if (AddRadioFavorite(SelectedResult()->name, *url) < 0) {
            Say("Failed to add station");
            return;
        }
        FillFavorites(favorites_->GetSelection());
        Say("Added to favorites");
    }

    std::shared_ptr<DialogToken> token_;
    std::vector<RadioFavorite> list_;
    wxNotebook* notebook_ = nullptr;
    wxListBox* favorites_ = nullptr;
    wxStaticText* sourceLabel_ = nullptr;
    wxChoice* source_ = nullptr;
    wxStaticText* stationsLabel_ = nullptr;
    wxTextCtrl* term_ = nullptr;
    wxButton* searchButton_ = nullptr;
    wxStaticText* countryLabel_ = nullptr;
    wxComboBox* country_ = nullptr;
    wxBoxSizer* countryRow_ = nullptr;
    wxListBox* results_ = nullptr;
    // true from the start of Search until SearchDone runs.
    bool searching_ = false;
};

}  // namespace

void ShowRadioDialog(wxWindow* owner)
{
    RadioDialog dialog(owner);
    // The dialog lives on the stack, so its destructor runs when ShowModal returns and detaches
    // the token from late workers.
    dialog.ShowModal();
}

void StopRadioWorkers()
{
    // Waits for every worker started through StartWorker, including any still counting clicks or
    // searching.
    g_workers.JoinAll();
}
