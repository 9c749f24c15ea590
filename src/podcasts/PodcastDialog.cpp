/*
 * Runs the modal podcast dialog. Its Subscriptions page lists stored feeds, loads a feed's
 * episodes, plays them or queues downloads, and exports OPML. Its Search page searches for
 * podcasts, previews them and adds feeds by result, by URL or from an OPML file. Network work runs
 * on g_workers threads. Those threads come back through BackToDialog, which reaches the dialog
 * only through a weak DialogToken, so results that arrive after the dialog has closed are dropped.
 * Numbered requests (loadRequest_, searchRequest_, g_playRequest) let only the latest load, search
 * or play take effect. The dialog shares g_episodes, g_podcastResults and g_currentSubscription
 * with other code, and it resets them on open.
 */
#include "podcasts/PodcastDialog.h"

#include "app/TextWindow.h"
#include "i18n/TranslateWx.h"
#include "i18n/Translations.h"
#include "platform/WorkerGroup.h"
#include "playback/Chapters.h"
#include "playback/PlaybackSession.h"
#include "playlist/Playlist.h"
#include "podcasts/AddPodcastDialog.h"
#include "podcasts/ChapterFile.h"
#include "podcasts/DownloadManager.h"
#include "podcasts/FeedReader.h"
#include "podcasts/FeedText.h"
#include "podcasts/Opml.h"
#include "podcasts/PodcastSearch.h"
#include "podcasts/SubscriptionOrder.h"
#include "speech/AnnouncementQueue.h"
#include "storage/Database.h"
#include "storage/IniFile.h"
#include "storage/Settings.h"
#include "ui/Accessibility.h"
#include "ui/DialogKeys.h"
#include "ui/MessageBox.h"

#include <wx/app.h>
#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/filedlg.h>
#include <wx/listbox.h>
#include <wx/notebook.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/utils.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace {

// Returns the translation of an English UI string as a wxString for labels and titles.
wxString Text(const char* english)
{
    return wxString::FromUTF8(Translate(english));
}

void Say(const char* english)
{
    Announce(TranslateUtf8(english), true);
}

// The translated text is used as the printf format, so it must keep exactly one %d. Output is cut
// at 255 bytes.
void SayCount(const char* english, int count)
{
    char text[256];
    std::snprintf(text, sizeof text, Translate(english), count);
    Announce(text, true);
}

// Same as SayCount, but the translated format takes two %d, filled in order.
void SayCounts(const char* english, int first, int second)
{
    char text[256];
    std::snprintf(text, sizeof text, Translate(english), first, second);
    Announce(text, true);
}

// The chosen enclosures become the whole queue and the first one plays.
void PlayUrls(std::vector<std::string> urls)
{
    // Replaces the whole queue. current is reset before PlayIndex(0, true) starts the first entry.
    g_playlist.entries = std::move(urls);
    g_playlist.current = -1;
    PlayIndex(0, true);
}

// Each play request outdates the ones before it, so a chapter file or a
// preview feed that arrives late cannot replace what the user chose since.
int g_playRequest = 0;

// Does nothing when a newer request has been numbered since. For example, Enter numbers request 5
// while a chapter file loads; a double-click then numbers 6; when the chapters arrive, 5 != 6 and
// nothing plays. Chapters are supplied before PlayUrls, so they are in place when the first entry
// starts.
void PlayWhenStillWanted(int request, std::vector<std::string> urls, const std::vector<Chapter>& chapters)
{
    if (request != g_playRequest)
        return;
    const int count = static_cast<int>(urls.size());
    if (!chapters.empty())
        SetSuppliedChapters(chapters);
    PlayUrls(std::move(urls));
    if (count >= 2)
        SayCount("Playing %d episodes", count);
    else
        Say("Playing");
}

// Workers outlive a closed dialog; they reach it only through this token.
struct DialogToken {
    // Guards dialog between the destructor and the callbacks queued by BackToDialog.
    std::mutex mutex;
    // Null once the dialog's destructor has run.
    class PodcastDialog* dialog = nullptr;
};

// Shared by every dialog instance and not joined when a dialog closes; StopPodcastWorkers waits
// for it.
WorkerGroup g_workers;

// Network work off the UI thread.
void StartWorker(std::function<void()> work)
{
    g_workers.Start(std::move(work));
}

// Runs `then` on the UI thread with the dialog, when it is still open.
void BackToDialog(const std::weak_ptr<DialogToken>& token, std::function<void(PodcastDialog&)> then)
{
    // The callback runs on the UI thread. The weak token fails to lock once the dialog's token_ is
    // gone, and the pointer is null once the destructor has started, so either check drops the
    // work.
    wxTheApp->CallAfter([token, then = std::move(then)] {
        if (auto t = token.lock()) {
            PodcastDialog* dialog = nullptr;
            {
                std::lock_guard lock(t->mutex);
                dialog = t->dialog;
            }
            if (dialog)
                then(*dialog);
        }
    });
}

// Result of one feed fetch, carried from a worker to the UI thread. When ok is false, diagnostics
// feed the failure report.
struct FeedFetch {
    std::string channelTitle;
    std::vector<Episode> episodes;
    FetchDiagnostics diagnostics;
    bool ok = false;
};

// User and password stay empty for feeds that need no login.
FeedFetch Fetch(const std::string& url, const std::string& user = {}, const std::string& password = {})
{
    FeedFetch f;
    f.ok = FetchFeed(url, user, password, f.channelTitle, f.episodes, &f.diagnostics);
    return f;
}

// The Alt key of a list's label, in the current language.
int MnemonicOf(const wxStaticText* label)
{
    const wxString text = label->GetLabel();
    const int amp = text.Find('&');
    // Upper-cases the character after the first '&'. "&Episodes:" gives 'E'. The result is 0 when
    // there is no '&' or it is the last character.
    return amp != wxNOT_FOUND && amp + 1 < static_cast<int>(text.length()) ? static_cast<int>(wxToupper(static_cast<wxChar>(text[amp + 1]))) : 0;
}

bool IsEnter(int key)
{
    return key == WXK_RETURN || key == WXK_NUMPAD_ENTER;
}

class PodcastDialog : public wxDialog {
public:
    // token_ is built here, before any worker can copy it. The shared globals are cleared so that
    // episodes or search results from an earlier dialog do not show. NameControls runs after
    // TranslateDialog, so accessible names use the translated labels.
    explicit PodcastDialog(wxWindow* owner)
        : wxDialog(owner, wxID_ANY, "Podcasts", wxDefaultPosition, wxDefaultSize,
                   wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
          token_(std::make_shared<DialogToken>())
    {
        token_->dialog = this;
        g_episodes.clear();
        g_podcastResults.clear();
        g_currentSubscription = -1;
        BuildControls();
        TranslateDialog(this);
        notebook_->SetPageText(0, Text("Subscriptions"));
        notebook_->SetPageText(1, Text("Search"));
        NameControls();
        FillSubscriptions(0);
        BindDialogPageKeys(*this, notebook_);
        subscriptions_->SetFocus();
    }

    // Clears the pointer under the lock, so callbacks still queued find null instead of a
    // destroyed dialog.
    ~PodcastDialog() override
    {
        std::lock_guard lock(token_->mutex);
        token_->dialog = nullptr;
    }

private:
    void BuildControls()
    {
        notebook_ = new wxNotebook(this, wxID_ANY);

        auto* subPage = new wxPanel(notebook_);
        subscriptionsLabel_ = new wxStaticText(subPage, wxID_ANY, "&Subscriptions:");
        subscriptions_ = new wxListBox(subPage, wxID_ANY, wxDefaultPosition, wxSize(200, 260));
        episodesLabel_ = new wxStaticText(subPage, wxID_ANY, "&Episodes:");
        // wxLB_EXTENDED allows selecting several episodes with Shift and Ctrl. SelectedEpisodes
        // reads all of them for playing and downloading.
        episodes_ = new wxListBox(subPage, wxID_ANY, wxDefaultPosition, wxSize(420, 160), 0, nullptr, wxLB_EXTENDED);
        description_ = new wxTextCtrl(subPage, wxID_ANY, "", wxDefaultPosition, wxSize(420, 110),
                                      wxTE_MULTILINE | wxTE_READONLY);
        auto* subHint = new wxStaticText(subPage, wxID_ANY,
                                         "Enter = load/play, Delete = unsubscribe, F5 = refresh, Escape = close");
        auto* download = new wxButton(subPage, wxID_ANY, "&Download");
        auto* downloadAll = new wxButton(subPage, wxID_ANY, "Download &All");
        auto* exportButton = new wxButton(subPage, wxID_ANY, "&Export OPML...");
        auto* refresh = new wxButton(subPage, wxID_ANY, "&Refresh");
        auto* progress = new wxButton(subPage, wxID_ANY, "Download &Progress");

        auto* left = new wxBoxSizer(wxVERTICAL);
        left->Add(subscriptionsLabel_, 0, wxBOTTOM, 3);
        left->Add(subscriptions_, 1, wxEXPAND);
        auto* right = new wxBoxSizer(wxVERTICAL);
        right->Add(episodesLabel_, 0, wxBOTTOM, 3);
        // The episode list and the description box split the right column's height 55 to 45.
        right->Add(episodes_, 55, wxEXPAND | wxBOTTOM, 4);
        right->Add(description_, 45, wxEXPAND);
        auto* lists = new wxBoxSizer(wxHORIZONTAL);
        lists->Add(left, 1, wxEXPAND | wxRIGHT, 6);
        lists->Add(right, 2, wxEXPAND);
        auto* subButtons = new wxBoxSizer(wxHORIZONTAL);
        for (wxButton* b : {download, downloadAll, exportButton, refresh})
            subButtons->Add(b, 0, wxRIGHT, 6);
        subButtons->Add(progress);
        auto* subSizer = new wxBoxSizer(wxVERTICAL);
        subSizer->Add(lists, 1, wxEXPAND | wxALL, 6);
        subSizer->Add(subHint, 0, wxLEFT | wxRIGHT, 6);
        subSizer->Add(subButtons, 0, wxALIGN_RIGHT | wxALL, 6);
        subPage->SetSizer(subSizer);

        auto* searchPage = new wxPanel(notebook_);
        termLabel_ = new wxStaticText(searchPage, wxID_ANY, "&Search iTunes:");
        term_ = new wxTextCtrl(searchPage, wxID_ANY, "", wxDefaultPosition, wxDefaultSize, wxTE_PROCESS_ENTER);
        // The 256-character cap matches the Left(256) applied again in Search.
        term_->SetMaxLength(256);
        searchButton_ = new wxButton(searchPage, wxID_ANY, "&Search");
        resultsLabel_ = new wxStaticText(searchPage, wxID_ANY, "&Results:");
        results_ = new wxListBox(searchPage, wxID_ANY, wxDefaultPosition, wxSize(420, 200));
        auto* searchHint = new wxStaticText(searchPage, wxID_ANY, "Enter = preview, Escape = close");
        auto* subscribe = new wxButton(searchPage, wxID_ANY, "S&ubscribe");
        auto* import = new wxButton(searchPage, wxID_ANY, "&Import OPML...");
        auto* addUrl = new wxButton(searchPage, wxID_ANY, "&Add URL...");
        auto* termRow = new wxBoxSizer(wxHORIZONTAL);
        termRow->Add(termLabel_, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 6);
        termRow->Add(term_, 1, wxRIGHT, 6);
        termRow->Add(searchButton_);
        auto* searchButtons = new wxBoxSizer(wxHORIZONTAL);
        searchButtons->Add(subscribe, 0, wxRIGHT, 6);
        searchButtons->Add(import, 0, wxRIGHT, 6);
        searchButtons->Add(addUrl);
        auto* searchSizer = new wxBoxSizer(wxVERTICAL);
        searchSizer->Add(termRow, 0, wxEXPAND | wxALL, 6);
        searchSizer->Add(resultsLabel_, 0, wxLEFT | wxRIGHT, 6);
        searchSizer->Add(results_, 1, wxEXPAND | wxALL, 6);
        searchSizer->Add(searchHint, 0, wxLEFT | wxRIGHT, 6);
        searchSizer->Add(searchButtons, 0, wxALIGN_RIGHT | wxALL, 6);
        searchPage->SetSizer(searchSizer);

        notebook_->AddPage(subPage, "Subscriptions");
        notebook_->AddPage(searchPage, "Search");
        auto* close = new wxButton(this, wxID_CANCEL, "Close");
        // Escape triggers the Close button's wxID_CANCEL, which ends ShowModal.
        SetEscapeId(wxID_CANCEL);

        auto* sizer = new wxBoxSizer(wxVERTICAL);
        sizer->Add(notebook_, 1, wxEXPAND | wxALL, 7);
        sizer->Add(close, 0, wxALIGN_RIGHT | wxLEFT | wxRIGHT | wxBOTTOM, 7);
        SetSizerAndFit(sizer);
        SetMinSize(wxSize(400, 250));

        download->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { DownloadEpisodes(false); });
        downloadAll->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { DownloadEpisodes(true); });
        exportButton->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { ExportOpml(); });
        refresh->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Refresh(); });
        // Only announces the progress text; the dialog itself is not touched.
        progress->Bind(wxEVT_BUTTON, [](wxCommandEvent&) { Announce(DownloadProgressText(), true); });
        searchButton_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Search(); });
        term_->Bind(wxEVT_TEXT_ENTER, [this](wxCommandEvent&) { Search(); });
        subscribe->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { SubscribeToResult(); });
        import->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { ImportOpml(); });
        addUrl->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { AddByUrl(); });
        subscriptions_->Bind(wxEVT_LISTBOX_DCLICK, [this](wxCommandEvent&) { LoadSelectedSubscription(); });
        subscriptions_->Bind(wxEVT_KEY_DOWN, &PodcastDialog::OnSubscriptionsKey, this);
        episodes_->Bind(wxEVT_KEY_DOWN, &PodcastDialog::OnEpisodesKey, this);
        // The description follows the item whose selection changed.
        episodes_->Bind(wxEVT_LISTBOX, [this](wxCommandEvent& e) { ShowDescription(e.GetSelection()); });
        // GTK reports Enter on a list as a double-click (the key never reaches
        // the handlers above); only a real one plays the clicked episode alone.
        episodes_->Bind(wxEVT_LISTBOX_DCLICK, [this](wxCommandEvent& e) {
            // LeftIsDown tells a mouse double-click, which plays just the clicked episode, from a
            // GTK Enter, which plays the whole selection.
            if (wxGetMouseState().LeftIsDown())
                PlayCaretEpisode(e.GetSelection());
            else
                PlaySelectedEpisodes();
        });
        // Each time the box gains focus, the caret goes back to the start of the description.
        description_->Bind(wxEVT_SET_FOCUS, [this](wxFocusEvent& e) {
            description_->SetInsertionPoint(0);
            e.Skip();
        });
        results_->Bind(wxEVT_KEY_DOWN, &PodcastDialog::OnResultsKey, this);
        // Same rule as for episodes: a mouse double-click subscribes, while Enter reported as a
        // double-click previews.
        results_->Bind(wxEVT_LISTBOX_DCLICK, [this](wxCommandEvent&) {
            if (wxGetMouseState().LeftIsDown())
                SubscribeToResult();
            else
                Preview();
        });
    }

    void NameControls()
    {
        // GetLabelText returns the label without its '&', so the accessible name reads
        // "Subscriptions:".
        SetAccessibleName(subscriptions_, subscriptionsLabel_->GetLabelText());
        SetAccessibleName(episodes_, episodesLabel_->GetLabelText());
        SetAccessibleName(description_, Text("Episode description"));
        SetAccessibleName(term_, termLabel_->GetLabelText());
        SetAccessibleName(results_, resultsLabel_->GetLabelText());
        // GTK would give a list label's Alt key to the scrolled window around
        // the list, where the list's keys never arrive.
        Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& event) {
            // Only Alt alone counts. A label must be shown on screen, so a label on the hidden
            // page does not take its key. On the Search page, Alt+S skips past the hidden
            // Subscriptions label and goes on to normal handling.
            if (event.GetModifiers() == wxMOD_ALT) {
                for (auto [label, list] : {std::pair{subscriptionsLabel_, subscriptions_},
                                           std::pair{episodesLabel_, episodes_}, std::pair{resultsLabel_, results_}}) {
                    if (label->IsShownOnScreen() && MnemonicOf(label) == wxToupper(event.GetKeyCode())) {
                        list->SetFocus();
                        return;
                    }
                }
            }
            event.Skip();
        });
    }

    // ---- subscriptions ----

    void FillSubscriptions(int select)
    {
        // Reloads from the database each time, so subs_ matches the list lines index for index.
        subs_ = ListPodcastSubscriptions();
        subscriptions_->Freeze();
        subscriptions_->Clear();
        for (const PodcastSubscription& s : subs_)
            subscriptions_->Append(wxString::FromUTF8(s.name));
        subscriptions_->Thaw();
        if (subs_.empty())
            return;
        // Clamps the wanted line. With 3 subscriptions, select 5 becomes 2. A negative select
        // leaves nothing selected.
        if (select >= static_cast<int>(subs_.size()))
            select = static_cast<int>(subs_.size()) - 1;
        if (select >= 0)
            subscriptions_->SetSelection(select);
    }

    // Refills the list with the subscription of this id selected.
    void FillSubscriptionsAt(int id)
    {
        subs_ = ListPodcastSubscriptions();
        // Keeps the current line when the id is not found in the reloaded list.
        int line = SelectedSubscription();
        for (std::size_t i = 0; i < subs_.size(); ++i) {
            if (subs_[i].id == id)
                line = static_cast<int>(i);
        }
        FillSubscriptions(line);
    }

    int SelectedSubscription() const
    {
        const int line = subscriptions_->GetSelection();
        // Gives -1 both for no selection and for a line that subs_ does not cover.
        return line >= 0 && line < static_cast<int>(subs_.size()) ? line : -1;
    }

    void LoadSelectedSubscription()
    {
        const int i = SelectedSubscription();
        if (i < 0)
            return;
        // Set before the fetch finishes. DownloadEpisodes uses it to find the podcast name for the
        // folder.
        g_currentSubscription = subs_[i].id;
        LoadEpisodes(subs_[i].feedUrl);
        episodes_->SetFocus();
    }

    void OnSubscriptionsKey(wxKeyEvent& event)
    {
        const int key = event.GetKeyCode();
        const int i = SelectedSubscription();
        // Exact comparison: Ctrl together with Shift or Alt does not move a subscription.
        const bool ctrl = event.GetModifiers() == wxMOD_CONTROL;
        if (IsEnter(key)) {
            LoadSelectedSubscription();
        } else if (key == WXK_F5) {
            Refresh();
        } else if (key == WXK_DELETE && i >= 0) {
            Unsubscribe(i);
        } else if (ctrl && (key == WXK_UP || key == WXK_DOWN)) {
            int moved = -1;
            std::string said;
            // MoveSubscription gives the new line and the text to announce. When it returns false,
            // nothing is saved or refilled.
            if (i < 0 || !MoveSubscription(subs_, i, key == WXK_UP, moved, said))
                return;
            SavePodcastOrder(subs_);
            FillSubscriptions(moved);
            Announce(said, true);
        } else {
            event.Skip();
        }
    }

    void Unsubscribe(int i)
    {
        // A copy, because FillSubscriptions below replaces subs_.
        const PodcastSubscription sub = subs_[i];
        const wxString question = Text("Unsubscribe from \"") + wxString::FromUTF8(sub.name) + "\"?";
        if (ShowMessageBox(question, Text("Unsubscribe"), wxYES_NO | wxICON_QUESTION, this) != wxYES)
            return;
        DeletePodcastSubscription(sub.id);
        // Refilling at the same index selects the subscription that moved up into the removed
        // one's place, or the new last one when the last was removed.
        FillSubscriptions(i);
        Say("Unsubscribed");
    }

    void Refresh()
    {
        // Reloads the selected subscription, which need not be the one whose episodes are shown.
        const int i = SelectedSubscription();
        if (i < 0) {
            Say("Select a podcast first");
            return;
        }
        LoadEpisodes(subs_[i].feedUrl);
        TouchPodcastSubscription(subs_[i].id);
    }

    // ---- episodes ----

    void LoadEpisodes(const std::string& feedUrl)
    {
        episodes_->Clear();
        g_episodes.clear();
        description_->Clear();
        Say("Loading episodes");
        // Each load outdates the ones before it. If loads 1 and 2 start quickly, a late result for
        // 1 is dropped in EpisodesLoaded.
        const int request = ++loadRequest_;
        StartWorker([token = std::weak_ptr<DialogToken>(token_), feedUrl, request] {
            // Held by shared_ptr, so copying the callback does not copy the episode list.
            auto fetched = std::make_shared<FeedFetch>(Fetch(feedUrl));
            BackToDialog(token, [fetched, feedUrl, request](PodcastDialog& d) {
                d.EpisodesLoaded(*fetched, feedUrl, request);
            });
        });
    }

    void EpisodesLoaded(FeedFetch& fetched, const std::string& feedUrl, int request)
    {
        if (request != loadRequest_)
            return;   // a later load replaced this one
        // On failure the episode list stays empty, and a window shows the report built from the
        // fetch diagnostics.
        if (!fetched.ok) {
            Say("Failed to load episodes");
            ShowTextWindow(this, Text("Podcast Load Failed"),
                           wxString::FromUTF8(FeedDiagnosticsText(feedUrl, fetched.diagnostics)));
            return;
        }
        g_episodes = std::move(fetched.episodes);
        episodes_->Freeze();
        for (const Episode& e : g_episodes)
            episodes_->Append(wxString::FromUTF8(EpisodeLine(e)));
        episodes_->Thaw();
        // SetSelection adds to an extended selection, so older selections are cleared first; then
        // the first episode is selected and described.
        episodes_->DeselectAll();
        episodes_->SetSelection(0);
        ShowDescription(0);
        SayCount("%d episodes", static_cast<int>(g_episodes.size()));
    }

    void ShowDescription(int index)
    {
        if (index < 0 || index >= static_cast<int>(g_episodes.size())) {
            description_->Clear();
            return;
        }
        // ChangeValue sets the text without sending a text-changed event. The caret and the view
        // go back to the top.
        description_->ChangeValue(wxString::FromUTF8(DescriptionToText(g_episodes[index].description)));
        description_->SetInsertionPoint(0);
        description_->ShowPosition(0);
    }

    std::vector<int> SelectedEpisodes() const
    {
        wxArrayInt lines;
        episodes_->GetSelections(lines);
        std::vector<int> chosen;
        for (const int line : lines) {
            if (line >= 0 && line < static_cast<int>(g_episodes.size()))
                chosen.push_back(line);
        }
        // Sorted ascending, so the queue follows list order.
        std::sort(chosen.begin(), chosen.end());
        return chosen;
    }

    void OnEpisodesKey(wxKeyEvent& event)
    {
        const int key = event.GetKeyCode();
        if (IsEnter(key)) {
            PlaySelectedEpisodes();
        } else if (key == WXK_F5) {
            Refresh();
        } else {
            event.Skip();
        }
    }

    void PlaySelectedEpisodes()
    {
        const std::vector<int> chosen = SelectedEpisodes();
        if (chosen.empty()) {
            Say("No episode selected");
            return;
        }
        std::vector<std::string> urls;
        for (const int i : chosen)
            urls.push_back(g_episodes[i].enclosureUrl);
        // Only the first chosen episode's chapter file is read, since that episode plays first.
        const std::string chaptersUrl = g_episodes[chosen.front()].chaptersUrl;
        // Numbered before the worker starts, so any later play or preview outdates this one.
        const int request = ++g_playRequest;
        if (chaptersUrl.empty()) {
            PlayWhenStillWanted(request, std::move(urls), {});
            return;
        }
        // The chapter file is read first so that the episode opens with it;
        // playback starts also when the dialog was closed meanwhile.
        StartWorker([chaptersUrl, urls = std::move(urls), request]() mutable {
            // The chapters and the URLs go into shared_ptrs so that the CallAfter lambda can be
            // copied while the data stays one list.
            auto chapters = std::make_shared<std::vector<Chapter>>();
            LoadChapters(chaptersUrl, *chapters);
            auto queued = std::make_shared<std::vector<std::string>>(std::move(urls));
            wxTheApp->CallAfter([chapters, queued, request] { PlayWhenStillWanted(request, std::move(*queued), *chapters); });
        });
    }

    void PlayCaretEpisode(int index)
    {
        if (index < 0 || index >= static_cast<int>(g_episodes.size()))
            return;
        // Plays only the clicked episode, without chapters even when it has a chapter file.
        PlayWhenStillWanted(++g_playRequest, {g_episodes[index].enclosureUrl}, {});
    }

    // ---- downloads ----

    void DownloadEpisodes(bool all)
    {
        // Pointers into g_episodes, used only within this call while g_episodes stays unchanged.
        std::vector<const Episode*> chosen;
        if (all) {
            for (const Episode& e : g_episodes)
                chosen.push_back(&e);
            if (chosen.empty()) {
                Say("No episodes loaded");
                return;
            }
        } else {
            for (const int i : SelectedEpisodes())
                chosen.push_back(&g_episodes[i]);
            if (chosen.empty()) {
                Say("No episode selected");
                return;
            }
        }
        // Checked after the selection, so an empty choice is announced first.
        if (g_settings.downloads.path.empty()) {
            Say("Please set a downloads folder in Options");
            return;
        }
        // Stays null when the shown episodes' subscription is not in subs_, for example when
        // g_currentSubscription is still -1.
        const std::string* podcastName = nullptr;
        for (const PodcastSubscription& s : subs_) {
            if (s.id == g_currentSubscription)
                podcastName = &s.name;
        }
        const std::string folder =
            DownloadFolder(g_settings.downloads.path, g_settings.downloads.organizeByFeed, podcastName);
        const EpisodeDownloadPlan plan = PlanDownloads(chosen, folder);
        const int jobs = static_cast<int>(plan.jobs.size());
        // plan.skipped counts the chosen episodes already downloaded. A plan with none and nothing
        // skipped had nothing to download.
        if (jobs == 0) {
            Say(plan.skipped == 0 ? "No episodes to download" : "All selected episodes already downloaded");
            return;
        }
        // One selected episode goes through AddDownload alone; Download All always takes the batch
        // path, even for a single job.
        if (!all && jobs == 1) {
            const PlannedDownload& j = plan.jobs.front();
            AddDownload(j.url, j.destinationPath, j.title);
            Say("Downloading");
            return;
        }
        AddDownloads(plan.jobs);
        if (plan.skipped == 0)
            SayCount("Downloading %d episodes", jobs);
        else
            SayCounts("Downloading %d episodes, %d skipped", jobs, plan.skipped);
    }

    // ---- OPML ----

    void ExportOpml()
    {
        if (subs_.empty()) {
            Say("No subscriptions to export");
            return;
        }
        wxFileDialog dialog(this, Text("Export OPML"), "", "podcasts.opml",
                            "OPML Files (*.opml)|*.opml|All Files (*.*)|*", wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
        if (dialog.ShowModal() != wxID_OK)
            return;
        std::string path = dialog.GetPath().utf8_string();
        // Adds ".opml" when the last path part has no dot: "/tmp/subs" becomes "/tmp/subs.opml",
        // while "/tmp/my.subs" stays as it is. With no '/', rfind gives npos and npos + 1 is 0, so
        // the whole name is searched.
        if (path.find('.', path.rfind('/') + 1) == std::string::npos)
            path += ".opml";
        if (!WriteFileAtomically(path, OpmlExportText(subs_))) {
            Say("Failed to create file");
            return;
        }
        SayCount("Exported %d subscriptions", static_cast<int>(subs_.size()));
    }

    void ImportOpml()
    {
        wxFileDialog dialog(this, Text("Import OPML"), "", "",
                            "OPML Files (*.opml;*.xml)|*.opml;*.xml|All Files (*.*)|*",
                            wxFD_OPEN | wxFD_FILE_MUST_EXIST);
        if (dialog.ShowModal() != wxID_OK)
            return;
        // Parsed on the UI thread. The shared list lets the worker fill in names in place and hand
        // the same list back.
        auto feeds = std::make_shared<std::vector<std::pair<std::string, std::string>>>(
            ParseOpmlFile(dialog.GetPath().utf8_string()));
        if (feeds->empty()) {
            Say("No feeds found in file");
            return;
        }
        Say("Importing feeds");
        // Outlines without a name are named by their feed's own title.
        StartWorker([token = std::weak_ptr<DialogToken>(token_), feeds] {
            // Feeds are fetched one after another, once for each unnamed outline. A title that
            // stays empty becomes "Unknown Podcast" in AddImported.
            for (auto& [name, url] : *feeds) {
                if (name.empty())
                    name = Fetch(url).channelTitle;
            }
            // When the dialog has closed by then, BackToDialog drops this call and nothing is
            // added.
            BackToDialog(token, [feeds](PodcastDialog& d) { d.AddImported(*feeds); });
        });
    }

    void AddImported(const std::vector<std::pair<std::string, std::string>>& feeds)
    {
        int added = 0, skipped = 0;
        for (const auto& [name, url] : feeds) {
            const std::string shown = name.empty() ? TranslateUtf8("Unknown Podcast") : name;
            // An id of 1 or more means the subscription was added. Anything else, such as an
            // existing subscription, counts as skipped.
            if (AddPodcastSubscription(shown, url, "") >= 1)
                ++added;
            else
                ++skipped;
        }
        // Keeps whatever line was selected before the import.
        FillSubscriptions(SelectedSubscription());
        if (skipped == 0)
            SayCount("Imported %d feeds", added);
        else
            SayCounts("Imported %d feeds, %d skipped", added, skipped);
    }

    // ---- search ----

    void Search()
    {
        // Left(256) caps the term in characters before UTF-8 conversion. Only a truly empty term
        // is ignored.
        const std::string term = term_->GetValue().Left(256).utf8_string();
        if (term.empty())
            return;
        Say("Searching");
        results_->Clear();
        g_podcastResults.clear();
        // A separate counter from loadRequest_, so searching does not outdate an episode load.
        const int request = ++searchRequest_;
        StartWorker([token = std::weak_ptr<DialogToken>(token_), term, request] {
            auto found = std::make_shared<std::vector<PodcastSearchResult>>();
            const bool ok = SearchPodcasts(term, *found);
            BackToDialog(token, [found, ok, request](PodcastDialog& d) { d.SearchDone(std::move(*found), ok, request); });
        });
    }

    void SearchDone(std::vector<PodcastSearchResult> found, bool ok, int request)
    {
        if (request != searchRequest_)
            return;
        // A failed search leaves the results list empty and announces "No results".
        if (!ok) {
            Say("No results");
            return;
        }
        g_podcastResults = std::move(found);
        results_->Freeze();
        for (const PodcastSearchResult& r : g_podcastResults) {
            std::string line = r.name;
            if (!r.artist.empty())
                line += " - " + r.artist;
            results_->Append(wxString::FromUTF8(line));
        }
        results_->Thaw();
        results_->SetSelection(0);
        results_->SetFocus();
        SayCount("%d results", static_cast<int>(g_podcastResults.size()));
    }

    const PodcastSearchResult* SelectedResult() const
    {
        const int line = results_->GetSelection();
        // Points into g_podcastResults, which the next SearchDone replaces; callers copy what they
        // keep.
        return line >= 0 && line < static_cast<int>(g_podcastResults.size()) ? &g_podcastResults[line] : nullptr;
    }

    void OnResultsKey(wxKeyEvent& event)
    {
        if (IsEnter(event.GetKeyCode()))
            Preview();
        else
            event.Skip();
    }

    void Preview()
    {
        const PodcastSearchResult* result = SelectedResult();
        if (!result)
            return;
        Say("Loading preview");
        // Shares g_playRequest with episode playback, so a preview and a play outdate each other.
        const int request = ++g_playRequest;
        StartWorker([feedUrl = result->feedUrl, request] {
            auto fetched = std::make_shared<FeedFetch>(Fetch(feedUrl));
            wxTheApp->CallAfter([fetched, request] {
                // Checked here as well, so a stale preview with no episodes stays silent. A failed
                // fetch leaves the episode list empty and is announced as "No episodes found".
                if (request != g_playRequest)
                    return;
                if (fetched->episodes.empty())
                    Say("No episodes found");
                else
                    PlayWhenStillWanted(request, {fetched->episodes.front().enclosureUrl}, {});
            });
        });
    }

    void SubscribeToResult()
    {
        const PodcastSearchResult* result = SelectedResult();
        if (!result) {
            Say("Select a podcast first");
            return;
        }
        // Subscribes with the search result's name, without fetching the feed.
        const int id = AddPodcastSubscription(result->name, result->feedUrl, "");
        if (id < 1) {
            Say("Already subscribed or failed");
            return;
        }
        FillSubscriptionsAt(id);
        Say("Subscribed");
    }

    void AddByUrl()
    {
        const std::optional<FeedAddress> address = AskFeedAddress(this);
        // No address means the ask dialog was cancelled.
        if (!address)
            return;
        Say("Fetching feed");
        // The login serves this one fetch and is not kept anywhere.
        StartWorker([token = std::weak_ptr<DialogToken>(token_), a = *address] {
            auto fetched = std::make_shared<FeedFetch>(Fetch(a.url, a.user, a.password));
            // Only the URL goes back to the UI thread; user and password end with the worker.
            BackToDialog(token, [fetched, url = a.url](PodcastDialog& d) { d.FeedAdded(*fetched, url); });
        });
    }

    void FeedAdded(const FeedFetch& fetched, const std::string& url)
    {
        if (!fetched.ok) {
            Say("Failed to fetch feed");
            ShowTextWindow(this, Text("Podcast Fetch Failed"),
                           wxString::FromUTF8(FeedDiagnosticsText(url, fetched.diagnostics)));
            return;
        }
        // The channel title names the subscription, with "Unknown Podcast" when the feed gives
        // none.
        const std::string name =
            fetched.channelTitle.empty() ? TranslateUtf8("Unknown Podcast") : fetched.channelTitle;
        const int id = AddPodcastSubscription(name, url, "");
        if (id < 1) {
            Say("Already subscribed or failed");
            return;
        }
        FillSubscriptionsAt(id);
        Say("Podcast added");
    }

    // Owned only by the dialog; workers and callbacks hold weak copies.
    std::shared_ptr<DialogToken> token_;
    std::vector<PodcastSubscription> subs_;
    // Request numbers compared in EpisodesLoaded and SearchDone.
    int loadRequest_ = 0;
    int searchRequest_ = 0;
    wxNotebook* notebook_ = nullptr;
    wxStaticText* subscriptionsLabel_ = nullptr;
    wxListBox* subscriptions_ = nullptr;
    wxStaticText* episodesLabel_ = nullptr;
    wxListBox* episodes_ = nullptr;
    wxTextCtrl* description_ = nullptr;
    wxStaticText* termLabel_ = nullptr;
    wxTextCtrl* term_ = nullptr;
    wxButton* searchButton_ = nullptr;
    wxStaticText* resultsLabel_ = nullptr;
    wxListBox* results_ = nullptr;
};

}  // namespace

void ShowPodcastDialog(wxWindow* owner)
{
    // The dialog lives on the stack and is destroyed when ShowModal returns. Workers it started
    // may still be running then.
    PodcastDialog dialog(owner);
    dialog.ShowModal();
}

void StopPodcastWorkers()
{
    // Waits for the workers that g_workers started; closing a dialog does not wait for them.
    g_workers.JoinAll();
}
