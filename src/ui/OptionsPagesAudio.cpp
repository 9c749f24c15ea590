// The Options pages about effects, the audio engine, YouTube and the tempo
// and MIDI engines.
#include "ui/OptionsForm.h"

#include "i18n/Translations.h"
#include "ui/MessageBox.h"
#include "ui/OptionsActions.h"
#include "youtube/YouTubeCache.h"

#include <wx/button.h>
#include <wx/filedlg.h>
#include <wx/textctrl.h>
#include <wx/toplevel.h>

#include <cstdio>

namespace {

// Looks up the English text in the current language and converts the UTF-8 result for wx.
wxString Text(const char* english)
{
    return wxString::FromUTF8(Translate(english));
}

// An existing file chosen in the open-file dialog; empty when cancelled.
wxString ChooseFile(wxWindow* near, const char* title, const char* filters)
{
    // The top-level parent of the button makes the file dialog modal over the Options dialog. The
    // title is translated but the filter string is not. wxFD_FILE_MUST_EXIST only lets an existing
    // file be picked.
    wxFileDialog dialog(wxGetTopLevelParent(near), Text(title), "", "", filters, wxFD_OPEN | wxFD_FILE_MUST_EXIST);
    return dialog.ShowModal() == wxID_OK ? dialog.GetPath() : wxString();
}

void ClearYouTubeCache(wxWindow* near)
{
    wxWindow* owner = wxGetTopLevelParent(near);
    const wxString caption = Text("Clear YouTube cache");
    // The question is built from the cache size measured before asking, so it shows the size as it
    // is when the user decides.
    const wxString question = wxString::FromUTF8(ClearCacheQuestion(CacheSize()));
    // Any answer but Yes, including closing the box, leaves the cache alone.
    if (ShowMessageBox(question, caption, wxYES_NO | wxICON_QUESTION, owner) != wxYES)
        return;
    // The count of removed entries goes into the confirmation text.
    const int removed = ClearCache();
    ShowMessageBox(wxString::FromUTF8(ClearCacheResult(removed)), caption, wxOK | wxICON_INFORMATION, owner);
}

}  // namespace

// The checks are bound to streamParams 0 to 3 and to dspSwitches 1 to 7, while reverb is a list
// rather than a switch. The on-screen order does not follow the index order: 3D audio (7) comes
// before convolution (6).
void BuildEffectsPage(OptionsForm& form)
{
    OptionsChoices& c = form.Choices();
    form.Note(1050, "Stream effects ([ ] to cycle, Up/Down to adjust):");
    form.Check(550, "&Volume (0-400%)", c.streamParams[0]);
    form.Check(551, "&Pitch (-12 to +12 semitones)", c.streamParams[1]);
    form.Check(552, "&Tempo (-50% to +100%)", c.streamParams[2]);
    form.Check(553, "Playback &Rate (0.5x - 2x)", c.streamParams[3]);
    // rateStepItem 0 is "0.01x" and 1 is "Semitone".
    form.Choice(1051, "Step:", 554, {"0.01x", "Semitone"}, c.rateStepItem);
    form.Note(1052, "DSP effects (enable to add their parameters to cycle list):");
    // reverbItem 0 is "Off"; 1 to 3 pick the three reverb kinds in the order listed.
    form.Choice(1053, "Re&verb:", 560, {"Off", "Freeverb (Musical)", "DX8 (DirectX)", "I3DL2 (Environmental)"},
                c.reverbItem);
    form.Check(561, "&Echo", c.dspSwitches[1]);
    form.Check(562, "E&Q (Bass/Mid/Treble)", c.dspSwitches[2]);
    form.Check(563, "&Compressor", c.dspSwitches[3]);
    form.Check(564, "&Stereo Width (0-200%)", c.dspSwitches[4]);
    form.Check(565, "Ce&nter Cancel (-100 to +100%)", c.dspSwitches[5]);
    form.Check(566, "&3D Audio (HRTF/Binaural)", c.dspSwitches[7]);
    form.Check(920, "Co&nvolution Reverb", c.dspSwitches[6]);
    // Read-only, so Store leaves impulseResponseName alone; this edit only shows the name the
    // button's handler sets.
    wxTextCtrl* irName = form.Edit(1054, "IR File:", 921, c.impulseResponseName, wxTE_READONLY);
    // besideLast puts "..." at the end of the IR File row.
    wxButton* chooseIr = form.Button(922, "...", true);
    // Acts at once: Cancel keeps the new file.
    chooseIr->Bind(wxEVT_BUTTON, [chooseIr, irName](wxCommandEvent&) {
        // The filter string alternates description and pattern, split by "|", and the first pair
        // is the default.
        const wxString path = ChooseFile(chooseIr, "Select Impulse Response file",
                                         "IR Files (*.wav;*.flac;*.ogg;*.mp3)|*.wav;*.flac;*.ogg;*.mp3|"
                                         "WAV Files (*.wav)|*.wav|FLAC Files (*.flac)|*.flac|All Files (*.*)|*");
        // An empty path means the picker was cancelled. Otherwise the UTF-8 path goes to
        // UseImpulseResponse, and the name it returns is what the edit shows.
        if (!path.empty())
            irName->SetValue(wxString::FromUTF8(UseImpulseResponse(path.utf8_string())));
    });
}

void BuildAdvancedPage(OptionsForm& form)
{
    OptionsChoices& c = form.Choices();
    form.Note(1060, "Audio buffer settings (changes apply on next file load):");
    // Each list index picks an entry of its array, and the entry is printed through "%d ms", so a
    // value of 500 reads "500 ms".
    form.Choice(1061, "&Buffer size:", 570, NumberItems(kBufferSizes, "%d ms"), c.bufferSizeItem);
    form.Choice(1062, "&Update period:", 571, NumberItems(kUpdatePeriods, "%d ms"), c.updatePeriodItem);
    form.Note(1063, "Lower values reduce latency but may cause audio glitches.");
    // tempoAlgorithmItem 0, 1 and 2 match the SoundTouch, Speedy and Signalsmith pages that
    // follow.
    form.Choice(1064, "Tempo/pitch &algorithm (changes apply on next file load):", 572,
                {"SoundTouch (BASS_FX) - Fast, good for speech", "Speedy (Google) - Nonlinear speech speedup",
                 "Signalsmith Stretch - High quality time/pitch"},
                c.tempoAlgorithmItem);
    form.Note(1065, "EQ frequencies (Hz) - changes apply on next EQ enable:");
    // The frequencies are edited as free text; the ranges in the labels are not checked here.
    form.Edit(1066, "Bass (20-500):", 573, c.eqBassFreq);
    form.Edit(1067, "Mid (200-5k):", 574, c.eqMidFreq);
    form.Edit(1068, "Treble (2k-20k):", 575, c.eqTrebleFreq);
    form.Check(576, "&Legacy volume (faster, but affects recordings)", c.legacyVolume);
    form.Check(577, "Disable &batch delay (only catches one file at a time)", c.disableBatchDelay);
    // The reset runs on the click itself, apart from Store, so OK and Cancel have no bearing on
    // it.
    form.Button(578, "Reset station/podcast &order to alphabetical", false)
        ->Bind(wxEVT_BUTTON, [](wxCommandEvent&) { ResetStationAndPodcastOrder(); });
}

void BuildYouTubePage(OptionsForm& form)
{
    OptionsChoices& c = form.Choices();
    // wxTE_PASSWORD masks the key as it is typed, and SetMaxLength keeps it to 511 characters. The
    // edit is not read-only, so Store still saves it.
    form.Edit(1071, "YouTube Data &API key (optional, enables search):", 762, c.apiKey, wxTE_PASSWORD)
        ->SetMaxLength(511);
    form.Note(1072, "Get an API key from: console.cloud.google.com");
    form.Note(1073, "Without API key, yt-dlp will be used for search (slower).");
    form.Check(763, "Clear cache when Corvane closes", c.clearCacheOnExit);
    wxButton* clear = form.Button(764, "Clear cache now...", false);
    // The button is captured so the message boxes can find the top-level window above it.
    clear->Bind(wxEVT_BUTTON, [clear](wxCommandEvent&) { ClearYouTubeCache(clear); });
    // The limit is kept as text; the rule that 0 means unlimited is only stated in the label.
    form.Edit(766, "Limit cache size (MB, 0 = unlimited):", 765, c.cacheLimitMB);
    form.Check(767, "Update the YouTube extractor automatically", c.autoUpdateExtractor);
}

void BuildSoundTouchPage(OptionsForm& form)
{
    OptionsChoices& c = form.Choices();
    form.Note(1080, "SoundTouch settings (changes apply on next file load):");
    form.Check(580, "&Anti-alias filter", c.antiAliasFilter);
    // The lengths are printed with a bare "%d", so they show as plain numbers.
    form.Choice(1081, "AA filter &length:", 581, NumberItems(kAAFilterLengths, "%d"), c.aaFilterLengthItem);
    form.Check(582, "&Quick algorithm (lower quality, less CPU)", c.quickAlgorithm);
    form.Check(586, "&Prevent click (reduces artifacts)", c.preventClick);
    form.Choice(1082, "&Interpolation:", 587, {"Linear", "Cubic", "Shannon"}, c.interpolationItem);
    // Sequence, seek window and overlap are kept as text.
    form.Edit(1083, "&Sequence (ms):", 583, c.sequenceMs);
    form.Edit(1084, "See&k window:", 584, c.seekWindowMs);
    form.Edit(1085, "&Overlap:", 585, c.overlapMs);
    form.Note(1086, "(0 = automatic for Sequence/Seek window)");
}

void BuildSpeedyPage(OptionsForm& form)
{
    form.Note(1090, "Google Speedy algorithm settings:");
    form.Note(1091, "Speedy uses nonlinear speedup optimized for speech.");
    form.Note(1092, "It compresses vowels more than consonants for clarity.");
    // The page's only stored field, reached through Choices() without a local alias.
    form.Check(610, "&Enable nonlinear speedup (recommended for speech)", form.Choices().nonlinearSpeedup);
}

void BuildSignalsmithPage(OptionsForm& form)
{
    OptionsChoices& c = form.Choices();
    form.Note(1100, "Signalsmith Stretch settings (changes apply on next file load):");
    form.Choice(1101, "&Quality preset:", 615, {"Default (higher quality)", "Cheaper (lower CPU)"},
                c.signalsmithPresetItem);
    // Kept as text; the ranges in the notes below are advice only.
    form.Edit(1102, "&Tonality limit (Hz, 0 = auto):", 616, c.tonalityLimit);
    form.Note(1103, "Higher tonality limits preserve more harmonics during pitch shift.");
    form.Note(1104, "Use 0 for automatic, or 4000-8000 for speech, 8000-16000 for music.");
}

void BuildMidiPage(OptionsForm& form)
{
    OptionsChoices& c = form.Choices();
    form.Note(1110, "MIDI playback settings (BASSMIDI):");
    // Unlike the IR file edit, this one is editable, so Store saves whatever is typed or picked.
    wxTextCtrl* font = form.Edit(1111, "&SoundFont (.sf2/.sf3):", 620, c.soundFont);
    wxButton* browse = form.Button(621, "&Browse...", true);
    // The choice only fills the edit; OK stores it.
    browse->Bind(wxEVT_BUTTON, [browse, font](wxCommandEvent&) {
        const wxString path = ChooseFile(browse, "Select SoundFont file",
                                         "SoundFont Files (*.sf2;*.sf3;*.sfz)|*.sf2;*.sf3;*.sfz|All Files (*.*)|*");
        if (!path.empty())
            font->SetValue(path);
    });
    // The 1 to 1000 range in the note below is not enforced by the edit.
    form.Edit(1112, "Ma&x voices (polyphony):", 622, c.maxVoices);
    form.Note(1113, "(1-1000, default 128)");
    form.Check(623, "Use s&inc interpolation (higher quality, more CPU)", c.sincInterp);
}
