#pragma once
// What is playing: the chain of engine channels built for the current item,
// its flags, and the operations that open items, move through the play queue
// and drive the transport. UI thread only.
#include "audio/AudioEngine.h"

#include <cstdint>
#include <string>
#include <vector>

enum class EngineMode { None, Audio, Video };

struct PlaybackSession {
    EngineMode mode = EngineMode::None;
    audio::Handle output = 0;      // the processor's output: plays, carries effects and volume
    audio::Handle source = 0;      // the decode stream while we still own it
    audio::Handle tagChannel = 0;  // the decode stream, kept for tags, chapters and bitrate
    audio::Handle endSync = 0;
    audio::Handle metaSync = 0;
    audio::Handle downloadSync = 0;
    bool live = false;
    bool opening = false;
    bool changingTrack = false;
    float sourceRate = 44100.0f;
    int openBitrate = 0;
    audio::Handle midiFont = 0;
    int deviceIndex = -1;
    bool muted = false;
    bool videoShowing = false;
    std::vector<std::string> loadedPlugins, failedPlugins;
};

extern PlaybackSession g_session;

// How the session reaches the windows; the window layer fills it in. Every
// member may be left null (tests, start-up).
enum class MessageKind { Error, Warning, Information };
struct PlaybackUi {
    void (*showMessage)(const std::string& text, MessageKind kind) = nullptr;  // caption "Corvane"
    void (*refreshTitle)() = nullptr;
    void (*refreshStatus)() = nullptr;
    void (*leaveVideoMode)() = nullptr;      // hide the video host, 500 x 150
    void (*currentEntryChanged)() = nullptr; // the playlist manager's refresh
    std::uint64_t (*videoWindow)() = nullptr; // the video host's window id, 0 if none
    void (*enterVideoMode)() = nullptr;       // show the video host, enlarge a small window
};
void SetPlaybackUi(const PlaybackUi& ui);
// The window layer's box, when it is connected.
void ShowMessage(const std::string& text, MessageKind kind);

// Opens the audio device on a thread of its own, so it is ready by the time
// the window is; AudioStartup then waits for it and reports a failure. Without
// it AudioStartup opens the device itself. Nothing else may use the engine
// in between.
void BeginAudioStartup();
bool AudioStartup();
// MIDI font and voices, network options: again after every engine start.
void ApplyEngineOptions();
void AudioShutdown();
std::string PluginReport();

bool OpenFile(const std::string& path);
bool OpenUrl(const std::string& url, bool quiet);
// Opens a local item again at `seconds`, playing or paused as `play` says,
// with nothing of its start heard (after a device switch). URLs open as usual.
bool ReopenFileAt(const std::string& path, double seconds, bool play);
// The video hand-off: the audio chain goes, the video engine plays the item.
bool OpenVideoFile(const std::string& path);
bool OpenVideoUrl(const std::string& url);
// A link through the video engine with the picture off and the window left
// as it is: the sound of a video-site link while its audio downloads.
bool OpenVideoUrlWithoutPicture(const std::string& url);
// The current item plays through the video engine.
inline bool VideoIsCurrent() { return g_session.mode == EngineMode::Video; }
// Stops the video engine's item and hides the picture (nothing without one).
void LeaveVideoItem();
// Starts the video engine on the video host if it is not running yet (for
// playing a link through it with the picture off); false when it cannot start.
bool PrepareVideoEngine();

void PlayIndex(int index, bool play);
// Where Next goes from the current entry: the index it opens, or -1 when it
// stops. A shuffled pick draws from `random`.
struct ShuffleRandom;
int NextIndexAfterCurrent(ShuffleRandom& random);
void NextTrack(bool play);
// The output `channel` played to its end: the queue moves on unless the
// channel is no longer the current one.
void OutputEnded(audio::Handle channel);
void PreviousTrack();
void JumpTracks(int n);
void Play();
void Pause();
void PlayPause();
void Stop();
void CycleRepeat();

// Title and status bar through the window layer.
void PlaybackRefresh();
// Tells the playlist manager the current entry moved.
void NotifyCurrentEntryChanged();

// Resume positions: stored for the current item when it is left or at exit.
void SaveResumePosition();

// The item's own time, through the tempo processor; 0 when nothing is open.
double CurrentPositionSeconds();
double CurrentLengthSeconds();
void SeekSeconds(double seconds);

// True when a URL (http, https, ftp) rather than a file path.
bool IsStreamUrl(const std::string& entry);

// The texts of the error boxes, by the engine's error code.
std::string FileErrorText(const std::string& path, int code);
std::string UrlErrorText(const std::string& url, int code);
