#pragma once
// Inside the video engine: the player handle and the state its event thread
// mirrors, plus small helpers for the video commands.
#include <mpv/client.h>

#include <atomic>
#include <initializer_list>
#include <string>

struct VideoState {
    mpv_handle* player = nullptr;  // UI thread only
    std::atomic<double> timePos{0.0};
    std::atomic<double> duration{0.0};
    std::atomic<bool> paused{true};
    std::atomic<bool> idleActive{true};
    std::atomic<bool> eofReached{false};
    std::atomic<bool> endPosted{false};  // Next already sent for this item
    std::atomic<bool> eventThreadRunning{false};
};

extern VideoState g_video;

// A player property as text; empty when it is missing or there is no player.
std::string VideoPropertyText(const char* name);
// A player command; true when the player accepted it.
bool VideoCommand(std::initializer_list<const char*> words);
bool SetVideoPropertyText(const char* name, const char* value);
