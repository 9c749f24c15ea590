/*
 * Manages the video host inside the main frame: showing and hiding it with the frame resized
 * around it, switching full screen, hiding the pointer after a quiet spell in full screen, the
 * right-click menu and the video menu commands. Full-screen state is one file-wide flag that
 * ToggleVideoFullscreen flips and the other functions read. ConnectVideoWindow binds the same
 * mouse handlers on the frame and the host. Motion restarts the pointer timer, a double click
 * toggles full screen, and a right release opens the menu while video is showing. When the timer
 * runs out, HideVideoPointer blanks the cursor, but only in full screen.
 */
#include "video/VideoWindow.h"

#include "app/Commands.h"
#include "app/MainFrame.h"
#include "app/StatusBarPanel.h"
#include "i18n/Translations.h"
#include "playback/PlaybackSession.h"
#include "speech/AnnouncementQueue.h"
#include "video/VideoCommands.h"

#include <wx/cursor.h>
#include <wx/filedlg.h>
#include <wx/menu.h>
#include <wx/sizer.h>

#include <gtk/gtk.h>
#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif

namespace {

// Milliseconds the pointer stays visible after the last motion in full screen, before the hide
// timer fires.
constexpr int kPointerHideMs = 3000;
// Only ToggleVideoFullscreen changes this flag; HideVideoHost, the pointer functions and the
// command handlers read it.
bool g_fullscreen = false;

// The sizer holds the host, a stretch spacer that takes the room while the
// host is hidden, and the status bar.
void GiveRoomToHost(MainFrame& frame, bool host)
{
    wxSizer* sizer = frame.GetSizer();
    if (!sizer || sizer->GetItemCount() < 2)
        return;
    // Item 1 is the spacer. Proportion 0 leaves the room to the shown host, and 1 makes the spacer
    // take the room the hidden host frees. A sizer with fewer than two items is left unchanged.
    sizer->GetItem(size_t{1})->SetProportion(host ? 0 : 1);
    frame.Layout();
}

void SetPointerVisible(MainFrame& frame, bool visible)
{
    // wxNullCursor restores the default pointer and a blank cursor hides it. Both the frame and
    // the host get it because the pointer can be over either.
    const wxCursor cursor = visible ? wxNullCursor : wxCursor(wxCURSOR_BLANK);
    frame.SetCursor(cursor);
    if (wxWindow* host = frame.VideoHost())
        host->SetCursor(cursor);
}

void LoadSubtitleCommand(MainFrame& frame)
{
    const std::string filter = TranslateUtf8("Subtitle Files") + "|*.srt;*.ass;*.ssa;*.sub;*.vtt|" +
                               TranslateUtf8("All Files") + "|*";
    wxFileDialog dialog(&frame, wxString::FromUTF8(Translate("Open")), "", "", wxString::FromUTF8(filter),
                        wxFD_OPEN | wxFD_FILE_MUST_EXIST);
    if (dialog.ShowModal() != wxID_OK)
        return;
    LoadSubtitleFile(std::string(dialog.GetPath().utf8_str()));
}

}  // namespace

std::uint64_t VideoHostWindowId(MainFrame& frame)
{
    wxWindow* host = frame.VideoHost();
    if (!host)
        return 0;
    // wxGTK keeps an inner drawing widget in m_wxwindow when the window has one; otherwise the
    // outer m_widget is used.
    GtkWidget* widget = host->m_wxwindow ? host->m_wxwindow : host->m_widget;
    if (!widget)
        return 0;
    // Realizing creates the widget's GdkWindow if it has none yet, so an id can be had before the
    // host is first drawn.
    gtk_widget_realize(widget);
    GdkWindow* window = gtk_widget_get_window(widget);
#ifdef GDK_WINDOWING_X11
    // gdk_window_ensure_native gives the GdkWindow its own X window, so it has an XID. On any
    // other backend, or without a window, the result is 0.
    if (window && GDK_IS_X11_WINDOW(window) && gdk_window_ensure_native(window))
        return static_cast<std::uint64_t>(GDK_WINDOW_XID(window));
#endif
    return 0;
}

void ShowVideoHost(MainFrame& frame)
{
    wxWindow* host = frame.VideoHost();
    if (!host)
        return;
    host->Show();
    GiveRoomToHost(frame, true);
    const wxSize size = frame.GetSize();
    // Only a small frame grows. For example, the 500 x 150 left by HideVideoHost becomes 854 x
    // 530, and a frame 700 x 399 also grows.
    if (size.GetWidth() < 640 || size.GetHeight() < 400)
        frame.SetSize(wxSize(854, 530));
}

void HideVideoHost(MainFrame& frame)
{
    wxWindow* host = frame.VideoHost();
    if (!host || !host->IsShown())
        return;
    // Leaves full screen first, so the flag, the status bar and the pointer timer are back to
    // windowed before the host disappears.
    if (g_fullscreen)
        ToggleVideoFullscreen(frame);
    host->Hide();
    GiveRoomToHost(frame, false);
    // Always shrinks to this fixed size, whatever size the frame had while the host was shown.
    frame.SetSize(wxSize(500, 150));
}

bool VideoFullscreen()
{
    return g_fullscreen;
}

void ToggleVideoFullscreen(MainFrame& frame)
{
    // Flipped first so every step below reads the new state.
    g_fullscreen = !g_fullscreen;
    wxWindow* status = frame.StatusBar();
    // The frame keeps its own rectangle and menu bar across the change; the
    // menu bar is hidden, not rebuilt, so its texts and checks stay.
    frame.ShowFullScreen(g_fullscreen, wxFULLSCREEN_ALL);
    // The status bar shows only in windowed mode.
    if (status)
        status->Show(!g_fullscreen);
    // Every change stops the timer and shows the pointer. Only entering full screen rearms the
    // timer, so leaving it never ends with a hidden pointer.
    frame.Timer(timer_id::HidePointer).Stop();
    SetPointerVisible(frame, true);
    if (g_fullscreen)
        frame.Timer(timer_id::HidePointer).StartOnce(kPointerHideMs);
    frame.Layout();
    // Hiding the menu bar can take the keyboard focus along with it; keys
    // (Escape among them) must keep reaching the window.
    frame.SetFocus();
    Announce(TranslateUtf8(g_fullscreen ? "Fullscreen" : "Windowed"), true);
}

void VideoPointerMoved(MainFrame& frame)
{
    if (!g_fullscreen)
        return;
    SetPointerVisible(frame, true);
    wxTimer& timer = frame.Timer(timer_id::HidePointer);
    // Stop, then StartOnce, restarts the countdown from this motion. The pointer hides only after
    // 3 seconds without movement.
    timer.Stop();
    timer.StartOnce(kPointerHideMs);
}

void HideVideoPointer(MainFrame& frame)
{
    // The timer is stopped even when windowed, where the pointer is never hidden.
    frame.Timer(timer_id::HidePointer).Stop();
    if (g_fullscreen)
        SetPointerVisible(frame, false);
}

void ShowVideoContextMenu(MainFrame& frame, const wxPoint& where)
{
    if (!g_session.videoShowing)
        return;
    wxMenu menu;
    menu.Append(cmd::Fullscreen, wxString::FromUTF8(Translate("Fullscreen\tF11")));
    menu.AppendSeparator();
    menu.Append(cmd::CycleSubtitles, wxString::FromUTF8(Translate("Cycle Subtitles")));
    menu.Append(cmd::LoadSubtitleFile, wxString::FromUTF8(Translate("Load Subtitle File...")));
    menu.Append(cmd::CycleAudioTrack, wxString::FromUTF8(Translate("Cycle Audio Track")));
    menu.Append(cmd::CycleAspectRatio, wxString::FromUTF8(Translate("Cycle Aspect Ratio")));
    menu.AppendSeparator();
    menu.Append(cmd::TakeScreenshot, wxString::FromUTF8(Translate("Take Screenshot")));
    // The choice arrives as a menu event like any other command.
    frame.PopupMenu(&menu, where);
}

void ConnectVideoWindow(MainFrame& frame)
{
    // Skip passes the motion on to other handlers after the timer restart.
    auto onMotion = [&frame](wxMouseEvent& e) {
        VideoPointerMoved(frame);
        e.Skip();
    };
    auto onDoubleClick = [&frame](wxMouseEvent& e) {
        // Without video the double click is skipped, so other handlers still get it.
        if (g_session.videoShowing)
            ToggleVideoFullscreen(frame);
        else
            e.Skip();
    };
    auto onRightUp = [&frame](wxMouseEvent& e) {
        wxWindow* source = static_cast<wxWindow*>(e.GetEventObject());
        // The position is relative to whichever window got the event, frame or host. It is
        // converted through screen coordinates so it becomes relative to the frame, where the menu
        // pops up.
        if (g_session.videoShowing && source)
            ShowVideoContextMenu(frame, frame.ScreenToClient(source->ClientToScreen(e.GetPosition())));
        else
            e.Skip();
    };
    // The same three handlers go on the frame and the host; a null host is skipped.
    for (wxWindow* w : {static_cast<wxWindow*>(&frame), frame.VideoHost()}) {
        if (!w)
            continue;
        w->Bind(wxEVT_MOTION, onMotion);
        w->Bind(wxEVT_LEFT_DCLICK, onDoubleClick);
        w->Bind(wxEVT_RIGHT_UP, onRightUp);
    }
}

void VideoMenuCommand(MainFrame& frame, int id, long)
{
    // Full screen is decided before the VideoIsCurrent check and needs only video showing.
    if (id == cmd::Fullscreen) {
        if (g_session.videoShowing)
            ToggleVideoFullscreen(frame);
        return;
    }
    // The other commands need VideoIsCurrent; an id with no case below does nothing.
    if (!VideoIsCurrent())
        return;
    switch (id) {
    case cmd::CycleSubtitles: CycleSubtitles(); break;
    case cmd::LoadSubtitleFile: LoadSubtitleCommand(frame); break;
    case cmd::SubtitlesOff: SelectSubtitleTrack(0); break;
    case cmd::CycleAudioTrack: CycleAudioTrack(); break;
    case cmd::CycleAspectRatio: CycleAspectRatio(); break;
    case cmd::TakeScreenshot: TakeScreenshot(); break;
    }
}
