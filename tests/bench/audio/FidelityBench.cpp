// Benchmark, not a test: what the "No sound" device hears, measured the same
// way as `ffmpeg -af aresample=48000` on the same input.
//  - a full-scale 40 kHz tone in a 96 kHz file: strongest component below 20 kHz;
//  - a 1 kHz tone at 44.1 kHz (-6 dBFS): THD+N at 48 kHz.
// Usage: fidelity_bench [work folder]
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "SpectrumTools.h"
#include "audio/AudioEngine.h"
#include "audio/Device.h"

using namespace audiotest;

namespace {

// Holds captured output as interleaved stereo floats, with `count` measured in frames. OnBlock
// writes it and Engine polls it while sleeping, which is why the count is atomic.
struct Capture {
    std::vector<float> frames;
    std::atomic<std::size_t> count{0};
};
Capture g_capture;

void OnBlock(const float* frames, int count, void*)
{
    const std::size_t at = g_capture.count.load();
    // The copy is clamped to the room left, so once the buffer is full n is 0 and nothing more is
    // written.
    const std::size_t n = std::min(g_capture.frames.size() / 2 - at, static_cast<std::size_t>(count));
    std::copy(frames, frames + n * 2, g_capture.frames.begin() + static_cast<std::ptrdiff_t>(at * 2));
    g_capture.count.store(at + n);
}

// Writes a standard WAV with format tag 3 (IEEE float), 2 channels, a byte rate of rate*8 and a
// block align of 8; only the state of the stream after the final write is reported.
bool WriteWav(const std::string& path, const std::vector<float>& samples, int rate)
{
    std::ofstream f(path, std::ios::binary);
    auto u32 = [&](std::uint32_t v) { f.write(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&](std::uint16_t v) { f.write(reinterpret_cast<const char*>(&v), 2); };
    const auto bytes = static_cast<std::uint32_t>(samples.size() * 4);
    f.write("RIFF", 4);
    u32(36 + bytes);
    f.write("WAVEfmt ", 8);
    u32(16);
    u16(3);
    u16(2);
    u32(static_cast<std::uint32_t>(rate));
    u32(static_cast<std::uint32_t>(rate * 8));
    u16(8);
    u16(32);
    f.write("data", 4);
    u32(bytes);
    f.write(reinterpret_cast<const char*>(samples.data()), bytes);
    return static_cast<bool>(f);
}

// One second of the engine's output, from 0.5 s in.
std::vector<float> Engine(const std::string& path)
{
    const int rate = audio::DeviceSampleRate();
    const audio::Handle h = audio::StreamCreateFile(path, 0);
    if (!h)
        return {};
    // The buffer holds 3 s of stereo at the device rate.
    g_capture.frames.assign(static_cast<std::size_t>(rate) * 2 * 3, 0.0f);
    g_capture.count = 0;
    audio::ChannelPlay(h, false);
    // Waits until playback has started, so that capture does not begin with start-up silence.
    while (audio::ChannelGetPosition(h) <= 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // The count is reset again before the monitor is installed, discarding anything written during
    // the wait.
    g_capture.count = 0;
    audio::DeviceSetMonitor(OnBlock, nullptr);
    // This waits for 1.5 s of frames (rate*3/2).
    while (g_capture.count.load() < static_cast<std::size_t>(rate) * 3 / 2)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    audio::DeviceSetMonitor(nullptr, nullptr);
    audio::StreamFree(h);
    // The indices count floats, not frames, so rate..rate*3 is frames 0.5 s to 1.5 s; at 48000 Hz
    // that is floats 48000–144000, or frames 24000–72000.
    return std::vector<float>(g_capture.frames.begin() + rate, g_capture.frames.begin() + rate * 3);
}

// The same second converted by ffmpeg's aresample.
std::vector<float> Ffmpeg(const std::string& path, const std::string& dir)
{
    const std::string raw = dir + "/ff.f32";
    // Both paths are wrapped in single quotes inside the shell command.
    const std::string cmd = "ffmpeg -nostdin -v error -y -i '" + path + "' -af aresample=48000 -f f32le -c:a pcm_f32le '" + raw + "'";
    if (std::system(cmd.c_str()) != 0)
        return {};
    std::ifstream f(raw, std::ios::binary);
    std::vector<float> all;
    float v;
    while (f.read(reinterpret_cast<char*>(&v), 4))
        all.push_back(v);
    // At least 2 s of stereo at 48 kHz is required (192000 floats).
    if (all.size() < 48000 * 2 * 2)
        return {};
    // Like Engine, this takes floats 48000 to 144000, which is 0.5 s to 1.5 s at 48 kHz.
    return std::vector<float>(all.begin() + 48000, all.begin() + 48000 + 48000 * 2);
}

}  // namespace

int main(int argc, char** argv)
{
    const std::string dir = argc > 1 ? argv[1] : "/tmp";
    // The engine runs on the device that produces no sound, with 44100 Hz requested.
    if (!audio::AudioInit(audio::kDeviceNoSound, 44100)) {
        std::fprintf(stderr, "engine did not start\n");
        return 1;
    }
    const std::string ultra = dir + "/fid-ultra.wav";
    const std::string tone = dir + "/fid-tone.wav";
    WriteWav(ultra, Tone(40000.0, 1.0, 96000, 2, 3.0), 96000);
    WriteWav(tone, Tone(1000.0, 0.5, 44100, 2, 3.0), 44100);

    std::printf("Device rate: %d Hz\n", audio::DeviceSampleRate());
    std::printf("%-44s %12s %12s\n", "", "engine", "ffmpeg");
    const auto e1 = Engine(ultra), f1 = Ffmpeg(ultra, dir);
    // A row is printed only when both the engine and ffmpeg produced data.
    if (!e1.empty() && !f1.empty())
        std::printf("%-44s %9.1f dB %9.1f dB\n", "40 kHz @96k -> 48k: worst component < 20 kHz",
                    PeakDb(SpectrumOf(e1, 0, 48000), 20.0, 20000.0), PeakDb(SpectrumOf(f1, 0, 48000), 20.0, 20000.0));
    const auto e2 = Engine(tone), f2 = Ffmpeg(tone, dir);
    if (!e2.empty() && !f2.empty())
        std::printf("%-44s %9.1f dB %9.1f dB\n", "1 kHz @44.1k -> 48k: THD+N",
                    ThdN(SpectrumOf(e2, 0, 48000), 1000.0), ThdN(SpectrumOf(f2, 0, 48000), 1000.0));
    // The count covers the whole run, both files included.
    std::printf("Underruns during the run: %llu\n", static_cast<unsigned long long>(audio::AudioUnderrunCount()));
    audio::AudioFree();
    return 0;
}
