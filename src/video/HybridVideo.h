#pragma once
// Gives YouTube playback the video engine for its first phase: the link's
// sound through the player with no picture while the audio downloads.
void InstallHybridVideo();
