#pragma once
// The video player: one libmpv client drawing into the main window's video
// host, a thread that mirrors its state, and the operations the rest of the
// program calls while a video (or a video-site stream) is the current item.
// Every operation but the mirrored reads runs on the UI thread; each is a
// no-op when no player exists.
#include <cstdint>
#include <string>

// Creates and configures the player if there is none. windowId is the X11
// window the picture goes into; 0 gives a player without a window (the
// picture is then only decoded, or not at all with no picture set).
// CORVANE_MPV_VO and CORVANE_MPV_AO replace the video and audio outputs
// ("null" runs without a display or a sound server).
bool StartPlayer(std::uint64_t windowId);
bool PlayerRunning();

// The extractor the player's link resolver runs for video-site links;
// empty leaves the player's own choice.
void SetVideoExtractorPath(const std::string& path);

// "loadfile" with a path or URL; true when the player took the command.
bool LoadItem(const std::string& pathOrUrl);

void VideoPause();
void VideoResume();
void VideoTogglePause();
void VideoSeekRelative(double seconds);
void VideoSeekAbsolute(double seconds);
// The program's gain, 0 to 4 (1 = unchanged).
void VideoSetVolume(float gain);
void VideoSetMute(bool muted);
// True drops the picture and keeps the sound ("vid" = "no"), false brings
// the picture back.
void SetAudioOnly(bool audioOnly);
// Stops playback; the player stays for the next item.
void StopPlayer();

// Mirrored state, safe from any thread.
double VideoPosition();
double VideoDuration();
bool IsPausedVideo();
bool IsPlayingVideo();
// The player's title of the item; empty when it has none.
std::string MediaTitle();

// Ends the player and its thread (waits at most 3 seconds for the thread).
// The library stays loaded.
void ShutdownVideo();
