/*
 * Picks output devices by name and index, and moves playback between them. Keeps the volume and
 * mute state applied wherever sound is played: the video engine when it is current, the effect
 * chain's volume stage, and, with the legacy option, the output channel itself. Devices are
 * enumerated from index 1 upward until the engine reports no more, and -1 stands for the system
 * default. SwitchDevice frees the whole chain and the engine, starts the engine on the new device,
 * then reopens the item.
 */
#include "playback/OutputVolume.h"

#include "audio/AudioEngine.h"
#include "effects/EffectChain.h"
#include "i18n/Translations.h"
#include "playback/PlaybackSession.h"
#include "recording/Recorder.h"
#include "playlist/Playlist.h"
#include "tempo/TempoProcessor.h"
#include "speech/AnnouncementQueue.h"
#include "storage/Settings.h"
#include "video/VideoEngine.h"

#include <algorithm>
#include <cstdio>

namespace {

// With legacy volume, the output channel's own volume is set to the gain squared, so 0.5 gives
// 0.25; muted gives 0.
void ApplyLegacyVolume()
{
    if (!g_settings.advanced.legacyVolume || !g_session.output)
        return;
    const float gain = g_session.muted ? 0.0f : g_settings.playback.volume;
    audio::ChannelSetAttribute(g_session.output, audio::kAttribVolume, gain * gain);
}

}  // namespace

// Only enabled devices match, so a disabled device with the same name is passed over.
int DeviceIndexByName(const std::string& name)
{
    if (name.empty())
        return -1;
    audio::DeviceInfo info;
    for (int i = 1; audio::AudioGetDeviceInfo(i, &info); ++i) {
        if ((info.flags & audio::kDeviceEnabled) && info.name == name)
            return i;
    }
    return -1;
}

std::string DeviceName(int index)
{
    audio::DeviceInfo info;
    // Index 0 and the default -1 both give an empty name, so a stored empty name means the default
    // device.
    if (index <= 0 || !audio::AudioGetDeviceInfo(index, &info))
        return {};
    return info.name;
}

float MaxVolume()
{
    // With amplify allowed the gain may reach 4.0, which is announced as 400%.
    return g_settings.playback.allowAmplify ? 4.0f : 1.0f;
}

void SetVolume(float gain)
{
    gain = std::clamp(gain, 0.0f, MaxVolume());
    g_settings.playback.volume = gain;
    if (VideoIsCurrent())
        VideoSetVolume(gain);
    SetVolumeStageGain(gain, g_session.muted);
    ApplyLegacyVolume();
    if (g_settings.speech.volume) {
        char text[64];
        // Rounds to the nearest percent: 0.756 gives 75.6 + 0.5 = 76.1, announced as "Volume 76%".
        std::snprintf(text, sizeof text, Translate("Volume %d%%"), static_cast<int>(gain * 100.0f + 0.5f));
        Announce(text, true);
    }
}

void SetMutedQuietly(bool muted)
{
    g_session.muted = muted;
    if (VideoIsCurrent())
        VideoSetMute(muted);
    SetVolumeStageGain(g_settings.playback.volume, g_session.muted);
    ApplyLegacyVolume();
}

void ToggleMute()
{
    g_session.muted = !g_session.muted;
    if (VideoIsCurrent())
        VideoSetMute(g_session.muted);
    SetVolumeStageGain(g_settings.playback.volume, g_session.muted);
    ApplyLegacyVolume();
    Announce(TranslateUtf8(g_session.muted ? "Muted" : "Unmuted"), true);
}

std::vector<DeviceChoice> DeviceChoices()
{
    std::vector<DeviceChoice> out;
    audio::DeviceInfo info;
    for (int i = 1; audio::AudioGetDeviceInfo(i, &info); ++i) {
        if (!(info.flags & audio::kDeviceEnabled))
            continue;
        // With no device chosen (-1), the device the engine flags as default is the one checked.
        const bool current = i == g_session.deviceIndex ||
                             (g_session.deviceIndex == -1 && (info.flags & audio::kDeviceIsDefault));
        out.push_back({i, info.name, current});
    }
    return out;
}

bool SwitchDevice(int index)
{
    const bool hadOutput = g_session.output != 0;
    // Position, entry and playing state are read before the chain is freed, because they come from
    // it.
    const bool wasPlaying = hadOutput && audio::ChannelIsActive(g_session.output) == audio::kStatePlaying;
    double position = 0.0;
    std::string entry;
    if (hadOutput) {
        position = CurrentPositionSeconds();
        if (g_playlist.current >= 0 && g_playlist.current < static_cast<int>(g_playlist.entries.size()))
            entry = g_playlist.entries[g_playlist.current];
        // The recorder is told before its output stream is freed.
        RecorderOutputClosing(g_session.output);
        RemoveAllEffects(g_session.output);
        DestroyTempoProcessor();
        audio::StreamFree(g_session.output);
        if (g_session.source)
            audio::StreamFree(g_session.source);
        g_session.output = g_session.source = g_session.tagChannel = 0;
        g_session.endSync = g_session.metaSync = g_session.downloadSync = 0;
    }
    audio::AudioFree();

    // The engine is started at 44100 Hz on the chosen device, and engine options such as the
    // SoundFont are applied again.
    if (audio::AudioInit(index, 44100)) {
        g_session.deviceIndex = index;
        g_settings.playback.deviceName = DeviceName(index);
        ApplyEngineOptions();
        if (!entry.empty() && ReopenFileAt(entry, position, wasPlaying) && g_session.output) {
            // Reopening a URL goes through OpenUrl, which plays from the start, so the position
            // and the pause are applied here. A live stream is not seeked.
            if (IsStreamUrl(entry)) {
                if (!g_session.live)
                    SeekSeconds(position);
                if (!wasPlaying)
                    audio::ChannelPause(g_session.output);
            }
            PlaybackRefresh();
        }
        return true;
    }
    // On failure the default device is tried, unless the default was the one that failed. The
    // result stays false and nothing is reopened.
    if (index != -1 && audio::AudioInit(-1, 44100)) {
        g_session.deviceIndex = -1;
        g_settings.playback.deviceName.clear();
        ApplyEngineOptions();
    }
    return false;
}

void SwitchDeviceAndAnnounce(int index)
{
    // Accepts only a chosen device; index 0 and the default -1 are ignored.
    if (index <= 0)
        return;
    const std::string name = DeviceName(index);
    if (SwitchDevice(index)) {
        g_session.deviceIndex = index;
        g_settings.playback.deviceName = name;
        SaveSettings();
        Announce(TranslateUtf8("Switched to ") + name, true);
    } else {
        Announce(TranslateUtf8("Failed to switch audio device"), true);
    }
}
