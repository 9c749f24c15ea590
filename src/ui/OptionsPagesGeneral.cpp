// The Options pages about playing, recording, downloads, speech and seeking.
#include "ui/OptionsForm.h"

#include "i18n/Translations.h"

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/dirdlg.h>
#include <wx/textctrl.h>
#include <wx/toplevel.h>

#include <cstdio>

namespace {

// A folder browser whose choice goes into `edit`.
void BrowseFolderInto(wxButton* button, wxTextCtrl* edit, const char* title)
{
    // The title is captured as a pointer, so it must live as long as the button; the callers here
    // pass literals. The folder dialog opens on the edit's current text.
    button->Bind(wxEVT_BUTTON, [button, edit, title](wxCommandEvent&) {
        wxDirDialog dialog(wxGetTopLevelParent(button), wxString::FromUTF8(Translate(title)), edit->GetValue(),
                           wxDD_DEFAULT_STYLE | wxDD_NEW_DIR_BUTTON);
        // Cancel leaves the edit as it was. OK only fills the edit, and the path reaches its field
        // through Store.
        if (dialog.ShowModal() == wxID_OK)
            edit->SetValue(dialog.GetPath());
    });
}

}  // namespace

void BuildPlaybackPage(OptionsForm& form)
{
    OptionsChoices& c = form.Choices();
    // The names are copied in the order of c.devices, so deviceItem indexes that list.
    std::vector<std::string> devices;
    for (const DeviceChoice& d : c.devices)
        devices.push_back(d.name);
    form.Choice(1000, "&Output device:", 502, devices, c.deviceItem);
    form.Check(503, "&Allow volume above 100%", c.allowAmplify);
    form.Check(504, "&Remember playback state on exit", c.rememberState);
    // rememberPosItem 0 is "Off", and 1 to 6 are the minute thresholds in the order listed.
    form.Choice(1001, "Remember p&osition if longer than:", 505,
                {"Off", "5 minutes", "10 minutes", "20 minutes", "30 minutes", "45 minutes", "60 minutes"},
                c.rememberPosItem);
    form.Check(531, "&Bring window to front when opening files", c.bringToFront);
    form.Check(532, "&Load all files in folder when opening single file", c.loadFolder);
    form.Check(539, "&Minimize to system tray", c.minimizeToTray);
    form.Check(507, "Show &track name in window title", c.showTitleInWindow);
    form.Check(901, "Auto-ad&vance to next playlist item", c.autoAdvance);
    form.Check(904, "&Follow playback in playlist dialog", c.playlistFollow);
    form.Check(998, "Check for &updates on startup", c.checkForUpdates);
    form.Check(999, "Allow &multiple instances", c.allowMultipleInstances);
    form.Check(548, "Register all supported &file types", c.registerFileTypes);
    form.Edit(903, "Re&wind on pause (ms):", 902, c.rewindOnPauseMs);
    // "%d%%" prints a literal percent sign, so a step of 5 reads "5%".
    form.Choice(1002, "Volu&me step:", 506, NumberItems(kVolumeStepPercents, "%d%%"), c.volumeStepItem);
    // List items are never translated, so each language keeps its own name; languageItem 0 is
    // English and 1 is French.
    form.Choice(1311, "Lan&guage:", 1310, {"English", "Français"}, c.languageItem);
}

void BuildRecordingPage(OptionsForm& form)
{
    OptionsChoices& c = form.Choices();
    form.Note(1010, "Record audio output to file. Press R to toggle recording.");
    wxTextCtrl* folder = form.Edit(1011, "&Output folder:", 830, c.recordingPath);
    // The Browse button sits at the end of the Output folder row and fills that edit.
    BrowseFolderInto(form.Button(831, "&Browse...", true), folder, "Select recording output folder");
    form.Edit(1012, "Filename &template:", 832, c.recordingTemplate);
    // Note passes the text through without formatting, so the % codes are shown as written.
    form.Note(1013, "(Uses strftime format: %Y=year, %m=month, %d=day, %H=hour, %M=min, %S=sec)");
    wxChoice* format = form.Choice(1014, "&Format:", 833, {"WAV (lossless)", "MP3", "OGG Vorbis", "FLAC (lossless)"},
                                   c.recordingFormatItem);
    wxChoice* bitrate = form.Choice(1015, "&Bitrate:", 834, NumberItems(kRecordingBitrates, "%d kbps"),
                                    c.recordingBitrateItem);
    form.Note(1016, "(Bitrate only applies to MP3 and OGG formats)");
    // Only the lossy formats have a bitrate.
    auto lossy = [format] { return format->GetSelection() == 1 || format->GetSelection() == 2; };
    // Sets the starting state from the loaded format, before any change event fires.
    bitrate->Enable(lossy());
    format->Bind(wxEVT_CHOICE, [bitrate, lossy](wxCommandEvent& e) {
        bitrate->Enable(lossy());
        // Skip lets any other handler of this choice event still run.
        e.Skip();
    });
}

void BuildDownloadsPage(OptionsForm& form)
{
    OptionsChoices& c = form.Choices();
    form.Note(1020, "Configure podcast episode download settings.");
    wxTextCtrl* folder = form.Edit(1021, "&Downloads folder:", 980, c.downloadsPath);
    BrowseFolderInto(form.Button(981, "&Browse...", true), folder, "Select downloads folder");
    form.Check(982, "&Organize downloads into folders by feed title", c.organizeByFeed);
}

void BuildSpeechPage(OptionsForm& form)
{
    OptionsChoices& c = form.Choices();
    form.Note(1030, "Configure speech feedback for various events.");
    form.Check(840, "&Announce track changes", c.speakTrackChange);
    form.Check(841, "Speak &volume when adjusted", c.speakVolume);
    form.Check(842, "Speak &effect value when adjusted", c.speakEffect);
    form.Check(843, "Announce YouTube effects activation", c.speakYouTubeEffects);
}

void BuildMovementPage(OptionsForm& form)
{
    struct SeekBox {
        int id;
        const char* label;
    };
    // Seek amounts 0..11, in cycle order.
    static constexpr SeekBox kSeekBoxes[] = {
        {510, "&1 second"}, {511, "&5 seconds"}, {512, "1&0 seconds"}, {513, "&30 seconds"},
        {514, "1 &minute"}, {515, "5 m&inutes"}, {516, "10 min&utes"}, {545, "3&0 minutes"},
        {546, "1 &hour"},   {517, "1 &track"},   {518, "5 t&racks"},   {519, "10 trac&ks"},
    };
    OptionsChoices& c = form.Choices();
    form.Note(1040, "Seek amounts (use , and . to cycle):");
    // Twelve entries, so seekAmounts needs at least twelve.
    for (size_t i = 0; i < std::size(kSeekBoxes); ++i)
        form.Check(kSeekBoxes[i].id, kSeekBoxes[i].label, c.seekAmounts[i]);
    form.Check(900, "1 c&hapter (if available)", c.chapterSeek);
}
