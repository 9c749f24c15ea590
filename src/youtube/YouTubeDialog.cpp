/*
 * A modeless search window for YouTube. Its results, paging token, query and playlist state live
 * in the file-level g_state rather than in the window, and g_dialog points at the open instance.
 * Enter in the search box opens a pasted playlist link, plays a pasted video link or runs a
 * search. Load More fetches the next page on the UI thread, while moving onto the last line
 * fetches it on a worker. That page comes back as a WM_YOUTUBE_MORE message, and
 * ReceiveMoreResults hands it to the dialog only when its serial matches the open dialog's, so a
 * page asked for by a window since closed is dropped.
 */
#include "youtube/YouTubeDialog.h"

#include "app/AppMessages.h"
#include "i18n/TranslateWx.h"
#include "i18n/Translations.h"
#include "platform/Paths.h"
#include "speech/AnnouncementQueue.h"
#include "storage/Settings.h"
#include "ui/Accessibility.h"
#include "ui/MessageBox.h"
#include "youtube/Extractor.h"
#include "youtube/YouTubeDownloads.h"
#include "youtube/YouTubePlayback.h"
#include "youtube/YouTubeSearch.h"

#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/listbox.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <atomic>
#include <cstdio>

namespace {

constexpr int kSearchEditId = 751;
constexpr int kResultsListId = 752;
constexpr int kLoadMoreId = 753;
constexpr int kDownloadId = 754;
// Limit in characters for the edit box; Search allows four times this in UTF-8 bytes, the most one
// character can take.
constexpr std::size_t kMaxQueryChars = 512;

// What the dialog remembers; the list and token are cleared on every opening.
struct YouTubeState {
    std::vector<SearchResult> results;
    std::string nextToken;
    std::string lastQuery;
    std::string playlistId;
    bool playlistMode = false;
    // Paging state passed to YouTubeSearch and copied for background fetches; Refill keeps its
    // shown list equal to results.
    SearchPaging paging;
    // Claimed by the exchange in OnSelectionMoved and released by ReceiveMoreResults, so only one
    // background fetch is in flight at a time.
    std::atomic<bool> loadingMore{false};
    int dialogSerial = 0;  // which opening a background page belongs to
};

YouTubeState g_state;

// A background page on its way back to the dialog that asked for it.
struct MoreRequest : MessagePayload {
    int dialogSerial = 0;
    // The line selected when the fetch began; TakeMore selects it again after the list is rebuilt.
    int selectedIndex = -1;
    bool ok = false;
    std::vector<SearchResult> results;
    std::string nextToken;
    // Taken from the worker's own copy of paging; TakeMore copies it back only for searches.
    int extractorCount = 0;
};

void Say(const char* text)
{
    Announce(Translate(text), true);
}

// Fills a translated printf pattern with one integer into 64 bytes; snprintf cuts anything longer.
void SayCount(const char* format, int count)
{
    char text[64];
    std::snprintf(text, sizeof text, Translate(format), count);
    Announce(std::string(text), true);
}

wxString Text(const char* key) { return wxString::FromUTF8(Translate(key)); }

class YouTubeDialog;
// The open dialog or null. Dismiss clears it before destruction is scheduled, so a window that is
// going is never raised again.
YouTubeDialog* g_dialog = nullptr;

class YouTubeDialog : public wxDialog {
public:
    explicit YouTubeDialog(wxWindow* owner)
        : wxDialog(owner, wxID_ANY, "YouTube", wxDefaultPosition, wxDefaultSize,
                   wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER)
    {
        // Each opening takes a new serial, so a page requested by an earlier window no longer
        // matches.
        serial_ = ++g_state.dialogSerial;
        auto* searchLabel = new wxStaticText(this, wxID_ANY, "&Search or paste URL:");
        search_ = new wxTextCtrl(this, kSearchEditId, "", wxDefaultPosition, wxDefaultSize, wxTE_PROCESS_ENTER);
        search_->SetMaxLength(kMaxQueryChars);
        auto* resultsLabel = new wxStaticText(this, wxID_ANY, "&Results:");
        results_ = new wxListBox(this, kResultsListId, wxDefaultPosition, wxDefaultSize, 0, nullptr, wxLB_SINGLE);
        loadMore_ = new wxButton(this, kLoadMoreId, "&Load More");
        auto* download = new wxButton(this, kDownloadId, "&Download");
        auto* close = new wxButton(this, wxID_CANCEL, "Close");
        // Escape acts as the Close button, so it too goes through Dismiss.
        SetEscapeId(wxID_CANCEL);

        auto* sizer = new wxBoxSizer(wxVERTICAL);
        sizer->Add(searchLabel, 0, wxLEFT | wxRIGHT | wxTOP, 7);
        sizer->Add(search_, 0, wxEXPAND | wxALL, 7);
        sizer->Add(resultsLabel, 0, wxLEFT | wxRIGHT, 7);
        sizer->Add(results_, 1, wxEXPAND | wxALL, 7);
        auto* buttons = new wxBoxSizer(wxHORIZONTAL);
        buttons->Add(loadMore_, 0, wxRIGHT, 7);
        buttons->Add(download, 0, wxRIGHT, 7);
        buttons->AddStretchSpacer(1);
        buttons->Add(close);
        sizer->Add(buttons, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 7);
        SetSizer(sizer);
        // The starting size is in dialog units and so scales with the font; the minimum is in
        // pixels.
        SetSize(ConvertDialogToPixels(wxSize(350, 280)));
        SetMinSize(wxSize(400, 300));

        // The accessible names are read from the labels after TranslateDialog has run, so they
        // match the text it left on screen.
        TranslateDialog(this);
        SetAccessibleName(search_, searchLabel->GetLabelText());
        SetAccessibleName(results_, resultsLabel->GetLabelText());

        search_->Bind(wxEVT_TEXT_ENTER, [this](wxCommandEvent&) { Search(); });
        results_->Bind(wxEVT_KEY_DOWN, &YouTubeDialog::OnResultsKey, this);
        results_->Bind(wxEVT_LISTBOX_DCLICK, [this](wxCommandEvent&) { PlaySelected(); });
        results_->Bind(wxEVT_LISTBOX, [this](wxCommandEvent&) { OnSelectionMoved(); });
        loadMore_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { LoadMore(); });
        download->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { DownloadSelected(); });
        close->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Dismiss(); });
        // Closing from the title bar also goes through Dismiss, so g_dialog is cleared before the
        // window is destroyed.
        Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) { Dismiss(); });

        // Only the list and token are cleared here; the last query, playlist id and paging carry
        // over. Refill then shows an empty list and disables Load More.
        g_state.results.clear();
        g_state.nextToken.clear();
        Refill();
        search_->SetFocus();
    }

    ~YouTubeDialog() override
    {
        // Covers destruction that did not go through Dismiss, so g_dialog never outlives the
        // window.
        if (g_dialog == this)
            g_dialog = nullptr;
    }

    int Serial() const { return serial_; }

    // The window goes at the next idle turn; from now on it is closed.
    void Dismiss()
    {
        if (g_dialog == this)
            g_dialog = nullptr;
        Destroy();
    }

    // A background page came back.
    void TakeMore(MoreRequest& request)
    {
        // A failed fetch changes nothing and keeps the old token, so Load More or reaching the
        // last line again can retry.
        if (!request.ok)
            return;
        g_state.nextToken = request.nextToken;
        // Playlist pages do not use the extractor count, so it is kept only for searches.
        if (!g_state.playlistMode)
            g_state.paging.extractorCount = request.extractorCount;
        for (SearchResult& r : request.results)
            g_state.results.push_back(std::move(r));
        Refill();
        if (request.selectedIndex >= 0 && request.selectedIndex < static_cast<int>(results_->GetCount()))
            results_->SetSelection(request.selectedIndex);
        // The moved-from vector keeps its size, so this still counts the lines just added; an
        // empty page is not announced.
        if (!request.results.empty())
            SayCount("%d more loaded", static_cast<int>(request.results.size()));
    }

private:
    // Rebuilds the list box from g_state.results, keeping the current selection when the new list
    // is long enough. Freeze and Thaw hold back redrawing during the rebuild. Load More is enabled
    // only while a next-page token exists, and paging.shown is kept a copy of what is listed.
    void Refill()
    {
        wxArrayString lines;
        for (const SearchResult& r : g_state.results)
            lines.Add(wxString::FromUTF8(ResultLine(r)));
        const int selected = results_->GetSelection();
        results_->Freeze();
        results_->Set(lines);
        if (selected != wxNOT_FOUND && selected < static_cast<int>(lines.size()))
            results_->SetSelection(selected);
        results_->Thaw();
        loadMore_->Enable(!g_state.nextToken.empty());
        g_state.paging.shown = g_state.results;
    }

    void Search()
    {
        std::string text = search_->GetValue().ToStdString(wxConvUTF8);
        // The edit box already caps characters; this caps bytes at four per allowed character.
        if (text.size() > kMaxQueryChars * 4)
            text.resize(kMaxQueryChars * 4);
        // Blank or tab-only input does nothing and keeps the previous results.
        if (text.find_first_not_of(" \t") == std::string::npos)
            return;
        g_state.lastQuery = text;
        g_state.results.clear();
        g_state.nextToken.clear();
        g_state.playlistMode = false;

        // Links are tried first. A playlist is listed in the dialog, a video plays at once, and a
        // channel link or text that does not parse falls through to a normal search.
        if (MentionsYouTube(text)) {
            ParsedLink link;
            if (ParseYouTubeUrl(text, link)) {
                if (link.isPlaylist) {
                    g_state.playlistMode = true;
                    g_state.playlistId = link.id;
                    // The playlist's first page fills results and the next token directly.
                    ListPlaylist(link.id, g_state.results, g_state.nextToken);
                    Refill();
                    Say("Playlist loaded");
                    return;
                }
                if (!link.isChannel) {
                    // Results were emptied above, so the old list does not stay on view while the
                    // video plays.
                    Refill();
                    PlayYouTube(link.id);
                    return;
                }
            }
        }

        Say("Searching");
        // Empties the shown list and disables Load More before the search blocks this thread.
        Refill();
        std::vector<SearchResult> found;
        std::string token;
        // The empty page token asks for the first page; on failure results stay empty.
        if (YouTubeSearch(text, g_settings.youTube.apiKey, found, token, "", g_state.paging)) {
            g_state.results = std::move(found);
            g_state.nextToken = token;
            Refill();
            SayCount("%d results", static_cast<int>(g_state.results.size()));
        } else {
            Say("No results or search failed");
        }
    }

    // Fetches the next page on the UI thread. Its success is not checked: the token becomes
    // whatever came back, so an empty token ends paging and disables Load More.
    void LoadMore()
    {
        if (g_state.nextToken.empty())
            return;
        Say("Loading more");
        std::vector<SearchResult> found;
        std::string token;
        if (g_state.playlistMode)
            ListPlaylist(g_state.playlistId, found, token);
        else
            YouTubeSearch(g_state.lastQuery, g_settings.youTube.apiKey, found, token, g_state.nextToken, g_state.paging);
        g_state.nextToken = token;
        const int added = static_cast<int>(found.size());
        for (SearchResult& r : found)
            g_state.results.push_back(std::move(r));
        Refill();
        // Announced even for zero, so the user hears that nothing came.
        SayCount("%d more loaded", added);
    }

    // Reaching the last line fetches the next page in the background.
    void OnSelectionMoved()
    {
        const int selected = results_->GetSelection();
        if (selected == wxNOT_FOUND || selected != static_cast<int>(results_->GetCount()) - 1)
            return;
        // exchange sets the flag and returns its old value, so while a fetch is in flight further
        // moves onto the last line are ignored.
        if (g_state.nextToken.empty() || g_state.loadingMore.exchange(true))
            return;
        Say("Loading more");
        // The worker gets copies rather than g_state itself, so a later search on the UI thread
        // cannot change what it asks for.
        const bool playlist = g_state.playlistMode;
        const std::string query = g_state.lastQuery;
        const std::string token = g_state.nextToken;
        const std::string playlistId = g_state.playlistId;
        const std::string apiKey = g_settings.youTube.apiKey;
        SearchPaging paging = g_state.paging;
        const int serial = serial_;
        StartYouTubeWorker([=]() mutable {
            auto request = std::make_unique<MoreRequest>();
            // The serial lets ReceiveMoreResults drop this page if another dialog has opened
            // since.
            request->dialogSerial = serial;
            request->selectedIndex = selected;
            if (playlist)
                request->ok = ListPlaylist(playlistId, request->results, request->nextToken);
            else
                request->ok = YouTubeSearch(query, apiKey, request->results, request->nextToken, token, paging);
            request->extractorCount = paging.extractorCount;
            // The page goes back by message; the worker never touches the dialog itself.
            PostAppMessage(msg::WM_YOUTUBE_MORE, 0, std::move(request));
        });
        // A worker that could not start (the program is closing) leaves no
        // fetch behind.
        if (ExtractorRunsCancelled())
            g_state.loadingMore = false;
    }

    // Enter plays the selected result; every other key is skipped on, so the list box keeps its
    // usual navigation.
    void OnResultsKey(wxKeyEvent& event)
    {
        const int key = event.GetKeyCode();
        if (key == WXK_RETURN || key == WXK_NUMPAD_ENTER)
            PlaySelected();
        else
            event.Skip();
    }

    // Null when nothing is selected or the selection lies past the remembered results.
    const SearchResult* Selected() const
    {
        const int selected = results_->GetSelection();
        if (selected == wxNOT_FOUND || selected >= static_cast<int>(g_state.results.size()))
            return nullptr;
        return &g_state.results[static_cast<std::size_t>(selected)];
    }

    void PlaySelected()
    {
        if (const SearchResult* r = Selected())
            PlayYouTube(std::string(r->id));
    }

    void DownloadSelected()
    {
        const SearchResult* r = Selected();
        if (!r)
            return;
        if (r->id.empty()) {
            Say("Cannot download this item");
            return;
        }
        // Id and title are copied before the blocking download, so the result pointer is not used
        // after it.
        const std::string id = r->id, title = r->title;
        Say("Downloading");
        std::string path;
        // Blocks the UI thread until the extractor finishes; the announcement names only the file,
        // not its folder.
        if (DownloadToFolder(id, title, path))
            Announce(TranslateUtf8("Downloaded: ") + FileNamePart(path), true);
        else
            Say("Download failed");
    }

    wxTextCtrl* search_ = nullptr;
    wxListBox* results_ = nullptr;
    wxButton* loadMore_ = nullptr;
    // The opening number taken from g_state.dialogSerial in the constructor.
    int serial_ = 0;
};

}  // namespace

// A second request brings the existing window forward instead of making another; the extractor is
// checked only when a new window would be made.
void OpenYouTubeDialog(wxWindow* owner)
{
    if (g_dialog) {
        g_dialog->Raise();
        g_dialog->SetFocus();
        return;
    }
    if (!IsYtdlpAvailable()) {
        ShowMessageBox(Text("The YouTube extractor was not found. Please reinstall Corvane."), Text("YouTube"),
                       wxOK | wxICON_WARNING, owner);
        return;
    }
    g_dialog = new YouTubeDialog(owner);
    g_dialog->Show();
}

// Leaves loadingMore and dialogSerial alone, so a fetch in flight still clears its flag and
// serials keep rising.
void ClearYouTubeState()
{
    g_state.results.clear();
    g_state.nextToken.clear();
    g_state.lastQuery.clear();
    g_state.playlistId.clear();
    g_state.playlistMode = false;
    g_state.paging = SearchPaging{};
}

// The flag is cleared whether the page is used or dropped, so a later fetch can start; a payload
// of any other type is ignored.
void ReceiveMoreResults(std::unique_ptr<MessagePayload> payload)
{
    auto* request = dynamic_cast<MoreRequest*>(payload.get());
    if (request && g_dialog && request->dialogSerial == g_dialog->Serial())
        g_dialog->TakeMore(*request);
    g_state.loadingMore = false;
}

void CloseYouTubeDialog()
{
    // Dismiss clears g_dialog and schedules the window's destruction.
    if (g_dialog)
        g_dialog->Dismiss();
}
