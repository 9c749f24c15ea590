#pragma once
// The output device: SDL2 for real devices, our own real-time "No sound"
// device otherwise. The device side only copies from a ring that the mixing
// thread fills; both sides are lock-free.
#include <cstdint>

#include "audio/AudioEngine.h"

namespace audio {

constexpr int kDeviceChannels = 2;
constexpr int kNoSoundRate = 48000;   // what a sound server runs at by default

// Device numbers as the API uses them: 0 "No sound", 1.. real devices.
bool DeviceInfoAt(int device, DeviceInfo* info);
// Opens a device (-1 the system default, 0 "No sound", 1.. a listed one) at
// the rate its sink runs at (`sampleRate` only when it does not say).
// A default that cannot be opened runs on "No sound". On success `*opened`
// is the device in use (-1 for the system default); false with the error
// code set when a listed device would not open.
bool DeviceOpen(int device, int sampleRate, int* opened);
void DeviceClose();

int DeviceSampleRate();
// Frames the mixing thread should add to reach the ring's target fill.
int DeviceFramesWanted();
void DeviceWrite(const float* frames, int count);
// Frames written but not yet heard (ring plus the device's own buffer).
int DeviceQueuedFrames();
std::uint64_t DeviceUnderruns();
// Frames written to the ring since the device opened, and frames heard
// (taken by the device, less what its own buffer still holds).
std::uint64_t DeviceFramesWritten();
std::uint64_t DeviceFramesHeard();
// Called on the device side with every block the device takes from the
// ring, as it is heard (measurements of the output). Must not block.
using DeviceMonitor = void (*)(const float* frames, int count, void* user);
void DeviceSetMonitor(DeviceMonitor monitor, void* user);
// Mixing thread: takes back what the device has not played yet but for
// `keepFrames`, and never less than the device's next take (after a seek, so
// the old place is not heard any more).
void DeviceDiscardQueued(int keepFrames);
// Wakes the mixing thread from DeviceWaitForSpace.
void DeviceKick();
// Sleeps the mixing thread about until the ring wants more (at most `ms`).
void DeviceWaitForSpace(int ms);

}  // namespace audio
