/*
 * Runs the user-facing side of an update with wxWidgets: reporting a check's result, asking before
 * a download, showing download progress in a modal dialog and reporting how an install ended.
 * ShowUpdateResult is the entry point once a check finishes. It asks the user, then
 * DownloadWithDialog starts a background download whose worker posts messages back to the UI
 * thread through a weak DialogToken. InstallUpdate and FinishUpdateInstall bracket the install
 * worker, and the file-level flags keep these steps from overlapping: a result arriving during a
 * conversation or an install is dropped, and an install that arrives while the offer is still open
 * waits until ShowUpdateResult returns. Messages are shown and also spoken through Announce.
 */
#include "update/UpdateDialogs.h"

#include "i18n/TranslateWx.h"
#include "i18n/Translations.h"
#include "platform/Clock.h"
#include "platform/Paths.h"
#include "speech/AnnouncementQueue.h"
#include "speech/CaptureEngine.h"
#include "ui/Accessibility.h"
#include "ui/MessageBox.h"
#include "update/ReleaseCheck.h"
#include "update/UpdateInstall.h"
#include "update/UpdateWorkers.h"
#include "update/Version.h"

#include <wx/app.h>
#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/gauge.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <mutex>
#include <optional>
#include <unistd.h>

namespace {

constexpr int kProgressBarId = 996;
constexpr int kStatusTextId = 997;
// Spoken progress: each tenth of the way, but not more often than this.
constexpr std::uint32_t kSpokenStepGapMs = 2000;
// Without a known size: the amount so far, this often.
constexpr std::uint32_t kSpokenAmountGapMs = 5000;

// Text gives a wxString for controls, Utf8 a std::string for speech and formatting.
wxString Text(const char* english)
{
    return wxString::FromUTF8(Translate(english));
}

std::string Utf8(const char* english)
{
    return TranslateUtf8(english);
}

bool g_updateDialogShown = false;                 // ShowUpdateResult is in its own loop
bool g_installing = false;                        // the install worker has the file
// Holds an install that InstallUpdate received while g_updateDialogShown was set.
std::optional<DownloadedUpdate> g_deferredInstall;

// The download worker outlives a closed dialog; it reaches it only through this.
struct DialogToken {
    // Guards dialog, which the destructor clears on the UI thread.
    std::mutex mutex;
    class ProgressDialog* dialog = nullptr;
};

class ProgressDialog : public wxDialog {
public:
    ProgressDialog(wxWindow* owner, std::shared_ptr<UpdateProgress> progress)
        : wxDialog(owner, wxID_ANY, "Downloading Update"), progress_(std::move(progress)),
          token_(std::make_shared<DialogToken>())
    {
        // Set before Poster can be called, so every posted message can reach the dialog.
        token_->dialog = this;
        auto* sizer = new wxBoxSizer(wxVERTICAL);
        bar_ = new wxGauge(this, kProgressBarId, 100, wxDefaultPosition, wxSize(360, -1));
        // These English labels are translated by TranslateDialog below, once all controls exist.
        status_ = new wxStaticText(this, kStatusTextId, "Preparing download...");
        auto* cancel = new wxButton(this, wxID_CANCEL, "Cancel");
        sizer->Add(bar_, 0, wxEXPAND | wxALL, 10);
        sizer->Add(status_, 0, wxEXPAND | wxLEFT | wxRIGHT, 10);
        sizer->Add(cancel, 0, wxALIGN_RIGHT | wxALL, 10);
        SetSizerAndFit(sizer);
        TranslateDialog(this);
        SetAccessibleName(bar_, Text("Download progress"));
        // Escape acts as the Cancel button, so it runs the same handler.
        SetEscapeId(wxID_CANCEL);
        cancel->SetDefault();
        cancel->SetFocus();
        Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Cancel(); }, wxID_CANCEL);
        // Closing the window also goes through Cancel, so the download is told to stop whichever
        // way the dialog ends.
        Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) { Cancel(); });
        CentreOnParent();
    }

    ~ProgressDialog() override
    {
        // The dialog lives on DownloadWithDialog's stack; after this, a message posted late finds
        // a null pointer and is dropped.
        std::lock_guard lock(token_->mutex);
        token_->dialog = nullptr;
    }

    // What the worker posts, delivered on the UI thread.
    UpdateDialogPost Poster() const
    {
        // Weak, so pending calls do not keep the token alive; once the dialog and its token are
        // gone, lock() fails.
        std::weak_ptr<DialogToken> token = token_;
        return [token](unsigned message, const std::string& error) {
            wxTheApp->CallAfter([token, message, error] {
                if (auto t = token.lock()) {
                    ProgressDialog* dialog = nullptr;
                    {
                        std::lock_guard lock(t->mutex);
                        // The pointer is copied under the lock, and Receive runs outside it.
                        dialog = t->dialog;
                    }
                    if (dialog)
                        dialog->Receive(message, error);
                }
            });
        };
    }

    bool Failed() const { return failed_; }
    bool Cancelled() const { return cancelled_; }
    const std::string& Error() const { return error_; }

private:
    void Cancel()
    {
        progress_->cancelled.store(true);
        cancelled_ = true;
        // A close event can come after the modal loop has already ended.
        if (IsModal())
            EndModal(wxID_CANCEL);
    }

    void Receive(unsigned message, const std::string& error)
    {
        // After Cancel, or once the loop has ended, a late DONE or FAILED changes nothing.
        if (!IsModal() || cancelled_)
            return;
        switch (message) {
        case msg::WM_UPDATE_PROGRESS:
            ShowProgress();
            break;
        case msg::WM_UPDATE_DONE:
            Announce(Utf8("Download complete."), true);
            EndModal(wxID_OK);
            break;
        case msg::WM_UPDATE_FAILED:
            // DownloadWithDialog reads failed_ and error_ after ShowModal returns.
            failed_ = true;
            error_ = error;
            EndModal(wxID_CANCEL);
            break;
        default:
            break;
        }
    }

    void ShowProgress()
    {
        const std::uint64_t received = progress_->received.load();
        const std::uint64_t total = progress_->total.load();
        // 30 MiB of 120 MiB gives 25; a received count above the total is held at 100, and an
        // unknown total leaves the bar at 0.
        const int percent = total ? static_cast<int>(std::min<std::uint64_t>(received * 100 / total, 100)) : 0;
        char text[256];
        if (total)
            std::snprintf(text, sizeof text, Translate("Downloading: %.1f MB / %.1f MB (%d%%)"),
                          received / 1048576.0, total / 1048576.0, percent);
        else
            std::snprintf(text, sizeof text, Translate("Downloading: %.1f MB"), received / 1048576.0);
        bar_->SetValue(percent);
        status_->SetLabel(wxString::FromUTF8(text));

        // Unsigned subtraction below still gives the elapsed time when the tick count wraps.
        const std::uint32_t now = TickCount();
        // At 25% with spokenStep_ 0 and 2 s passed, it speaks and records step 2; the next spoken
        // step is at 30% or later.
        const bool step = total && percent / 10 > spokenStep_ && now - spokenAt_ >= kSpokenStepGapMs;
        const bool amount = !total && now - spokenAt_ >= kSpokenAmountGapMs;
        // The final step is left to the "Download complete." message.
        if ((step || amount) && percent < 100) {
            spokenStep_ = percent / 10;
            spokenAt_ = now;
            Announce(std::string(text), true);
        }
    }

    std::shared_ptr<UpdateProgress> progress_;
    std::shared_ptr<DialogToken> token_;
    wxGauge* bar_ = nullptr;
    wxStaticText* status_ = nullptr;
    bool failed_ = false;
    bool cancelled_ = false;
    std::string error_;
    int spokenStep_ = 0;
    // The first spoken update comes at least one gap after the dialog opens.
    std::uint32_t spokenAt_ = TickCount();
};

std::string OfferText(const ReleaseInfo& info)
{
    const std::string build = CurrentBuildId();
    std::string text = Utf8("A new version of Corvane is available!") + "\n\n" + Utf8("Current version: ") +
                       CurrentVersion() + (build.empty() ? "" : " (" + build + ")") + "\n" +
                       Utf8("Latest version: ") + info.latestVersion;
    // The commit is cut to 7 characters, the length EvaluateReleaseList compares.
    if (!info.commit.empty())
        text += " (" + info.commit.substr(0, 7) + ")";
    return text + "\n\n" + Utf8("Do you want to download and install the update?");
}

bool AskToInstall(wxWindow* frame, const std::string& text)
{
    const wxString caption = Text("Update Available");
    CaptureMessageBox(caption.utf8_string(), text);
    wxMessageDialog ask(frame, wxString::FromUTF8(text), caption, wxYES_NO | wxYES_DEFAULT | wxICON_INFORMATION);
    ask.SetYesNoLabels(Text("BTN_YES"), Text("BTN_NO"));
    // Only Yes returns true; closing the dialog does not.
    return ask.ShowModal() == wxID_YES;
}

// Downloads with the progress dialog; returns when the dialog is gone.
void DownloadWithDialog(wxWindow* frame, const ReleaseInfo& info)
{
    // Shared with the worker, which fills in the counts and reads the cancelled flag.
    auto progress = std::make_shared<UpdateProgress>();
    ProgressDialog dialog(frame, progress);
    // The dialog must exist before this call, because Poster reaches it through its token.
    StartUpdateDownload(info, ChooseDownload(info, IsInstalledCopy()), progress, dialog.Poster());
    dialog.ShowModal();
    // A cancelled download ends silently; only a failure is spoken and shown.
    if (dialog.Failed() && !dialog.Cancelled()) {
        const std::string error = dialog.Error().empty() ? Utf8("Failed to download update.") : dialog.Error();
        Announce(error, true);
        ShowMessageBox(wxString::FromUTF8(error), Text("Error"), wxOK | wxICON_ERROR, frame);
    }
}

}  // namespace

void CheckForUpdatesCommand()
{
    Announce(Utf8("Checking for updates..."), true);
    StartUpdateCheck(false);
}

void ShowUpdateResult(wxWindow* frame, const ReleaseInfo& info)
{
    // One conversation at a time; a second result (the start-up check
    // landing during a manual one, or while an update installs) has nothing
    // new to say.
    if (g_updateDialogShown || g_installing)
        return;
    if (!info.error.empty()) {
        // The automatic start-up check reports neither errors nor an up-to-date result.
        if (!info.silent)
            ShowMessageBox(wxString::FromUTF8(info.error), Text("Check for Updates"), wxOK | wxICON_ERROR, frame);
        return;
    }
    if (!info.available) {
        if (!info.silent) {
            const char* key = "No updates available. You are running the latest version.";
            Announce(Utf8(key), true);
            ShowMessageBox(Text(key), Text("Check for Updates"), wxOK | wxICON_INFORMATION, frame);
        }
        return;
    }

    // Set across the nested modal loops, so InstallUpdate defers an install that arrives during
    // them.
    g_updateDialogShown = true;
    Announce(Utf8("Update available. ") + info.latestVersion, true);
    if (AskToInstall(frame, OfferText(info)))
        DownloadWithDialog(frame, info);
    g_updateDialogShown = false;
    if (g_deferredInstall) {
        // Copied before reset, and run after the flag is cleared so InstallUpdate does not defer
        // it again.
        const DownloadedUpdate file = *g_deferredInstall;
        g_deferredInstall.reset();
        InstallUpdate(frame, file);
    }
}

void InstallUpdate(wxWindow*, const DownloadedUpdate& file)
{
    // Arrived while the progress dialog was still closing: after it.
    if (g_updateDialogShown) {
        g_deferredInstall = file;
        return;
    }
    // Cleared in FinishUpdateInstall; until then ShowUpdateResult drops every result.
    g_installing = true;
    if (file.kind == UpdateFileKind::Installer)
        Announce(Utf8("Installing the update..."), true);
    StartUpdateInstall(file, ExecutablePath(), getpid());
}

void FinishUpdateInstall(wxWindow* frame, const InstallResult& result)
{
    // Cleared first, so every outcome allows later checks.
    g_installing = false;
    const auto error = [frame](const std::string& text) {
        Announce(text, true);
        ShowMessageBox(wxString::FromUTF8(text), Text("Update Error"), wxOK | wxICON_ERROR, frame);
    };
    switch (result.outcome) {
    case InstallOutcome::Started:
        if (frame)
            frame->Close(true);
        break;
    case InstallOutcome::Installed: {
        // Said before closing: speech stops when the program ends.
        const char* key = "The update was installed. Corvane restarts.";
        Announce(Utf8(key), true);
        // The box waits for OK, so the restart and the close come only after the user has read it.
        ShowMessageBox(Text(key), Text("Update"), wxOK | wxICON_INFORMATION, frame);
        StartUpdateRestart(ExecutablePath(), getpid());
        if (frame)
            frame->Close(true);
        break;
    }
    case InstallOutcome::PackageFailed: {
        char text[512];
        // The status from the result fills the %d.
        std::snprintf(text, sizeof text, Translate("The update could not be installed: apt-get ended with status %d."),
                      result.status);
        error(text);
        break;
    }
    case InstallOutcome::FileMissing:
        error(Utf8("Update file not found. The download may have failed."));
        break;
    case InstallOutcome::LaunchFailed:
        // The message depends on whether the package installer or the update script failed to
        // start.
        error(Utf8(result.kind == UpdateFileKind::Installer ? "Failed to launch installer."
                                                            : "Failed to launch update script."));
        break;
    }
}
