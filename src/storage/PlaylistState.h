#pragma once
#include <string>

// The remembered play queue (sections State and Playlist of the settings
// file), written at exit and read back at the next start.

// Writes the queue of g_playlist and, for the current entry, the playing
// position in seconds (when Playback/RememberState is on; otherwise it
// stores an empty state). A queue too big for the file keeps the part
// around the current entry that fits.
// SavePlaylistStateTo writes at once (false when the file could not be
// replaced); SavePlaylistState leaves the write to the background writer.
bool SavePlaylistState(double positionSeconds);
bool SavePlaylistStateTo(const std::string& path, double positionSeconds);
bool SavePlaylistStateLater(const std::string& path, double positionSeconds);

// SavePlaylistState when the queue (or the remember switch) differs from
// what was last saved; true when it saved. Polled, so that a crash loses
// no queue change older than a moment.
bool SavePlaylistStateIfChanged(double positionSeconds);
bool SavePlaylistStateIfChanged(const std::string& path, double positionSeconds);

// What the caller must do after a restore: open queue entry `index` (which
// starts playing it, without a recent-files entry or an announcement) and,
// unless the opened source is a live stream, seek to `positionSeconds` when
// it is above 0.
struct PlaylistRestore {
    bool open = false;
    int index = -1;
    double positionSeconds = 0.0;
};

// Refills g_playlist from the file when Playback/RememberState is on.
// Called once after the main window is shown, only when the queue is empty.
PlaylistRestore RestorePlaylistState();
PlaylistRestore RestorePlaylistStateFrom(const std::string& path);
// The restore itself, over a document already read (RememberState aside).
struct IniDocument;
PlaylistRestore RestorePlaylistFromDocument(const IniDocument& doc);
