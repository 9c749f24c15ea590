#pragma once
// The Podcasts dialog (Ctrl+Shift+P): subscriptions, episodes, the podcast
// search, OPML import and export, and downloads.
class wxWindow;

void ShowPodcastDialog(wxWindow* owner);

// Waits for the feed and search workers this dialog started (at exit).
void StopPodcastWorkers();
