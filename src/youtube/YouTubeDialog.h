#pragma once
// The YouTube dialog (Ctrl+Y): search or paste a link, a result list that
// grows page by page, play and download. The program's one modeless dialog.
#include <memory>

class wxWindow;
struct MessagePayload;

void OpenYouTubeDialog(wxWindow* owner);

// Empties the remembered results, token, query and playlist id (start-up,
// exit and every opening).
void ClearYouTubeState();

// WM_YOUTUBE_MORE, routed by the main window: a background page arrived.
// Dropped (and the fetch flag cleared) when its dialog has gone.
void ReceiveMoreResults(std::unique_ptr<MessagePayload> payload);

// Closes the dialog, if open (exit).
void CloseYouTubeDialog();
