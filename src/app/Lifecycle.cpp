/*
 * Runs the program's start-up and shutdown in stages and feeds queue entries into playback.
 * EngineSteps runs before the main window exists, WindowSteps and the notices run once it does,
 * and ShutdownSteps takes everything down in a fixed order. The command-line queue may start
 * before the window: PlayCommandLineQueueEarly and PlayCommandLineQueue share g_startedEarly and
 * g_commandLineIndex, so the queue is opened once and its start index is worked out once. Files
 * passed in by later launches collect in g_instanceBatch, and PlayPendingBatch plays them
 * together. StartQueueAt is where queue entries are opened and the window redrawn.
 */
#include "app/Lifecycle.h"

#include "app/Commands.h"
#include "app/MainFrame.h"
#include "i18n/TranslateWx.h"
#include "app/PlaybackCommands.h"
#include "desktop/MediaControl.h"
#include "effects/ConvolutionReverb.h"
#include "effects/EffectChain.h"
#include "effects/EffectParams.h"
#include "hotkeys/GlobalKeys.h"
#include "hotkeys/TrayIcon.h"
#include "log/Log.h"
#include "playback/PlaybackSession.h"
#include "podcasts/DownloadManager.h"
#include "podcasts/PodcastDialog.h"
#include "radio/RadioDialog.h"
#include "recording/Recorder.h"
#include "platform/Clock.h"
#include "playlist/Playlist.h"
#include "playlist/PlaylistFiles.h"
#include "playlist/QueueSources.h"
#include "playlist/FolderScan.h"
#include "playlist/MediaExtensions.h"
#include "speech/AnnouncementQueue.h"
#include "storage/Database.h"
#include "storage/PlaylistState.h"
#include "storage/Settings.h"
#include "update/UpdateWorkers.h"
#include "youtube/Extractor.h"
#include "youtube/ExtractorUpdate.h"
#include "youtube/YouTubeCache.h"
#include "youtube/YouTubeDialog.h"
#include "youtube/YouTubeDownloads.h"
#include "video/MpvLibrary.h"
#include "video/VideoEngine.h"
#include "i18n/Translations.h"
#include "platform/Paths.h"
#include "ui/MessageBox.h"

#include <wx/menu.h>

#include <algorithm>
#include <optional>

namespace {

// Set only when the early start actually began playing; PlayCommandLineQueue clears it and then
// only shows the held boxes.
bool g_startedEarly = false;
std::optional<int> g_commandLineIndex;  // set once the folder of a lone file is loaded

// What the early start may open without the window: no video (it draws
// into the window) and no links.
bool PlayableWithoutWindow(const std::string& entry)
{
    // An entry qualifies only when both tests pass, so a URL or any file with a video extension
    // rules it out.
    return !IsStreamUrl(entry) && !HasPlayableVideoExtension(entry);
}

}  // namespace

bool EngineSteps()
{
    ConnectPlaybackUi();
    // Opened while the device thread may still be busy.
    OpenDatabase();
    // If audio cannot start, the database that was just opened is closed again and start-up
    // reports failure.
    if (!AudioStartup()) {
        CloseDatabase();
        return false;
    }
    // Background settings writes that fail are spoken; the exit save runs
    // on this thread after the announcements stop and is only logged.
    SetIniWriteFailureHandler([](const std::string& path) {
        LogFormat("SETTINGS", "cannot write %s", path.c_str());
        Announce(TranslateUtf8("The settings could not be saved."), false);
    });
    // Resetting before loading means loading starts from default values rather than from whatever
    // was left over.
    ResetEffectValues();
    LoadEffectValuesFromSettings();
    // An impulse response is loaded only when a path was saved for it.
    if (!g_settings.dspEffects.convolutionIR.empty())
        LoadImpulseResponse(g_settings.dspEffects.convolutionIR);
    SetVolumeStageGain(g_settings.playback.volume, false);
    InitAnnouncements();
    return true;
}

void WindowSteps(MainFrame& frame)
{
    RegisterHotkeys(&frame);
    if (wxMenuBar* bar = frame.GetMenuBar())
        bar->Check(cmd::Shuffle, g_settings.playback.shuffle);
}

void PlayCommandLineQueueEarly()
{
    // A pending settings-load notice has to be shown first, so the early start steps aside and the
    // normal start after the window handles the queue.
    if (g_playlist.entries.empty() || SettingsLoadNoticePending())
        return;
    g_playlist.current = -1;
    // The index is kept even when the early start declines below, so PlayCommandLineQueue reuses
    // it instead of applying the load-folder setting a second time.
    g_commandLineIndex = ApplyLoadFolder(g_playlist.entries, g_settings.playback.loadFolder);
    // A failed item moves on to the next ones, so all of them must qualify.
    if (!std::all_of(g_playlist.entries.begin(), g_playlist.entries.end(), PlayableWithoutWindow))
        return;
    // The flag and the held messages tell PlayCommandLineQueue that the queue is already running,
    // and boxes raised from now on wait for the window.
    g_startedEarly = true;
    HoldPlaybackMessages();
    PlayIndex(*g_commandLineIndex, true);
}

void PlayCommandLineQueue(MainFrame& frame)
{
    // After an early start, only the held boxes remain to be shown; the queue is not opened again.
    if (g_startedEarly) {
        g_startedEarly = false;
        ShowHeldPlaybackMessages();
        return;
    }
    if (g_playlist.entries.empty())
        return;
    // The index already exists when the early start computed it and then declined; otherwise it is
    // worked out here in the same way.
    if (!g_commandLineIndex) {
        g_playlist.current = -1;
        g_commandLineIndex = ApplyLoadFolder(g_playlist.entries, g_settings.playback.loadFolder);
    }
    const int index = *g_commandLineIndex;
    // The index is consumed on use, so any later call computes it afresh.
    g_commandLineIndex.reset();
    StartQueueAt(frame, index, true);
}

void StartBackgroundChecks(MainFrame&)
{
    StartupUpdateCheck(g_settings.playback.checkForUpdates);
    StartExtractorUpdate(g_settings.youTube.autoUpdateExtractor);
}

void CleanYouTubeWorkingState()
{
    CleanLegacyCache();
    ClearYouTubeState();
}

void ShowStartupNotices(MainFrame&)
{
    const IniFileStatus settings = TakeSettingsLoadNotice();
    // Only the two load failures that lost settings produce a box; any other state says nothing
    // here.
    if (settings.state == IniFileState::TooLarge || settings.state == IniFileState::NotText) {
        std::string text = TranslateUtf8(settings.state == IniFileState::TooLarge
                                             ? "The settings file is larger than 16 MB and was not loaded; default settings are used. The file is kept as:"
                                             : "The settings file was damaged; what could be read is used. A copy of the damaged file is kept as:");
        // When no copy could be made, the box names the settings file itself and adds that changes
        // will not be saved.
        text += "\n" + (settings.keptAs.empty() ? SettingsFilePath() : settings.keptAs);
        if (settings.keptAs.empty())
            text += "\n" + TranslateUtf8("No copy of it could be made, so it is left as it is and settings changes are not saved.");
        ShowMessageBox(wxString::FromUTF8(text), "Corvane", wxOK | wxICON_WARNING);
    }
    // This is static, so the database warning is spoken once per run even if the notices are
    // checked again.
    static bool databaseTold = false;
    if (!databaseTold && !IsDatabaseWritable()) {
        databaseTold = true;
        Announce(TranslateUtf8("The database cannot be written: bookmarks, favorites, schedules and resume positions will not be saved."), false);
    }
}

void SaveQueueWhenChanged()
{
    // With no output open, the position saved is 0 seconds.
    SavePlaylistStateIfChanged(g_session.output ? CurrentPositionSeconds() : 0.0);
}

void ShutdownSteps(MainFrame&)
{
    // The command sources (tray, hotkeys, media controls) are removed first, so none of them lands
    // a command in the middle of the teardown. Workers, downloads and recording stop next, before
    // the resume point, the queue and the settings are written. Database, video, log, audio and
    // speech close last.
    RemoveTrayIcon();
    UnregisterHotkeys();
    StopMediaControl();
    StopRadioWorkers();
    StopUpdateWorkers();
    CloseYouTubeDialog();
    StopYouTubeWorkers();
    StopPodcastWorkers();
    CancelAllDownloads();
    StopRecording();
    // The resume point is saved only when something is open and the queue has a current item.
    if (g_session.output && g_playlist.current >= 0)
        SaveResumePosition();
    SavePlaylistState(CurrentPositionSeconds());
    CleanYouTubeWorkingState();
    if (g_settings.youTube.clearCacheOnExit)
        ClearCache();
    // The extractor's current path is written back into the settings just before they are saved.
    g_settings.youTube.ytdlpPath = ExtractorPath();
    SaveSettings();
    // The exit save: written here, and the background writer ended.
    if (!IniFlushWrites())
        Log("SETTINGS", "the settings could not be saved at exit");
    // The failure handler is cleared once the exit save is done, so no later write failure tries
    // to announce while speech shuts down.
    SetIniWriteFailureHandler(nullptr);
    CloseDatabase();
    ShutdownVideo();
    LogStop();
    AudioShutdown();
    ShutdownAnnouncements();
}

void StartQueueAt(MainFrame& frame, int index, bool play)
{
    // PlayIndex receives the play flag as passed, and then title and status are redrawn to match
    // the new current item.
    PlayIndex(index, play);
    frame.RefreshTitle();
    frame.RefreshStatus();
}

std::vector<std::string> ExpandLaunchPath(const std::string& path)
{
    std::vector<std::string> entries;
    AppendOpenedPath(path, entries);
    return entries;
}

ReceiveResult ReceiveFileFromQueueOwner(const std::string& path)
{
    // The batch logic receives the shared batch, the queue, the current tick and the batch-delay
    // setting, plus ExpandLaunchPath to turn each arriving path into entries.
    return ReceiveFileFromInstance(g_instanceBatch, g_playlist.entries, path, TickCount(),
                                   g_settings.advanced.disableBatchDelay, ExpandLaunchPath);
}

void PlayPendingBatch(MainFrame& frame)
{
    // The folder callback fills the queue from the file's folder and reports the file's position
    // in it through index.
    BatchPlan plan = TakePendingBatch(g_instanceBatch, g_settings.playback.loadFolder,
                                      [](const std::string& path, std::vector<std::string>& queue, int& index) {
                                          index = LoadFolderOf(path, queue);
                                          return true;
                                      });
    if (!plan.play)
        return;
    g_playlist.current = -1;
    // The batch's queue replaces the current queue wholesale, and current is reset first so no old
    // index carries over.
    g_playlist.entries = std::move(plan.queue);
    StartQueueAt(frame, plan.index, true);
    if (g_settings.playback.bringToFront) {
        // A window hidden in the tray is brought back by RestoreFromTray alone; a window that is
        // shown is raised and, if minimised, restored.
        if (!frame.IsShown()) {
            RestoreFromTray(&frame);
            return;
        }
        frame.Raise();
        if (frame.IsIconized())
            frame.Iconize(false);
    }
}

void RestoreQueueFromSettings(MainFrame& frame)
{
    // The remembered item opens without an announcement or a recent-files entry.
    const PlaylistRestore restore = RestorePlaylistState();
    // An index outside the restored queue, such as 5 in a three-entry queue, opens nothing.
    if (!restore.open || restore.index < 0 || restore.index >= static_cast<int>(g_playlist.entries.size()))
        return;
    g_playlist.current = restore.index;
    // OpenFile is used rather than PlayIndex. A failed open stops here, and so does a live stream,
    // which is not seeked.
    if (!OpenFile(g_playlist.entries[restore.index]) || g_session.live)
        return;
    // The saved position is clamped to the length: 500 s saved for a 300 s file seeks to 300 s,
    // and zero or less seeks nowhere.
    if (restore.positionSeconds > 0)
        SeekSeconds(std::min(restore.positionSeconds, CurrentLengthSeconds()));
    frame.RefreshStatus();
}
