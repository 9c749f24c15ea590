#pragma once
// The video commands: each drives the player and announces the outcome.
// UI thread; each does nothing when there is no player.
#include <string>

// Next audio track; "Audio: " and its title, else its language, else silence.
void CycleAudioTrack();
// Next subtitle track; "Subtitle: " and its title or language, else "Subtitles off".
void CycleSubtitles();
// Subtitles off (ordinal 0), or the n-th subtitle track of the item.
void SelectSubtitleTrack(int ordinal);
// Adds a subtitle file to the playing item and selects it.
void LoadSubtitleFile(const std::string& path);
// Auto, 4:3, 16:9, 16:10, 2.35:1, round and round; the first use gives 4:3.
void CycleAspectRatio();
// The player writes the picture under its own default name and folder.
void TakeScreenshot();
