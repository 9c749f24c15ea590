#pragma once
// The desktop's media controls on the window side: the bus is started with
// the main window, told about every change the window shows, and its calls
// arrive as commands of the command table like any key press.
class MainFrame;

void StartMediaControl();
void StopMediaControl();
// After the status bar or the title was refreshed; `titleChanged` makes the
// item's tags be read again (a stream announced a new title).
void RefreshMediaControl(bool titleChanged);

// The commands only the media controls send.
void MediaSeekCommand(MainFrame& frame, int id, long lParam);
void OpenUriCommand(MainFrame& frame, int id, long lParam);
void SetRepeatModeCommand(MainFrame& frame, int id, long lParam);
void SetVolumeLevelCommand(MainFrame& frame, int id, long lParam);
void SetTempoRateCommand(MainFrame& frame, int id, long lParam);
