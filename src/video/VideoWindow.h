#pragma once
// The window side of video: the host the picture is drawn into, full screen,
// the pointer in full screen, the context menu and the video commands.
#include <cstdint>

class MainFrame;
class wxPoint;

// The host's X11 window id (made native on first use); 0 off X11.
std::uint64_t VideoHostWindowId(MainFrame& frame);
// Shows the host; a window smaller than 640 x 400 grows to 854 x 530.
void ShowVideoHost(MainFrame& frame);
// Hides a shown host (leaving full screen first) and shrinks to 500 x 150.
void HideVideoHost(MainFrame& frame);

bool VideoFullscreen();
void ToggleVideoFullscreen(MainFrame& frame);
// Mouse movement while full screen: the pointer shows again for 3 seconds.
void VideoPointerMoved(MainFrame& frame);
// Timer 410 ran out.
void HideVideoPointer(MainFrame& frame);
void ShowVideoContextMenu(MainFrame& frame, const wxPoint& where);

// Mouse and key hooks on the main window and its host.
void ConnectVideoWindow(MainFrame& frame);

// Commands 1200-1280.
void VideoMenuCommand(MainFrame& frame, int id, long lParam);
