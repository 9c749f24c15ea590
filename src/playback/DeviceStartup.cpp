#include "playback/PlaybackSession.h"

#include "audio/AudioEngine.h"
#include "i18n/Translations.h"
#include "playback/OutputVolume.h"
#include "storage/Settings.h"

#include <string>
#include <thread>

namespace {

struct DeviceOpening {
    // Copied before the thread starts: the fall-back clears the device name
    // in the settings, and that happens back on the window's thread.
    std::string wantedName;
    int bufferMs = 0;
    int updatePeriodMs = 0;
    // Written by the thread; read after it is joined.
    int device = -1;
    bool opened = false;
    bool fellBack = false;
};

DeviceOpening g_opening;
std::thread g_openingThread;

void OpenDevice(DeviceOpening& o)
{
    audio::AudioSetConfig(audio::kConfigBuffer, o.bufferMs);
    audio::AudioSetConfig(audio::kConfigUpdatePeriod, o.updatePeriodMs);
    audio::AudioSetConfig(audio::kConfigVolumeCurve, 1);

    o.device = DeviceIndexByName(o.wantedName);
    o.opened = audio::AudioInit(o.device, 44100);
    if (!o.opened && o.device != -1) {
        o.opened = audio::AudioInit(-1, 44100);
        o.fellBack = o.opened;
        o.device = -1;
    }
    if (!o.opened)
        return;
    g_session.loadedPlugins.clear();
    g_session.failedPlugins.clear();
    audio::DecoderFamilies(&g_session.loadedPlugins, &g_session.failedPlugins);
    // A large SoundFont loads here too, off the window's start.
    ApplyEngineOptions();
}

void PrepareOpening()
{
    g_opening = DeviceOpening{};
    g_opening.wantedName = g_settings.playback.deviceName;
    g_opening.bufferMs = g_settings.advanced.bufferSize;
    g_opening.updatePeriodMs = g_settings.advanced.updatePeriod;
}

}  // namespace

void BeginAudioStartup()
{
    if (g_openingThread.joinable())
        return;
    PrepareOpening();
    g_openingThread = std::thread([] { OpenDevice(g_opening); });
}

bool AudioStartup()
{
    if (g_openingThread.joinable()) {
        g_openingThread.join();
    } else {
        PrepareOpening();
        OpenDevice(g_opening);
    }
    if (!g_opening.opened) {
        ShowMessage(TranslateUtf8("Failed to initialize the audio engine."), MessageKind::Error);
        return false;
    }
    if (g_opening.fellBack)
        g_settings.playback.deviceName.clear();
    g_session.deviceIndex = g_opening.device;
    return true;
}
