/*
 * Connects the playback, recording and effect subsystems to the main window through free-function
 * hooks, and implements the window's transport, volume, device, bookmark, history and recording
 * commands. Every hook looks up TheMainFrame on each call, so while no main window exists it does
 * nothing or reports window id 0; this lets ConnectPlaybackUi run before the window is created.
 * Boxes the session asks for pass through ShowPlaybackMessage, which queues them while holding is
 * on. Each command takes the frame, the command id and an lParam, and most refresh the status or
 * title after acting.
 */
#include "app/PlaybackCommands.h"

#include "app/Commands.h"
#include "app/MainFrame.h"
#include "effects/EffectChain.h"
#include "i18n/Translations.h"
#include "playback/OutputVolume.h"
#include "playback/PlaybackSession.h"
#include "storage/Settings.h"

#include "playback/Bookmarks.h"
#include "recording/Recorder.h"
#include "speech/AnnouncementQueue.h"
#include "ui/HistoryDialogs.h"
#include "ui/PlaylistManagerDialog.h"
#include "ui/MessageBox.h"
#include "video/VideoWindow.h"

#include <wx/menu.h>

#include <utility>
#include <vector>

namespace {

// Set by HoldPlaybackMessages and cleared by ShowHeldPlaybackMessages; while it is set, boxes
// collect in g_heldMessages in the order they arrive.
bool g_holdMessages = false;
std::vector<std::pair<std::string, MessageKind>> g_heldMessages;

void ShowPlaybackMessage(const std::string& text, MessageKind kind)
{
    if (g_holdMessages) {
        g_heldMessages.emplace_back(text, kind);
        return;
    }
    // Every box has only an OK button; the kind only chooses the icon.
    long style = wxOK;
    switch (kind) {
    case MessageKind::Error: style |= wxICON_ERROR; break;
    case MessageKind::Warning: style |= wxICON_WARNING; break;
    case MessageKind::Information: style |= wxICON_INFORMATION; break;
    }
    // The active window is preferred, so a box opened during a dialog appears over that dialog;
    // otherwise the box goes on the main window, which is null before that window exists.
    wxWindow* owner = wxGetActiveWindow();
    if (!owner)
        owner = TheMainFrame();
    ShowMessageBox(wxString::FromUTF8(text), "Corvane", style, owner);
}

void RefreshTitleHook()
{
    if (MainFrame* f = TheMainFrame())
        f->RefreshTitle();
}

void RefreshStatusHook()
{
    if (MainFrame* f = TheMainFrame())
        f->RefreshStatus();
}

void LeaveVideoModeHook()
{
    if (MainFrame* f = TheMainFrame())
        HideVideoHost(*f);
}

// Gives 0 when no main window exists, and otherwise the id that VideoHostWindowId reports for the
// frame.
std::uint64_t VideoWindowHook()
{
    MainFrame* f = TheMainFrame();
    return f ? VideoHostWindowId(*f) : 0;
}

void EnterVideoModeHook()
{
    if (MainFrame* f = TheMainFrame())
        ShowVideoHost(*f);
}

}  // namespace

// Unlike playback messages, effect errors are never held, and they carry their own caption.
static void ShowEffectError(const std::string& caption, const std::string& text)
{
    wxWindow* owner = wxGetActiveWindow();
    if (!owner)
        owner = TheMainFrame();
    ShowMessageBox(wxString::FromUTF8(text), wxString::FromUTF8(caption), wxOK | wxICON_ERROR, owner);
}

// Recorder messages share the hold queue, and anything that is not an error is shown as a warning.
static void ShowRecorderMessage(const std::string& text, bool isError)
{
    ShowPlaybackMessage(text, isError ? MessageKind::Error : MessageKind::Warning);
}

void HoldPlaybackMessages()
{
    g_holdMessages = true;
}

void ShowHeldPlaybackMessages()
{
    // The flag is cleared before the replay, so replayed boxes are shown and not queued again. The
    // swap empties the shared queue first, so a message raised while a replayed box is open is
    // shown directly.
    g_holdMessages = false;
    std::vector<std::pair<std::string, MessageKind>> held;
    held.swap(g_heldMessages);
    for (const auto& [text, kind] : held)
        ShowPlaybackMessage(text, kind);
}

void ConnectPlaybackUi()
{
    // No frame pointer is captured here; every hook finds the main window itself when it is
    // called.
    RecorderUi recorder;
    recorder.showMessage = ShowRecorderMessage;
    recorder.refreshStatus = RefreshStatusHook;
    SetRecorderUi(recorder);
    SetEffectErrorHandler(ShowEffectError);

    PlaybackUi ui;
    ui.showMessage = ShowPlaybackMessage;
    ui.refreshTitle = RefreshTitleHook;
    ui.refreshStatus = RefreshStatusHook;
    ui.leaveVideoMode = LeaveVideoModeHook;
    ui.videoWindow = VideoWindowHook;
    ui.enterVideoMode = EnterVideoModeHook;
    ui.currentEntryChanged = PlaylistManagerCurrentChanged;
    SetPlaybackUi(ui);
}

void PlayCommand(MainFrame&, int, long) { Play(); }
void PauseCommand(MainFrame&, int, long) { Pause(); }
void PlayPauseCommand(MainFrame&, int, long) { PlayPause(); }
void StopCommand(MainFrame&, int, long) { Stop(); }
void PreviousCommand(MainFrame&, int, long) { PreviousTrack(); }
void RepeatCommand(MainFrame&, int, long) { CycleRepeat(); }
void MuteCommand(MainFrame& frame, int, long)
{
    ToggleMute();
    frame.RefreshStatus();
}

// lParam 1: the end of a track with neither auto-advance nor repeat, so the
// next item is loaded but left paused.
void NextCommand(MainFrame&, int, long lParam)
{
    // NextTrack receives true for lParam 0 and false for any other value, including 1.
    NextTrack(lParam == 0);
}

void VolumeStepCommand(MainFrame& frame, int id, long)
{
    // VolumeUp and IncreaseEffect add the step and every other id subtracts it. For example,
    // volume 0.5 with step 0.05 asks for 0.55 on VolumeUp and 0.45 otherwise; no range is applied
    // here.
    const float step = g_settings.playback.volumeStep;
    const bool up = id == cmd::VolumeUp || id == cmd::IncreaseEffect;
    SetVolume(g_settings.playback.volume + (up ? step : -step));
    frame.RefreshStatus();
}

void LoadedPluginsCommand(MainFrame& frame, int, long)
{
    ShowMessageBox(wxString::FromUTF8(PluginReport()), wxString::FromUTF8(Translate("Loaded Plugins")),
                 wxOK | wxICON_INFORMATION, &frame);
}

void DeviceMenuCommand(MainFrame& frame, int, long)
{
    const std::vector<DeviceChoice> devices = DeviceChoices();
    if (devices.empty()) {
        Announce(TranslateUtf8("No audio devices found"), true);
        return;
    }
    wxMenu menu;
    for (const DeviceChoice& d : devices) {
        // An index above DeviceLast - DeviceFirst would give an id outside the reserved range, so
        // the menu ends at the first such device.
        if (d.index > cmd::DeviceLast - cmd::DeviceFirst)
            break;
        menu.AppendCheckItem(cmd::DeviceFirst + d.index, wxString::FromUTF8(d.name))->Check(d.checked);
    }
    // The popup is shown against the frame, so a hidden frame is shown and raised for it and then
    // hidden again afterwards.
    const bool wasHidden = !frame.IsShown();
    if (wasHidden)
        frame.Show();
    frame.Raise();
    const int chosen = frame.GetPopupMenuSelectionFromUser(menu);
    // A dismissed menu returns an id outside the range, so no device is switched.
    if (chosen >= cmd::DeviceFirst && chosen <= cmd::DeviceLast)
        SwitchDeviceAndAnnounce(chosen - cmd::DeviceFirst);
    if (wasHidden)
        frame.Hide();
    frame.RefreshStatus();
}

void SwitchDeviceCommand(MainFrame& frame, int id, long)
{
    // The device index is the id's offset from DeviceFirst, the same mapping that
    // DeviceMenuCommand uses when it builds the menu.
    SwitchDeviceAndAnnounce(id - cmd::DeviceFirst);
    frame.RefreshStatus();
}

void AddBookmarkCommand(MainFrame&, int, long)
{
    AddBookmarkHere();
}

void BookmarksCommand(MainFrame& frame, int, long)
{
    ShowBookmarksDialog(&frame);
    frame.RefreshStatus();
}

void SongHistoryCommand(MainFrame& frame, int, long)
{
    ShowSongHistoryDialog(&frame);
}

void PlaylistManagerCommand(MainFrame& frame, int, long)
{
    ShowPlaylistManager(&frame);
    // Both the title and the status are refreshed once the manager returns.
    frame.RefreshTitle();
    frame.RefreshStatus();
}

void RecordingCommand(MainFrame& frame, int, long)
{
    ToggleRecording();
    frame.RefreshStatus();
}
