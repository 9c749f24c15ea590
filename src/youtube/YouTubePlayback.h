#pragma once
// Playing a video's audio through our own chain: from the cache, through a
// hybrid stream that switches to the cached file once it has arrived, or
// after a download. UI thread, except where said.
#include <string>

// Plays a video by id (or link); true when something started playing.
bool PlayYouTube(const std::string& idOrLink);

// The main window's handler of WM_YOUTUBE_HYBRID: switches a hybrid stream
// to its cached file at the same position.
void ActivateEffects(const std::string& id);

// A stream is waiting for its cached file (any thread).
bool HybridActivationPending();
