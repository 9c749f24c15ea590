/*
 * Records the stereo frames the device plays through its monitor callback into the shared g_heard
 * buffer. StartCapture sizes and zeroes the buffer before installing the monitor, so the callback
 * never grows it and StopCapture removes it. ReadPositions pairs processor positions with frame
 * counts, and PositionAt interpolates between them.
 */
#include "HeardCapture.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "audio/Device.h"
#include "tempo/TempoProcessor.h"

namespace tempo_test {

HeardCapture g_heard;

namespace {

void OnDeviceBlock(const float* frames, int count, void*)
{
    const std::size_t at = g_heard.count.load();
    // Frames are interleaved pairs, hence the halving and doubling. The copy is clamped to the
    // room left: at 990 of 1000 frames with a 64-frame block, only 10 are copied, and later blocks
    // copy none.
    const std::size_t n = std::min(g_heard.frames.size() / 2 - at, static_cast<std::size_t>(count));
    std::copy(frames, frames + n * 2, g_heard.frames.begin() + static_cast<std::ptrdiff_t>(at * 2));
    // count is stored only after the copy, so a reader that loads it finds those frames written.
    g_heard.count.store(at + n);
}

}  // namespace

void StartCapture(double seconds)
{
    // Example: a 48000 Hz device and 0.5 s give 24000 frames, or 48000 floats.
    g_heard.frames.assign(static_cast<std::size_t>(audio::DeviceSampleRate() * seconds) * 2, 0.0f);
    g_heard.count = 0;
    audio::DeviceSetMonitor(OnDeviceBlock, nullptr);
}

void StopCapture()
{
    audio::DeviceSetMonitor(nullptr, nullptr);
    SleepMs(50);
}

std::vector<float> HeardLeft(std::size_t from, std::size_t to)
{
    std::vector<float> mono;
    // Reads frames[i*2] unchecked, so to must not exceed the buffer's frame count.
    for (std::size_t i = from; i < to; ++i) mono.push_back(g_heard.frames[i * 2]);
    return mono;
}

void SleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

std::vector<Reading> ReadPositions(int ms)
{
    std::vector<Reading> readings;
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < until) {
        const std::size_t before = g_heard.count.load();
        const double position = CurrentTempoProcessor()->positionSeconds();
        const std::size_t after = g_heard.count.load();
        // If a block arrived between the two loads, the position cannot be tied to one count, so
        // that reading is dropped.
        if (before == after)
            readings.push_back({after, position});
        SleepMs(2);
    }
    return readings;
}

double PositionAt(const std::vector<Reading>& readings, std::size_t heard)
{
    // Finds the first reading at or past the target; it needs one before it, else -1. Example:
    // (1000, 0.50) and (1480, 0.51) at 1240 give a share of 0.5, so 0.505; equal counts give the
    // earlier position.
    auto next = std::find_if(readings.begin(), readings.end(), [&](const Reading& r) { return r.heard >= heard; });
    if (next == readings.begin() || next == readings.end())
        return -1.0;
    const Reading& a = *(next - 1);
    const Reading& b = *next;
    const double share =
        b.heard == a.heard ? 0.0 : static_cast<double>(heard - a.heard) / static_cast<double>(b.heard - a.heard);
    return a.position + share * (b.position - a.position);
}

}  // namespace tempo_test
