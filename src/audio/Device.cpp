#include "audio/Device.h"

#include <SDL.h>
#include <sys/stat.h>
#ifdef CORVANE_HAVE_ALSA
#include <alsa/asoundlib.h>
#endif

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "audio/EngineState.h"
#include "audio/Mixer.h"
#include "log/Log.h"

namespace audio {
namespace {

// Single producer (mixing thread), single consumer (device side).
struct FrameRing {
    std::vector<float> data;
    std::size_t capacity = 0;  // frames, a power of two
    std::atomic<std::uint64_t> writeCount{0};
    std::atomic<std::uint64_t> readCount{0};

    void Reset(std::size_t frames)
    {
        capacity = frames;
        data.assign(frames * kDeviceChannels, 0.0f);
        writeCount = 0;
        readCount = 0;
    }
    std::size_t Queued() const
    {
        const std::uint64_t r = readCount.load();
        const std::uint64_t w = writeCount.load();
        return w > r ? static_cast<std::size_t>(w - r) : 0;
    }

    void Write(const float* src, std::size_t frames)
    {
        std::uint64_t w = writeCount.load(std::memory_order_relaxed);
        for (std::size_t done = 0; done < frames;) {
            const std::size_t at = w % capacity;
            const std::size_t n = std::min(frames - done, capacity - at);
            std::memcpy(&data[at * kDeviceChannels], src + done * kDeviceChannels, n * kDeviceChannels * sizeof(float));
            done += n;
            w += n;
        }
        writeCount.store(w, std::memory_order_release);
    }
    // Copies up to `frames`; returns how many were there.
    std::size_t Read(float* dst, std::size_t frames)
    {
        std::uint64_t r = readCount.load(std::memory_order_relaxed);
        const std::uint64_t w = writeCount.load(std::memory_order_acquire);
        const std::size_t avail = w > r ? static_cast<std::size_t>(w - r) : 0;
        const std::size_t take = std::min(avail, frames);
        for (std::size_t done = 0; done < take;) {
            const std::size_t at = r % capacity;
            const std::size_t n = std::min(take - done, capacity - at);
            if (dst)
                std::memcpy(dst + done * kDeviceChannels, &data[at * kDeviceChannels], n * kDeviceChannels * sizeof(float));
            done += n;
            r += n;
        }
        // The writer may have taken frames back while they were copied: the
        // read count never passes the write count, or stale frames would follow.
        const std::uint64_t after = writeCount.load(std::memory_order_acquire);
        if (r > after)
            r = after;
        readCount.store(r, std::memory_order_release);
        return take;
    }
};

struct DeviceState {
    FrameRing ring;
    int rate = 44100;
    int targetFrames = 0;        // fill the mixer keeps in the ring
    int deviceBufferFrames = 0;  // the device's own buffer, for latency
    std::atomic<std::uint64_t> underruns{0};
    std::atomic<bool> primed{false};
    SDL_AudioDeviceID sdlDevice = 0;
    bool sdlReady = false;
    std::thread noSoundThread;
    std::atomic<bool> noSoundRunning{false};
    std::mutex wakeMutex;
    std::condition_variable wake;
    std::atomic<DeviceMonitor> monitor{nullptr};
    std::atomic<void*> monitorUser{nullptr};
    std::vector<float> monitorScratch;   // "No sound" reads here when monitored
};

DeviceState g_device;

// Mixed sound kept ahead of the device: enough to ride out a late wake-up of
// the mixing thread, short enough that a key is heard within 100 ms.
constexpr int kRingMs = 80;

#ifdef CORVANE_HAVE_ALSA
void SilentAlsaError(const char*, int, const char*, int, const char*, ...) {}
#endif

// PipeWire's client library prints when it finds no configuration, as on a
// machine without PipeWire: only try it when its server's socket is there.
bool PipeWireServerPresent()
{
    if (const char* remote = SDL_getenv("PIPEWIRE_REMOTE"); remote && *remote)
        return true;
    const char* dir = SDL_getenv("PIPEWIRE_RUNTIME_DIR");
    if (!dir || !*dir)
        dir = SDL_getenv("XDG_RUNTIME_DIR");
    struct stat st {};
    return dir && *dir && stat((std::string(dir) + "/pipewire-0").c_str(), &st) == 0;
}

// SDL on its own prefers ALSA, which on a machine without sound cards only
// fails and prints. A sound server is what desktops play through, so ask for
// one first; a driver the user names in SDL_AUDIODRIVER is taken as it is.
bool EnsureSdlAudio()
{
    if (g_device.sdlReady)
        return true;
#ifdef CORVANE_HAVE_ALSA
    // ALSA reports missing cards on stderr; failures reach us as return values.
    snd_lib_error_set_handler(SilentAlsaError);
#endif
    const char* chosen = SDL_getenv("SDL_AUDIODRIVER");
    if (chosen && *chosen) {
        g_device.sdlReady = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
        return g_device.sdlReady;
    }
    for (const char* driver : {"pulseaudio", "pipewire", "alsa"}) {
        if (std::strcmp(driver, "pipewire") == 0 && !PipeWireServerPresent())
            continue;
        SDL_SetHint(SDL_HINT_AUDIODRIVER, driver);
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) == 0) {
            g_device.sdlReady = true;
            break;
        }
    }
    SDL_ResetHint(SDL_HINT_AUDIODRIVER);
    return g_device.sdlReady;
}

// Written once when sound stops working, not again on each restart that also
// fails; an empty reason means a real device opened.
void LogFallback(const std::string& reason)
{
    static bool lastWasFallback = false;
    if (reason.empty()) {
        lastWasFallback = false;
        return;
    }
    if (lastWasFallback)
        return;
    lastWasFallback = true;
    Log("AUDIO", "No output device could be opened (" + reason + "); playing on \"No sound\"");
}

void ConsumeInto(float* out, std::size_t frames)
{
    const DeviceMonitor monitor = g_device.monitor.load(std::memory_order_acquire);
    if (monitor && !out) {
        // "No sound" plays into a scratch block so that it can be listened to.
        const std::size_t block = g_device.monitorScratch.size() / kDeviceChannels;
        while (frames > 0) {
            const std::size_t n = std::min(frames, block);
            ConsumeInto(g_device.monitorScratch.data(), n);
            frames -= n;
        }
        return;
    }
    const std::size_t got = g_device.ring.Read(out, frames);
    if (got < frames) {
        if (out)
            std::memset(out + got * kDeviceChannels, 0, (frames - got) * kDeviceChannels * sizeof(float));
        if (g_device.primed.load(std::memory_order_relaxed))
            g_device.underruns.fetch_add(1, std::memory_order_relaxed);
    }
    if (monitor && out)
        monitor(out, static_cast<int>(frames), g_device.monitorUser.load(std::memory_order_relaxed));
    // Wake the mixing thread once a quarter of the cushion is gone: fewer
    // wake-ups, and most of it left to absorb a late one.
    if (static_cast<int>(g_device.ring.Queued()) <= g_device.targetFrames * 3 / 4)
        g_device.wake.notify_one();
}

void SdlCallback(void*, Uint8* stream, int len)
{
    ConsumeInto(reinterpret_cast<float*>(stream), static_cast<std::size_t>(len) / (sizeof(float) * kDeviceChannels));
}

// "No sound": takes frames from the ring at the real-time rate and drops them.
// Like a sound card's thread it runs at raised priority where allowed, so that
// a busy machine delays it no more than it would a real device.
void NoSoundLoop()
{
    using Clock = std::chrono::steady_clock;
    RaiseThreadPriority();
    while (g_device.noSoundRunning && !g_device.primed)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    const auto start = Clock::now();
    std::uint64_t consumed = 0;
    while (g_device.noSoundRunning) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
        const auto due = static_cast<std::uint64_t>(elapsed * g_device.rate);
        if (due > consumed) {
            ConsumeInto(nullptr, static_cast<std::size_t>(due - consumed));
            consumed = due;
        }
    }
}

// The rate the sink runs at, so that the sound server converts nothing:
// PulseAudio and PipeWire report it as the device's preferred format.
int NativeRate(int device, int fallback)
{
    SDL_AudioSpec spec{};
    if (device > 0) {
        if (SDL_GetAudioDeviceSpec(device - 1, 0, &spec) == 0 && spec.freq >= 8000 && spec.freq <= 384000)
            return spec.freq;
        return fallback;
    }
    char* name = nullptr;
    if (SDL_GetDefaultAudioInfo(&name, &spec, 0) == 0) {
        SDL_free(name);
        if (spec.freq >= 8000 && spec.freq <= 384000)
            return spec.freq;
    }
    return fallback;
}

bool OpenSdl(const char* name, int rate)
{
    SDL_AudioSpec want{};
    SDL_AudioSpec have{};
    want.freq = rate;
    want.format = AUDIO_F32SYS;
    want.channels = kDeviceChannels;
    want.samples = 1024;  // smaller buffers gave 11.6 ms callbacks
    want.callback = SdlCallback;
    SDL_AudioDeviceID id = SDL_OpenAudioDevice(name, 0, &want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
    if (id == 0)
        return false;
    g_device.sdlDevice = id;
    g_device.rate = have.freq;
    g_device.deviceBufferFrames = have.samples;
    return true;
}

}  // namespace

bool DeviceInfoAt(int device, DeviceInfo* info)
{
    if (device == kDeviceNoSound) {
        info->name = "No sound";
        info->driver = "";
        info->flags = kDeviceEnabled;
    } else {
        if (device < 1 || !EnsureSdlAudio())
            return false;
        const int count = SDL_GetNumAudioDevices(0);
        if (device > count)
            return false;
        const char* name = SDL_GetAudioDeviceName(device - 1, 0);
        info->name = name ? name : "";
        info->driver = SDL_GetCurrentAudioDriver() ? SDL_GetCurrentAudioDriver() : "";
        info->flags = kDeviceEnabled;
        char* defaultName = nullptr;
        SDL_AudioSpec spec{};
        if (SDL_GetDefaultAudioInfo(&defaultName, &spec, 0) == 0 && defaultName) {
            if (info->name == defaultName)
                info->flags |= kDeviceIsDefault;
            SDL_free(defaultName);
        } else if (device == 1) {
            info->flags |= kDeviceIsDefault;
        }
    }
    if (g_audio.initialized && (g_audio.device == device || (g_audio.device == kDeviceDefault &&
                                                             (info->flags & kDeviceIsDefault))))
        info->flags |= kDeviceInitialized;
    return true;
}

bool DeviceOpen(int device, int sampleRate, int* opened)
{
    g_device.rate = kNoSoundRate;
    g_device.ring.Reset(32768);
    g_device.underruns = 0;
    g_device.primed = false;
    g_device.deviceBufferFrames = 0;

    int inUse = kDeviceNoSound;
    if (device != kDeviceNoSound) {
        const char* name = nullptr;
        std::string nameText;
        if (device > 0) {
            DeviceInfo info;
            if (!DeviceInfoAt(device, &info)) {
                SetError(kErrDevice);
                return false;
            }
            nameText = info.name;
            name = nameText.c_str();
        }
        if (EnsureSdlAudio() && OpenSdl(name, NativeRate(device, sampleRate))) {
            inUse = device;
            LogFallback({});
        } else if (device > 0) {
            SetError(kErrDriver);
            return false;
        } else {
            // No sound hardware or server: the program still runs, silently.
            const char* why = SDL_GetError();
            LogFallback(why && *why ? why : "no audio driver");
        }
    }
    g_device.targetFrames = g_device.rate * kRingMs / 1000;
    if (g_device.sdlDevice != 0) {
        g_device.targetFrames = std::max(g_device.targetFrames, g_device.deviceBufferFrames * 2);
    }
    std::size_t capacity = 32768;
    while (capacity < static_cast<std::size_t>(g_device.targetFrames) * 4)
        capacity *= 2;
    g_device.ring.Reset(capacity);
    g_device.monitorScratch.assign(4096 * kDeviceChannels, 0.0f);
    if (g_device.sdlDevice != 0) {
        SDL_PauseAudioDevice(g_device.sdlDevice, 0);
    } else {
        g_device.noSoundRunning = true;
        g_device.noSoundThread = std::thread(NoSoundLoop);
    }
    *opened = inUse;
    return true;
}

void DeviceClose()
{
    if (g_device.sdlDevice != 0) {
        SDL_CloseAudioDevice(g_device.sdlDevice);
        g_device.sdlDevice = 0;
    }
    if (g_device.noSoundThread.joinable()) {
        g_device.noSoundRunning = false;
        g_device.noSoundThread.join();
    }
}

int DeviceSampleRate() { return g_device.rate; }

void DeviceSetMonitor(DeviceMonitor monitor, void* user)
{
    g_device.monitorUser.store(user, std::memory_order_relaxed);
    g_device.monitor.store(monitor, std::memory_order_release);
}

int DeviceFramesWanted()
{
    const auto queued = static_cast<int>(g_device.ring.Queued());
    return std::max(0, g_device.targetFrames - queued);
}

void DeviceWrite(const float* frames, int count)
{
    g_device.ring.Write(frames, static_cast<std::size_t>(count));
    if (!g_device.primed && static_cast<int>(g_device.ring.Queued()) >= g_device.targetFrames)
        g_device.primed = true;
}

int DeviceQueuedFrames()
{
    return static_cast<int>(g_device.ring.Queued()) + g_device.deviceBufferFrames / 2;
}

std::uint64_t DeviceUnderruns() { return g_device.underruns.load(); }

std::uint64_t DeviceFramesWritten() { return g_device.ring.writeCount.load(std::memory_order_acquire); }

std::uint64_t DeviceFramesHeard()
{
    const std::uint64_t read = g_device.ring.readCount.load(std::memory_order_acquire);
    const auto held = static_cast<std::uint64_t>(g_device.deviceBufferFrames / 2);
    return read > held ? read - held : 0;
}

void DeviceDiscardQueued(int keepFrames)
{
    // Only the writer moves writeCount; the device may still copy a few of
    // the dropped frames it had already started on, and then stops at the
    // new write count.
    // At least one of the device's own takes stays, plus a little: it may
    // come before the mixer has refilled, and an empty ring is an underrun.
    keepFrames = std::max({keepFrames, g_device.deviceBufferFrames, g_device.rate / 50});
    const std::uint64_t read = g_device.ring.readCount.load(std::memory_order_acquire);
    const std::uint64_t keep = read + static_cast<std::uint64_t>(keepFrames);
    if (keep < g_device.ring.writeCount.load(std::memory_order_relaxed))
        g_device.ring.writeCount.store(keep, std::memory_order_release);
}

void DeviceKick() { g_device.wake.notify_one(); }

void DeviceWaitForSpace(int ms)
{
    std::unique_lock<std::mutex> lock(g_device.wakeMutex);
    g_device.wake.wait_for(lock, std::chrono::milliseconds(ms));
}

}  // namespace audio
