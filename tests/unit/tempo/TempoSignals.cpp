/*
 * Builds test signals and measures what comes back. The signals are sines and a linear chirp, with
 * the same sample on every channel of each frame. The measurements are per-window chirp moments
 * from zero crossings, the interpolated FFT peak frequency, windowed RMS, and the speech and pause
 * time of a mono signal. It also reads mono 16-bit WAV files and writes them by running espeak-ng
 * through the shell. MeasureSpeech builds on WindowRms and FirstWindow; the other functions stand
 * alone and share no state.
 */
#include "TempoSignals.h"

#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>

namespace tempo_test {

std::vector<float> Sine(double hz, int sampleRate, int channels, int frames, float amplitude) {
    std::vector<float> out(static_cast<size_t>(frames) * channels);
    for (int i = 0; i < frames; ++i) {
        // The phase comes straight from the frame index, so no error builds up over long signals;
        // for example 1000 Hz at 44100 Hz completes exactly 1000 cycles by frame 44100.
        const float v = amplitude * static_cast<float>(std::sin(2.0 * M_PI * hz * i / sampleRate));
        for (int c = 0; c < channels; ++c) out[static_cast<size_t>(i) * channels + c] = v;
    }
    return out;
}

std::vector<float> Chirp(double baseHz, double slope, int sampleRate, int channels, int frames) {
    std::vector<float> out(static_cast<size_t>(frames) * channels);
    double phase = 0.0;
    for (int i = 0; i < frames; ++i) {
        // The phase adds up the instantaneous frequency baseHz + slope·t, so the pitch at t
        // seconds is baseHz + slope·t; with base 300 and slope 1000 it is 1300 Hz at 1 s.
        phase += 2.0 * M_PI * (baseHz + slope * i / sampleRate) / sampleRate;
        const auto v = static_cast<float>(0.5 * std::sin(phase));
        for (int c = 0; c < channels; ++c) out[static_cast<size_t>(i) * channels + c] = v;
    }
    return out;
}

std::vector<double> ChirpMoments(const std::vector<float>& mono, int sampleRate, double baseHz, double slope,
                                 int windowFrames) {
    std::vector<double> crossings;
    for (size_t i = 1; i < mono.size(); ++i)
        if (mono[i - 1] < 0.0f && mono[i] >= 0.0f)
            crossings.push_back(static_cast<double>(i - 1) + mono[i - 1] / (mono[i - 1] - mono[i]));
    std::vector<double> moments;
    size_t c = 0;
    for (size_t w = 0; w + windowFrames <= mono.size(); w += windowFrames) {
        std::vector<double> periods;
        // c is not reset between windows, so crossings are used in order. A crossing inside the
        // window measures its period to the next crossing, even when that one lies in the
        // following window.
        for (; c + 1 < crossings.size() && crossings[c] < static_cast<double>(w + windowFrames); ++c)
            if (crossings[c] >= static_cast<double>(w)) periods.push_back(crossings[c + 1] - crossings[c]);
        if (periods.empty()) {
            moments.push_back(-1.0);
            continue;
        }
        // The median period ignores a stray crossing; with an even count it takes the upper middle
        // one.
        std::nth_element(periods.begin(), periods.begin() + periods.size() / 2, periods.end());
        // This inverts the chirp: a period of 44.1 frames at 44100 Hz is 1000 Hz, which gives
        // (1000 - 300) / 1000 = 0.7 s for base 300 and slope 1000.
        moments.push_back((sampleRate / periods[periods.size() / 2] - baseHz) / slope);
    }
    return moments;
}

std::vector<float> Channel(const std::vector<float>& interleaved, int channels, int channel) {
    // A trailing partial frame is dropped.
    std::vector<float> out(interleaved.size() / channels);
    for (size_t i = 0; i < out.size(); ++i) out[i] = interleaved[i * channels + channel];
    return out;
}

double PeakFrequency(const std::vector<float>& mono, int sampleRate) {
    const int n = static_cast<int>(mono.size());
    if (n < 16) return 0.0;
    std::vector<float> in(n);
    for (int i = 0; i < n; ++i)
        in[i] = mono[i] * static_cast<float>(0.5 - 0.5 * std::cos(2.0 * M_PI * i / (n - 1)));
    std::vector<fftwf_complex> out(n / 2 + 1);
    fftwf_plan plan = fftwf_plan_dft_r2c_1d(n, in.data(), out.data(), FFTW_ESTIMATE);
    fftwf_execute(plan);
    fftwf_destroy_plan(plan);
    std::vector<double> mag(out.size());
    for (size_t k = 0; k < out.size(); ++k) mag[k] = std::hypot(out[k][0], out[k][1]);
    // The DC bin and the last bin are left out so that best-1 and best+1 both exist.
    const size_t best = std::max_element(mag.begin() + 1, mag.end() - 1) - mag.begin();
    const double a = std::log(mag[best - 1] + 1e-12), b = std::log(mag[best] + 1e-12),
                 c = std::log(mag[best + 1] + 1e-12);
    // A parabola through the log magnitudes gives the peak's offset in bins, at most ±0.5; when a
    // equals c the shift is 0. Each bin is sampleRate / n Hz wide.
    const double shift = 0.5 * (a - c) / (a - 2 * b + c);
    return (best + shift) * sampleRate / n;
}

std::vector<double> WindowRms(const std::vector<float>& mono, int windowFrames) {
    std::vector<double> rms;
    // A partial window at the end is dropped.
    for (size_t start = 0; start + windowFrames <= mono.size(); start += windowFrames) {
        double sum = 0.0;
        for (int i = 0; i < windowFrames; ++i) sum += double(mono[start + i]) * mono[start + i];
        rms.push_back(std::sqrt(sum / windowFrames));
    }
    return rms;
}

int FirstWindow(const std::vector<double>& rms, double level, bool above, int from) {
    // A negative `from` starts at 0.
    for (int i = std::max(from, 0); i < static_cast<int>(rms.size()); ++i)
        if ((rms[i] >= level) == above) return i;
    return -1;
}

std::vector<float> ReadWavMono(const std::string& path, int* sampleRate) {
    std::ifstream file(path, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    auto u32 = [&](size_t at) {
        return uint32_t(uint8_t(bytes[at])) | uint32_t(uint8_t(bytes[at + 1])) << 8 |
               uint32_t(uint8_t(bytes[at + 2])) << 16 | uint32_t(uint8_t(bytes[at + 3])) << 24;
    };
    auto u16 = [&](size_t at) { return uint16_t(uint8_t(bytes[at]) | uint8_t(bytes[at + 1]) << 8); };
    if (bytes.size() < 12 || std::string(bytes.data(), 4) != "RIFF") return {};
    int channels = 0, bits = 0;
    // Walks the RIFF chunks, which start after the 12-byte header.
    for (size_t at = 12; at + 8 <= bytes.size();) {
        const std::string id(bytes.data() + at, 4);
        const size_t size = u32(at + 4);
        const size_t body = at + 8;
        // A chunk that runs past the end of the file stops the walk, unless it is the data chunk,
        // whose size may be unset.
        if (body + size > bytes.size() && id != "data") break;
        // The channel count is at byte 2 of the fmt body, the sample rate at byte 4 and the bits
        // per sample at byte 14.
        if (id == "fmt " && size >= 16) {
            channels = u16(body + 2);
            *sampleRate = static_cast<int>(u32(body + 4));
            bits = u16(body + 14);
        } else if (id == "data") {
            // Only mono 16-bit data is read; a data chunk that comes before fmt finds channels
            // still 0 and returns empty.
            if (channels != 1 || bits != 16) return {};
            // espeak-ng writing to a file may leave the size unset.
            const size_t end = std::min(bytes.size(), size == 0 || size == 0xFFFFFFFFu
                                                          ? bytes.size()
                                                          : body + size);
            std::vector<float> samples;
            // Little-endian signed samples are scaled into [-1, 1); an odd trailing byte is
            // dropped.
            for (size_t i = body; i + 1 < end; i += 2)
                samples.push_back(static_cast<int16_t>(u16(i)) / 32768.0f);
            return samples;
        }
        // Chunk bodies are padded to an even length.
        at = body + size + (size & 1);
    }
    return {};
}

bool SpeakToWav(const std::string& ssml, const std::string& path) {
    if (std::system("command -v espeak-ng >/dev/null 2>&1") != 0) return false;
    // -m reads the text as SSML markup and -w writes the WAV file; success is an exit status of
    // zero.
    const std::string command = "espeak-ng -m -w '" + path + "' '" + ssml + "' >/dev/null 2>&1";
    return std::system(command.c_str()) == 0;
}

SpeechTiming MeasureSpeech(const std::vector<float>& mono, int sampleRate, int pauseCount,
                           double minPauseSeconds) {
    // Every window counts as 0.01 s, even when the rate is not a multiple of 100 and the window is
    // rounded down.
    const int window = sampleRate / 100;
    const std::vector<double> rms = WindowRms(mono, window);
    constexpr double kSilence = 0.003;  // about -50 dBFS
    SpeechTiming timing;
    std::vector<int> runs;
    int run = 0;
    // Leading and trailing silence are not pauses.
    const int first = FirstWindow(rms, kSilence, true);
    int last = static_cast<int>(rms.size()) - 1;
    while (last >= 0 && rms[last] < kSilence) --last;
    for (int i = std::max(first, 0); i <= last; ++i) {
        if (rms[i] >= kSilence) {
            timing.speechSeconds += 0.01;
            // A silent run is recorded only when speech follows it, so only gaps between stretches
            // of speech count.
            if (run > 0) runs.push_back(run);
            run = 0;
        } else {
            ++run;
        }
    }
    // Sorting longest first lets the selection below stop at the first run that does not count.
    std::sort(runs.rbegin(), runs.rend());
    for (size_t i = 0; i < runs.size(); ++i) {
        // With runs of 40, 30 and 10 windows, pauseCount 2 takes 0.7 s over 2 pauses; pauseCount
        // -1 with a minimum of 0.25 s picks the same two runs.
        const bool counted = pauseCount >= 0 ? static_cast<int>(i) < pauseCount
                                             : runs[i] * 0.01 >= minPauseSeconds;
        if (!counted) break;
        timing.pauseSeconds += runs[i] * 0.01;
        ++timing.pauseCount;
    }
    return timing;
}

}  // namespace tempo_test
