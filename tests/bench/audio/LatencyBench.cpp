// Benchmark, not a test: time from a command to its audible change, heard at
// the output of the "No sound" device (its monitor), for the program's own
// controls on a playing item: mute, volume, an effect switched on (a DSP
// that silences), a tempo step and a Rate step. Median and range over several tries of each.
// Usage: latency_bench [work folder] [tries]
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "audio/AudioEngine.h"
#include "audio/Device.h"
#include "effects/EffectChain.h"
#include "playback/PlaybackSession.h"
#include "storage/Settings.h"
#include "tempo/TempoProcessor.h"

namespace {

struct Capture {
    std::vector<float> frames;
    std::atomic<std::size_t> count{0};
};
Capture g_capture;

void OnBlock(const float* frames, int count, void*)
{
    const std::size_t at = g_capture.count.load();
    const std::size_t n = std::min(g_capture.frames.size() / 2 - at, static_cast<std::size_t>(count));
    std::copy(frames, frames + n * 2, g_capture.frames.begin() + static_cast<std::ptrdiff_t>(at * 2));
    g_capture.count.store(at + n);
}

void SilenceDsp(audio::Handle, audio::Handle, void* buffer, std::uint32_t length, void*)
{
    std::fill_n(static_cast<float*>(buffer), length / sizeof(float), 0.0f);
}

void Sleep(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// Interleaved stereo float samples as a 32-bit float WAV.
bool WriteStereoWav(const std::string& path, const std::vector<float>& pcm, int rate)
{
    std::ofstream f(path, std::ios::binary);
    auto u32 = [&](std::uint32_t v) { f.write(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&](std::uint16_t v) { f.write(reinterpret_cast<const char*>(&v), 2); };
    const auto bytes = static_cast<std::uint32_t>(pcm.size() * 4);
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
    f.write(reinterpret_cast<const char*>(pcm.data()), bytes);
    return static_cast<bool>(f);
}

// A 1 kHz tone at half scale, the same on both sides.
bool WriteTone(const std::string& path, int rate, double seconds)
{
    const auto frames = static_cast<std::size_t>(seconds * rate);
    std::vector<float> pcm(frames * 2);
    for (std::size_t i = 0; i < frames; ++i)
        pcm[2 * i] = pcm[2 * i + 1] = static_cast<float>(0.5 * std::sin(2.0 * M_PI * 1000.0 * i / rate));
    return WriteStereoWav(path, pcm, rate);
}

// A rising chirp, 300 Hz plus 1 kHz per second of source time, starting
// again every 4 s: the pitch heard tells which moment of the source plays,
// so a tempo change shows as the pitch rising twice as fast.
constexpr double kChirpBase = 300.0;
constexpr double kChirpSlope = 1000.0;
constexpr double kChirpPeriod = 4.0;

bool WriteChirp(const std::string& path, int rate, double seconds)
{
    const auto frames = static_cast<std::size_t>(seconds * rate);
    std::vector<float> pcm(frames * 2);
    double phase = 0.0;
    for (std::size_t i = 0; i < frames; ++i) {
        const double t = std::fmod(static_cast<double>(i) / rate, kChirpPeriod);
        phase += 2.0 * M_PI * (kChirpBase + kChirpSlope * t) / rate;
        pcm[2 * i] = pcm[2 * i + 1] = static_cast<float>(0.5 * std::sin(phase));
    }
    return WriteStereoWav(path, pcm, rate);
}

// Source time (within the chirp's period) heard in each 10 ms window from
// `from`, from the median period between rising zero crossings.
std::vector<double> ChirpTimes(std::size_t from, std::size_t to)
{
    const int rate = audio::DeviceSampleRate();
    const auto window = static_cast<std::size_t>(rate / 100);
    std::vector<double> crossings;
    for (std::size_t i = from + 1; i < to; ++i) {
        const float a = g_capture.frames[(i - 1) * 2], b = g_capture.frames[i * 2];
        if (a < 0.0f && b >= 0.0f)
            crossings.push_back(static_cast<double>(i - 1) + a / (a - b));
    }
    std::vector<double> times;
    std::size_t c = 0;
    for (std::size_t w = from; w + window <= to; w += window) {
        std::vector<double> periods;
        while (c + 1 < crossings.size() && crossings[c] < static_cast<double>(w + window)) {
            if (crossings[c] >= static_cast<double>(w))
                periods.push_back(crossings[c + 1] - crossings[c]);
            ++c;
        }
        if (periods.empty()) {
            times.push_back(-1.0);
            continue;
        }
        std::nth_element(periods.begin(), periods.begin() + static_cast<std::ptrdiff_t>(periods.size() / 2), periods.end());
        const double hz = rate / periods[periods.size() / 2];
        times.push_back((hz - kChirpBase) / kChirpSlope);
    }
    return times;
}

// Milliseconds from `from` until the source runs at twice the speed: the
// middle of the first of three 40 ms spans in a row whose slope is over 1.5.
double TempoDoubledAt(std::size_t from)
{
    const std::vector<double> t = ChirpTimes(from, g_capture.count.load());
    auto fast = [&](std::size_t k) {
        if (k + 4 >= t.size() || t[k] < 0.0 || t[k + 4] < 0.0 || t[k + 4] < t[k])
            return false;   // no tone, or the chirp started again
        return (t[k + 4] - t[k]) / 0.04 > 1.5;
    };
    for (std::size_t k = 0; k + 6 < t.size(); ++k) {
        if (fast(k) && fast(k + 1) && fast(k + 2))
            return static_cast<double>(k) * 10.0 + 20.0;
    }
    return -1.0;
}

// RMS of the left channel over 2 ms windows from frame `from` on.
std::vector<double> WindowRms(std::size_t from, std::size_t to, int window)
{
    std::vector<double> out;
    for (std::size_t at = from; at + static_cast<std::size_t>(window) <= to; at += static_cast<std::size_t>(window)) {
        double sum = 0.0;
        for (int i = 0; i < window; ++i) {
            const double v = g_capture.frames[(at + static_cast<std::size_t>(i)) * 2];
            sum += v * v;
        }
        out.push_back(std::sqrt(sum / window));
    }
    return out;
}

// Milliseconds from `at` to the first window that `changed` accepts; -1 if none.
double FirstChange(std::size_t at, const std::function<bool(const std::vector<double>&, std::size_t)>& changed)
{
    const int rate = audio::DeviceSampleRate();
    const int window = rate / 500;
    const std::vector<double> rms = WindowRms(at, g_capture.count.load(), window);
    for (std::size_t i = 0; i < rms.size(); ++i) {
        if (changed(rms, i))
            return i * 2.0;
    }
    return -1.0;
}

// Mean frequency from zero crossings over `frames` frames from `at`.
double Frequency(std::size_t at, std::size_t frames)
{
    int crossings = 0;
    for (std::size_t i = at + 1; i < at + frames; ++i)
        if (g_capture.frames[(i - 1) * 2] < 0.0f && g_capture.frames[i * 2] >= 0.0f)
            ++crossings;
    return crossings * static_cast<double>(audio::DeviceSampleRate()) / static_cast<double>(frames);
}

void Report(const char* name, std::vector<double> v)
{
    std::erase_if(v, [](double x) { return x < 0.0; });
    if (v.empty()) {
        std::printf("%-22s no change heard\n", name);
        return;
    }
    std::sort(v.begin(), v.end());
    std::printf("%-22s median %6.1f ms   min %6.1f   max %6.1f   (%zu tries)\n", name, v[v.size() / 2], v.front(),
                v.back(), v.size());
}

}  // namespace

int main(int argc, char** argv)
{
    const std::string dir = argc > 1 ? argv[1] : "/tmp";
    const int tries = argc > 2 ? std::atoi(argv[2]) : 9;
    const std::string steady = dir + "/latency.wav";
    const std::string chirp = dir + "/latency-chirp.wav";
    if (!WriteTone(steady, 44100, 60.0) || !WriteChirp(chirp, 44100, 60.0)) {
        std::fprintf(stderr, "cannot write the test files in %s\n", dir.c_str());
        return 1;
    }
    if (!audio::AudioInit(audio::kDeviceNoSound, 44100))
        return 1;
    const int rate = audio::DeviceSampleRate();
    const double tone = 0.5 / std::sqrt(2.0);   // RMS of the tone
    std::vector<double> mute, volume, effect, rateStep;

    auto open = [&](const std::string& path, int engine = kTempoSoundTouch) -> audio::Handle {
        g_capture.frames.assign(static_cast<std::size_t>(rate) * 2 * 70, 0.0f);
        g_capture.count = 0;
        const audio::Handle source = audio::StreamCreateFile(path, audio::kStreamDecode | audio::kSampleFloat);
        const audio::Handle output = BuildTempoOutput(source, 44100.0f, engine, 0.0f, 0.0f);
        if (!output)
            return 0;
        g_session.output = output;
        g_session.sourceRate = 44100.0f;
        SetVolumeStageGain(1.0f, false);
        ApplyEffects(output);
        audio::DeviceSetMonitor(OnBlock, nullptr);
        audio::ChannelPlay(output, false);
        Sleep(1000);
        return output;
    };
    auto close = [&](audio::Handle output) {
        audio::DeviceSetMonitor(nullptr, nullptr);
        Sleep(50);
        RemoveAllEffects(output);
        DestroyTempoProcessor();
        g_session.output = 0;
    };
    auto silentFor = [](double limit, std::size_t windows) {
        return [limit, windows](const std::vector<double>& r, std::size_t i) {
            return i + windows < r.size() &&
                   std::all_of(r.begin() + static_cast<long>(i), r.begin() + static_cast<long>(i + windows),
                               [limit](double x) { return x < limit; });
        };
    };

    audio::Handle output = open(steady);
    if (!output)
        return 1;
    for (int t = 0; t < tries; ++t) {
        Sleep(150 + 37 * t % 100);
        std::size_t at = g_capture.count.load();
        SetVolumeStageGain(1.0f, true);
        Sleep(400);
        mute.push_back(FirstChange(at, silentFor(1e-4, 25)));
        SetVolumeStageGain(1.0f, false);
        Sleep(300);

        at = g_capture.count.load();
        SetVolumeStageGain(0.5f, false);
        Sleep(400);
        // The stage's gain is squared: -12 dB.
        volume.push_back(FirstChange(at, [&](const std::vector<double>& r, std::size_t i) { return r[i] < tone * 0.5; }));
        SetVolumeStageGain(1.0f, false);
        Sleep(300);

        // An effect switched on: a DSP that silences what it is given.
        at = g_capture.count.load();
        const audio::Handle dsp = audio::ChannelSetDsp(output, SilenceDsp, nullptr, 50);
        Sleep(400);
        effect.push_back(FirstChange(at, silentFor(1e-4, 25)));
        audio::ChannelRemoveDsp(output, dsp);
        Sleep(300);

        // Rate x1.5: the 1 kHz tone becomes 1.5 kHz.
        at = g_capture.count.load();
        audio::ChannelSetAttribute(output, audio::kAttribFreq, 44100.0f * 1.5f);
        Sleep(400);
        double heard = -1.0;
        const std::size_t step = static_cast<std::size_t>(rate / 500);
        for (std::size_t i = at; i + step * 4 < g_capture.count.load(); i += step) {
            if (Frequency(i, step * 4) > 1300.0) {
                heard = static_cast<double>(i - at) * 1000.0 / rate;
                break;
            }
        }
        rateStep.push_back(heard);
        audio::ChannelSetAttribute(output, audio::kAttribFreq, 44100.0f);
        Sleep(300);
    }
    close(output);

    std::vector<double> tempoByEngine[3];
    std::vector<double> tempoCallByEngine[3];   // how long setTempo itself takes
    for (int engine : {kTempoSoundTouch, kTempoSpeedy, kTempoSignalsmith}) {
        output = open(chirp, engine);
        if (!output)
            return 1;
        for (int t = 0; t < tries; ++t) {
            // Tempo +100 %: the chirp's pitch rises twice as fast.
            const std::size_t at = g_capture.count.load();
            const auto called = std::chrono::steady_clock::now();
            CurrentTempoProcessor()->setTempo(100.0f);
            tempoCallByEngine[engine].push_back(
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - called).count());
            Sleep(700);
            tempoByEngine[engine].push_back(TempoDoubledAt(at));
            if (std::getenv("LATENCY_BENCH_TRACE"))
                std::printf("engine %d try %d underruns %llu\n", engine, t, static_cast<unsigned long long>(audio::AudioUnderrunCount()));
            CurrentTempoProcessor()->setTempo(0.0f);
            Sleep(700);
        }
        close(output);
        std::printf("underruns after engine %d: %llu\n", engine, static_cast<unsigned long long>(audio::AudioUnderrunCount()));
    }

    std::printf("Command to audible change at the output (device %d Hz, buffer %d ms)\n", rate,
                audio::AudioGetConfig(audio::kConfigBuffer));
    Report("mute", mute);
    Report("volume -12 dB", volume);
    Report("effect switch", effect);
    Report("tempo step SoundTouch", tempoByEngine[kTempoSoundTouch]);
    Report("tempo step Speedy", tempoByEngine[kTempoSpeedy]);
    Report("tempo step Signalsmith", tempoByEngine[kTempoSignalsmith]);
    Report("rate step", rateStep);
    Report("tempo call SoundTouch", tempoCallByEngine[kTempoSoundTouch]);
    Report("tempo call Speedy", tempoCallByEngine[kTempoSpeedy]);
    Report("tempo call Signalsmith", tempoCallByEngine[kTempoSignalsmith]);
    std::printf("underruns: %llu\n", static_cast<unsigned long long>(audio::AudioUnderrunCount()));
    audio::AudioFree();
    return 0;
}
