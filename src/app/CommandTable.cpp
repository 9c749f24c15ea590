/*
 * Maps command numbers to the functions that carry them out. Each row of kRoutes covers an
 * inclusive range of ids, from first to last, and names the function that runs for any id in that
 * range. FindCommandRoute scans the rows in order and returns the first row whose range holds the
 * id. The small adapters here give dialog, tray and preset functions the shared (frame, id,
 * lParam) shape, and most of them redraw the window's title or status afterwards. A function that
 * handles a range receives the id itself, which lets one function tell Volume Up from Volume Down,
 * or find which preset slot was picked.
 */
#include "app/CommandTable.h"

#include "app/Commands.h"
#include "app/EffectCommands.h"
#include "app/FileCommands.h"
#include "app/InfoCommands.h"
#include "app/PlaybackCommands.h"
#include "app/SeekCommands.h"
#include "app/Lifecycle.h"
#include "app/MainFrame.h"
#include "desktop/MediaControl.h"
#include "effects/Presets.h"
#include "hotkeys/TrayIcon.h"
#include "i18n/Translations.h"
#include "platform/Paths.h"
#include "playlist/Playlist.h"
#include "storage/RecentFiles.h"
#include "ui/PresetMenu.h"
#include "storage/Settings.h"
#include "ui/MessageBox.h"
#include "podcasts/PodcastDialog.h"
#include "radio/RadioDialog.h"
#include "radio/StationDialog.h"
#include "scheduler/SchedulerDialog.h"
#include "ui/LayoutAudit.h"
#include "ui/OptionsDialog.h"
#include "update/UpdateDialogs.h"
#include "youtube/YouTubeCommands.h"
#include "youtube/YouTubeDialog.h"
#include "video/VideoWindow.h"

#include <wx/mimetype.h>
#include <wx/utils.h>

namespace {

// Close(true) forces the close, and the frame's close handler runs the shutdown steps, so File >
// Exit and the tray's Exit take the same path as Alt+F4.
void CloseMainWindow(MainFrame& frame, int, long)
{
    frame.Close(true);
}

// Title and status are redrawn once the dialog call returns, so the window shows the settings as
// they stand after the dialog.
void OptionsCommand(MainFrame& frame, int, long)
{
    ShowOptionsDialog(&frame);
    frame.RefreshTitle();
    frame.RefreshStatus();
}

// Same pattern as Options: the title and status are refreshed after the radio dialog returns.
void RadioCommand(MainFrame& frame, int, long)
{
    ShowRadioDialog(&frame);
    frame.RefreshTitle();
    frame.RefreshStatus();
}

void PodcastsCommand(MainFrame& frame, int, long)
{
    ShowPodcastDialog(&frame);
    frame.RefreshTitle();
    frame.RefreshStatus();
}

// Only the status is redrawn here; unlike the other dialog commands, the title is left as it was.
void ScheduleCommand(MainFrame& frame, int, long)
{
    ShowSchedulerDialog(&frame);
    frame.RefreshStatus();
}

void YouTubeCommand(MainFrame& frame, int, long) { OpenYouTubeDialog(&frame); }
void TestYouTubeCommand(MainFrame& frame, int, long) { TestYouTube(&frame); }
void ClearYouTubeCacheCommand(MainFrame& frame, int, long) { ClearCacheCommand(&frame); }

void AddStreamCommand(MainFrame& frame, int, long) { AddCurrentStreamToFavorites(&frame); }

// The audit receives a newly created options dialog to examine.
void LayoutAuditCommand(MainFrame& frame, int, long)
{
    RunLayoutAudit(&frame, CreateOptionsDialog(&frame));
}

void CheckUpdatesCommand(MainFrame&, int, long) { CheckForUpdatesCommand(); }

void HideToTrayCommand(MainFrame& frame, int, long) { HideToTray(&frame); }
void RestoreFromTrayCommand(MainFrame& frame, int, long) { RestoreFromTray(&frame); }
void ToggleWindowCommand(MainFrame& frame, int, long) { ToggleWindow(&frame); }

// Only the status is redrawn after the preset menu, since loading a preset changes what the status
// bar shows of the effects.
void PresetMenuCommand(MainFrame& frame, int, long)
{
    ShowPresetMenu(&frame);
    frame.RefreshStatus();
}
void SavePresetMenuCommand(MainFrame& frame, int, long) { SavePresetCommand(&frame); }
// The id's offset into the load range is the preset slot: 7003 minus LoadPresetFirst (7000) gives
// slot 3.
void LoadPresetMenuCommand(MainFrame& frame, int id, long)
{
    LoadPresetCommand(id - cmd::LoadPresetFirst);
    frame.RefreshStatus();
}
// Same offset rule as loading, so 7105 minus DeletePresetFirst (7100) gives slot 5; the status is
// not redrawn here.
void DeletePresetMenuCommand(MainFrame&, int id, long) { DeletePresetCommand(id - cmd::DeletePresetFirst); }

// QueueRecentFile turns the menu id into a queue index; a negative result means nothing was
// queued, and playback is then not started.
void PlayRecentFile(MainFrame& frame, int id, long)
{
    const int index = QueueRecentFile(id);
    if (index >= 0)
        StartQueueAt(frame, index, true);
}

// Opens a shipped document with the desktop's default program.
void OpenShippedDocument(MainFrame& frame, const std::string& name, const char* failure, const char* caption)
{
    // The document is looked up in the docs subfolder of the resource folder, for example
    // ResourceDir() + "/docs/readme.txt".
    const std::string path = ResourceDir() + "/docs/" + name;
    // When the file is missing, no launch is attempted. A missing file and a failed launch both
    // end in the same warning box, whose text and caption are translated when the box is shown.
    if (!PathExists(path) || !wxLaunchDefaultApplication(wxString::FromUTF8(path))) {
        ShowMessageBox(wxString::FromUTF8(Translate(failure)), wxString::FromUTF8(Translate(caption)),
                     wxOK | wxICON_WARNING, &frame);
    }
}

void OpenManual(MainFrame& frame, int, long)
{
    // Only the exact setting "fr" picks the French manual; every other language value falls back
    // to the English one.
    const bool french = g_settings.general.language == "fr";
    OpenShippedDocument(frame, french ? "manual_fr.html" : "manual_en.html",
                        "Could not open the manual. Make sure the docs folder is present alongside the corvane program.",
                        "Manual");
}

void OpenReadme(MainFrame& frame, int, long)
{
    OpenShippedDocument(frame, "readme.txt",
                        "Could not open readme.txt. Make sure the docs folder is present alongside the corvane program.",
                        "Readme");
}

// Ranges are inclusive at both ends and checked from top to bottom, so a new row must not overlap
// an earlier one unless the earlier row is meant to win. The device row starts at DeviceFirst + 1,
// so id 5000 itself finds no route. ToggleVolume + 3 spans 240 to 243, and ToggleEffect0 + 5 spans
// 244 to 249. The video row covers every id from Fullscreen (1200) to TakeScreenshot (1280),
// including the numbers between the named video commands.
const CommandRoute kRoutes[] = {
    {cmd::Open, cmd::Open, OpenFilesCommand, "Open"},
    {cmd::OpenUrl, cmd::OpenUrl, OpenUrlCommand, "Open URL"},
    {cmd::AddFolder, cmd::AddFolder, AddFolderCommand, "Add Folder"},
    {cmd::Options, cmd::Options, OptionsCommand, "Options"},
    {cmd::Radio, cmd::Radio, RadioCommand, "Radio"},
    {cmd::Podcasts, cmd::Podcasts, PodcastsCommand, "Podcasts"},
    {cmd::Schedule, cmd::Schedule, ScheduleCommand, "Schedule"},
    {cmd::YouTube, cmd::YouTube, YouTubeCommand, "YouTube"},
    {cmd::TestYouTube, cmd::TestYouTube, TestYouTubeCommand, "Test YouTube"},
    {cmd::ClearYouTubeCache, cmd::ClearYouTubeCache, ClearYouTubeCacheCommand, "Clear YouTube Cache"},
    {cmd::AddStreamToFavorites, cmd::AddStreamToFavorites, AddStreamCommand, "Add Stream to Favorites"},
    {cmd::AuditLayout, cmd::AuditLayout, LayoutAuditCommand, "Audit dialog layout"},
    {cmd::CheckForUpdates, cmd::CheckForUpdates, CheckUpdatesCommand, "Check for Updates"},
    {cmd::Paste, cmd::Paste, PasteCommand, "Paste"},
    {cmd::Shuffle, cmd::Shuffle, ToggleShuffleCommand, "Toggle Shuffle"},
    {cmd::Play, cmd::Play, PlayCommand, "Play"},
    {cmd::Pause, cmd::Pause, PauseCommand, "Pause"},
    {cmd::PlayPause, cmd::PlayPause, PlayPauseCommand, "Play/Pause"},
    {cmd::Stop, cmd::Stop, StopCommand, "Stop"},
    {cmd::Previous, cmd::Previous, PreviousCommand, "Previous Track"},
    {cmd::Next, cmd::Next, NextCommand, "Next Track"},
    {cmd::Repeat, cmd::Repeat, RepeatCommand, "Repeat"},
    {cmd::VolumeUp, cmd::VolumeDown, VolumeStepCommand, "Volume"},
    {cmd::PreviousEffect, cmd::NextEffect, SelectParamCommand, "Previous/Next Effect"},
    {cmd::IncreaseEffect, cmd::DecreaseEffect, AdjustParamCommand, "Increase/Decrease Effect"},
    {cmd::ResetEffect, cmd::ResetEffect, ResetParamCommand, "Reset parameter"},
    {cmd::EffectMinimum, cmd::EffectMinimum, ParamMinimumCommand, "Parameter minimum"},
    {cmd::EffectMaximum, cmd::EffectMaximum, ParamMaximumCommand, "Parameter maximum"},
    {cmd::ToggleVolume, cmd::ToggleVolume + 3, ToggleStreamParamCommand, "Toggle stream parameter"},
    {cmd::ToggleEffect0, cmd::ToggleEffect0 + 5, ToggleDspEffectCommand, "Toggle effect"},
    {cmd::Toggle3DAudio, cmd::ToggleConvolution, ToggleDspEffectCommand, "Toggle effect"},
    {cmd::ToggleMute, cmd::ToggleMute, MuteCommand, "Toggle Mute"},
    {cmd::LoadedPlugins, cmd::LoadedPlugins, LoadedPluginsCommand, "Loaded Plugins"},
    {cmd::PlaylistManager, cmd::PlaylistManager, PlaylistManagerCommand, "Playlist"},
    {cmd::ToggleRecording, cmd::ToggleRecording, RecordingCommand, "Toggle Recording"},
    {cmd::AddBookmark, cmd::AddBookmark, AddBookmarkCommand, "Add Bookmark"},
    {cmd::Bookmarks, cmd::Bookmarks, BookmarksCommand, "Bookmarks"},
    {cmd::SongHistory, cmd::SongHistory, SongHistoryCommand, "Song History"},
    {cmd::AudioDeviceMenu, cmd::AudioDeviceMenu, DeviceMenuCommand, "Audio Device Menu"},
    {cmd::DeviceFirst + 1, cmd::DeviceLast, SwitchDeviceCommand, "Switch device"},
    {cmd::SeekBackward, cmd::SeekForward, SeekCommand, "Seek"},
    {cmd::Beginning, cmd::Beginning, SeekCommand, "Beginning"},
    {cmd::PreviousSeekUnit, cmd::NextSeekUnit, SeekUnitCommand, "Seek unit"},
    {cmd::SpeakSeekUnit, cmd::SpeakSeekUnit, SeekUnitCommand, "Speak Seek Unit"},
    {cmd::SpeakElapsed, cmd::SpeakTotal, TimeReadoutCommand, "Speak time"},
    {cmd::JumpToTime, cmd::JumpToTime, JumpToTimeCommand, "Jump to Time"},
    {cmd::SpeakNowPlaying, cmd::SpeakNowPlaying, SpeakInfoCommand, "Speak Now Playing"},
    {cmd::SpeakFileName, cmd::SpeakFileName + 9, SpeakInfoCommand, "Speak information"},
    {cmd::ShowTitle, cmd::ShowTitle + 9, ShowInfoCommand, "Show information"},
    {cmd::Exit, cmd::Exit, CloseMainWindow, "Exit"},
    {cmd::TrayExit, cmd::TrayExit, CloseMainWindow, "Exit"},
    {cmd::HideToTray, cmd::HideToTray, HideToTrayCommand, "Hide to Tray"},
    {cmd::PresetMenu, cmd::PresetMenu, PresetMenuCommand, "Preset menu"},
    {cmd::SavePreset, cmd::SavePreset, SavePresetMenuCommand, "Save preset"},
    {cmd::LoadPresetFirst, cmd::LoadPresetLast, LoadPresetMenuCommand, "Load preset"},
    {cmd::DeletePresetFirst, cmd::DeletePresetLast, DeletePresetMenuCommand, "Delete preset"},
    {cmd::TrayRestore, cmd::TrayRestore, RestoreFromTrayCommand, "Restore"},
    {cmd::ToggleWindow, cmd::ToggleWindow, ToggleWindowCommand, "Toggle Window"},
    {cmd::Manual, cmd::Manual, OpenManual, "Manual"},
    {cmd::Readme, cmd::Readme, OpenReadme, "Readme"},
    {cmd::RecentFirst, cmd::RecentLast, PlayRecentFile, "Recent file"},
    {cmd::SeekOffset, cmd::SeekPosition, MediaSeekCommand, "Seek"},
    {cmd::OpenUri, cmd::OpenUri, OpenUriCommand, "Open URI"},
    {cmd::SetRepeatMode, cmd::SetRepeatMode, SetRepeatModeCommand, "Repeat"},
    {cmd::SetVolumeLevel, cmd::SetVolumeLevel, SetVolumeLevelCommand, "Volume"},
    {cmd::SetTempoRate, cmd::SetTempoRate, SetTempoRateCommand, "Tempo"},
    {cmd::Fullscreen, cmd::TakeScreenshot, VideoMenuCommand, "Video"},
};

}  // namespace

// This is a linear scan over the table, and the first row whose range contains the id wins. An id
// that falls in no range gives nullptr, which RunCommand treats as a command with nothing to run.
const CommandRoute* FindCommandRoute(int id)
{
    for (const CommandRoute& r : kRoutes) {
        if (id >= r.first && id <= r.last)
            return &r;
    }
    return nullptr;
}
