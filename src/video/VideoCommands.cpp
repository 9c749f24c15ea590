/*
 * Video commands that each act on the player through the property and command helpers, then
 * announce the result. They reach the player through g_video and keep their own position in the
 * aspect list between calls.
 */
#include "video/VideoCommands.h"

#include "i18n/Translations.h"
#include "speech/AnnouncementQueue.h"
#include "video/VideoPlayer.h"

#include <cstdio>

namespace {

// "-1" lets the player follow the file; the ratios are spoken as written.
constexpr const char* kAspects[] = {"-1", "4:3", "16:9", "16:10", "2.35:1"};
// The number of entries in kAspects, used to wrap the aspect index.
constexpr int kAspectCount = sizeof kAspects / sizeof kAspects[0];
// Starts at "-1" (Auto), so the first cycle moves to 4:3.
int g_aspectIndex = 0;

// The current track's title, else its language; empty with neither.
std::string TrackName(const char* kind)
{
    std::string name = VideoPropertyText((std::string("current-tracks/") + kind + "/title").c_str());
    if (name.empty())
        name = VideoPropertyText((std::string("current-tracks/") + kind + "/lang").c_str());
    return name;
}

long long PropertyNumber(const std::string& name)
{
    const std::string text = VideoPropertyText(name.c_str());
    // Missing, empty or non-numeric text all give -1, so a loop bounded by the result runs zero
    // times.
    long long value = -1;
    if (text.empty() || std::sscanf(text.c_str(), "%lld", &value) != 1)
        return -1;
    return value;
}

}  // namespace

void CycleAudioTrack()
{
    if (!g_video.player)
        return;
    VideoCommand({"cycle", "audio"});
    // Read after the cycle, so it names the newly selected track.
    const std::string name = TrackName("audio");
    if (!name.empty())
        Announce(TranslateUtf8("Audio: ") + name, true);
}

void CycleSubtitles()
{
    if (!g_video.player)
        return;
    VideoCommand({"cycle", "sub"});
    const std::string name = TrackName("sub");
    Announce(name.empty() ? TranslateUtf8("Subtitles off") : TranslateUtf8("Subtitle: ") + name, true);
}

void SelectSubtitleTrack(int ordinal)
{
    if (!g_video.player)
        return;
    if (ordinal <= 0) {
        SetVideoPropertyText("sid", "no");
        Announce(TranslateUtf8("Subtitles off"), true);
        return;
    }
    // Walks the whole track list and counts only subtitle tracks. Ordinal 2 picks the second entry
    // whose type is "sub", wherever it sits among the audio and video tracks.
    const long long count = PropertyNumber("track-list/count");
    int seen = 0;
    for (long long i = 0; i < count; ++i) {
        char key[64];
        std::snprintf(key, sizeof key, "track-list/%lld/type", i);
        // Short-circuiting means ++seen only runs for subtitle tracks.
        if (VideoPropertyText(key) != "sub" || ++seen != ordinal)
            continue;
        std::snprintf(key, sizeof key, "track-list/%lld/id", i);
        const std::string id = VideoPropertyText(key);
        // A track without an id changes nothing. An ordinal past the last subtitle track ends the
        // loop with nothing changed and nothing announced.
        if (!id.empty())
            SetVideoPropertyText("sid", id.c_str());
        return;
    }
}

void LoadSubtitleFile(const std::string& path)
{
    if (!g_video.player)
        return;
    const bool added = VideoCommand({"sub-add", path.c_str()});
    Announce(TranslateUtf8(added ? "Subtitle loaded" : "Failed to load subtitle"), true);
}

void CycleAspectRatio()
{
    if (!g_video.player)
        return;
    // After 2.35:1 the index wraps back to 0, which is Auto.
    g_aspectIndex = (g_aspectIndex + 1) % kAspectCount;
    const char* value = kAspects[g_aspectIndex];
    SetVideoPropertyText("video-aspect-override", value);
    // Index 0 is spoken as the translated "Auto" instead of the raw "-1".
    Announce(TranslateUtf8("Aspect: ") + (g_aspectIndex == 0 ? TranslateUtf8("Auto") : std::string(value)), true);
}

void TakeScreenshot()
{
    if (!g_video.player)
        return;
    VideoCommand({"screenshot"});
    // The announcement does not depend on whether the player accepted the command.
    Announce(TranslateUtf8("Screenshot saved"), true);
}
