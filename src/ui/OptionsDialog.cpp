#include "ui/OptionsDialog.h"

#include "hotkeys/HotkeysPage.h"
#include "i18n/TranslateWx.h"
#include "i18n/Translations.h"
#include "platform/Paths.h"
#include "storage/Settings.h"
#include "ui/Accessibility.h"
#include "ui/DialogKeys.h"
#include "ui/MessageBox.h"
#include "ui/OptionsApply.h"
#include "ui/OptionsForm.h"

#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/frame.h>
#include <wx/menu.h>
#include <wx/notebook.h>
#include <wx/panel.h>
#include <wx/sizer.h>

namespace {

constexpr int kDialogId = 500;
constexpr int kNotebookId = 501;

struct Tab {
    const char* label;
    void (*build)(OptionsForm&);  // null: a page built elsewhere
};

constexpr Tab kTabs[] = {
    {"Playback", BuildPlaybackPage},
    {"Recording", BuildRecordingPage},
    {"Downloads", BuildDownloadsPage},
    {"Speech", BuildSpeechPage},
    {"Movement", BuildMovementPage},
    {"Global Hotkeys", nullptr},
    {"Effects", BuildEffectsPage},
    {"Advanced", BuildAdvancedPage},
    {"YouTube", BuildYouTubePage},
    {"SoundTouch", BuildSoundTouchPage},
    {"Speedy", BuildSpeedyPage},
    {"Signalsmith", BuildSignalsmithPage},
    {"MIDI", BuildMidiPage},
};

void LanguageChanged(wxWindow* owner)
{
    if (auto* frame = dynamic_cast<wxFrame*>(owner)) {
        if (wxMenuBar* bar = frame->GetMenuBar()) {
            TranslateMenu(bar);
            bar->Refresh();
        }
    }
    ShowMessageBox(wxString::FromUTF8(Translate("Language change will fully apply after restart.")), "Corvane",
                   wxOK | wxICON_INFORMATION, owner);
}

// The controls and the record they edit live as long as the window.
class OptionsDialog : public wxDialog {
public:
    explicit OptionsDialog(wxWindow* owner) : wxDialog(owner, kDialogId, "Options"), form_(choices_)
    {
        // A new user's recordings go to their music folder.
        if (g_settings.recording.path.empty())
            g_settings.recording.path = XdgMusicDir();
        choices_ = ReadOptionsChoices(g_settings, DeviceChoices());

        auto* notebook = new wxNotebook(this, kNotebookId);
        for (const Tab& tab : kTabs) {
            wxWindow* page = nullptr;
            if (tab.build) {
                page = form_.StartPage(notebook);
                tab.build(form_);
            } else {
                page = new wxPanel(notebook);
                BuildGlobalHotkeysPage(page);
            }
            notebook->AddPage(page, wxString::FromUTF8(Translate(tab.label)));
        }

        auto* sizer = new wxBoxSizer(wxVERTICAL);
        sizer->Add(notebook, 1, wxEXPAND | wxALL, 7);
        // Plain labels: GTK's stock "_OK" and "_Cancel" would take Alt+O and
        // Alt+C from the pages' own mnemonics. Enter and Escape press them.
        auto* buttons = new wxStdDialogButtonSizer();
        auto* ok = new wxButton(this, wxID_OK);
        auto* cancel = new wxButton(this, wxID_CANCEL);
        ok->SetLabelMarkup("OK");
        cancel->SetLabelMarkup("Cancel");
        ok->SetDefault();
        buttons->AddButton(ok);
        buttons->AddButton(cancel);
        buttons->Realize();
        sizer->Add(buttons, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 7);
        SetSizerAndFit(sizer);
        TranslateDialog(this);
        form_.NameControls();
        // The tab strip takes the focus first; it answers to the dialog's name.
        SetAccessibleName(notebook, GetTitle());
        BindDialogPageKeys(*this, notebook);
        notebook->SetSelection(0);
        // The dialog opens on the page tabs, which say where the user is.
        notebook->SetFocus();
    }

    void Apply(wxWindow* owner)
    {
        form_.Store();
        OptionsApplyHooks hooks;
        hooks.languageChanged = [owner] { LanguageChanged(owner); };
        ApplyOptionsChoices(choices_, hooks);
    }

private:
    OptionsChoices choices_;
    OptionsForm form_;
};

}  // namespace

wxDialog* CreateOptionsDialog(wxWindow* owner)
{
    auto* dialog = new OptionsDialog(owner);
    // GTK sizes notebook pages only once they are shown: give every page
    // the notebook's width now so that its controls get their real sizes.
    auto* notebook = static_cast<wxNotebook*>(dialog->FindWindow(kNotebookId));
    const wxSize area = notebook->GetClientSize();
    for (size_t i = 0; i < notebook->GetPageCount(); ++i) {
        wxWindow* page = notebook->GetPage(i);
        page->SetSize(area);
        page->Layout();
    }
    return dialog;
}

void ShowOptionsDialog(wxWindow* owner)
{
    OptionsDialog dialog(owner);
    if (dialog.ShowModal() == wxID_OK)
        dialog.Apply(owner);
}
