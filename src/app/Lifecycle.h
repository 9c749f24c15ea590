#pragma once
// The start-up and shutdown steps that run inside the main window's life,
// and the hand-over of files between the queue and playback.
#include "app/InstanceBatch.h"

#include <string>
#include <vector>

class MainFrame;

// Start-up that needs no window (engine, database, effects, speech); it runs
// before the main window is made. False: the program cannot run.
bool EngineSteps();
// Start-up that needs the main window (hotkeys, menu state).
void WindowSteps(MainFrame& frame);
// Starts what the command line queued before the main window is made, so the
// first sound does not wait for the window; only for local sound files and
// when no start-up box has to come first. Boxes it raises wait for the window.
void PlayCommandLineQueueEarly();
// Plays what the command line queued (after the start tick is taken), unless
// it already started early; shows the boxes the early start held back.
void PlayCommandLineQueue(MainFrame& frame);
void StartBackgroundChecks(MainFrame& frame);
// Once the window is up: what the load found wrong with the settings file
// or the database.
void ShowStartupNotices(MainFrame& frame);
// Status tick: the remembered queue follows every change of the queue.
void SaveQueueWhenChanged();
void ShutdownSteps(MainFrame& frame);
// The YouTube leftovers of an earlier layout and the dialog's remembered
// results: at start-up and at exit.
void CleanYouTubeWorkingState();

// Starts the queue at an index: the one way queue entries are opened.
void StartQueueAt(MainFrame& frame, int index, bool play);

// Brings back the remembered queue when the command line gave none.
void RestoreQueueFromSettings(MainFrame& frame);

ReceiveResult ReceiveFileFromQueueOwner(const std::string& path);
void PlayPendingBatch(MainFrame& frame);

// Playlist files give their entries; every other path stands for itself.
std::vector<std::string> ExpandLaunchPath(const std::string& path);
