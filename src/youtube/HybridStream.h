#pragma once
// The first phase of hybrid playback: a video-site link played at once with
// no picture while its audio downloads. The video engine provides it by
// installing its operations here; without them there is no first phase and
// playback downloads the audio before it starts.
#include <string>

struct HybridStreamOps {
    // Whether the engine can run here (its library loads).
    bool (*available)() = nullptr;
    // Prepares the engine (video window, audio only) and opens the link;
    // on failure the engine is back to showing video.
    bool (*start)(const std::string& watchUrl) = nullptr;
    double (*positionSeconds)() = nullptr;
    // Stops the stream, shows video again, hides the video window and
    // leaves video mode.
    void (*stop)() = nullptr;
    // Plays a link as video (the VideoMode setting).
    bool (*playVideo)(const std::string& watchUrl) = nullptr;
};

// UI thread. Pass an empty set to remove them.
void SetHybridStreamOps(const HybridStreamOps& ops);
bool HybridStreamAvailable();

// False when no engine is installed or the link did not open.
bool StartHybridStream(const std::string& watchUrl);
double HybridStreamPosition();
void StopHybridStream();
bool PlayVideoLink(const std::string& watchUrl);
