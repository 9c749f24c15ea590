#pragma once
// Spectrum measurements of captured output: levels, the strongest stray
// component, THD+N. Shared by the output tests and the fidelity benchmark.
#include <vector>

namespace audiotest {

// Amplitude spectrum of one channel of interleaved stereo (first 2^k frames,
// 7-term Blackman-Harris window, whose side lobes sit far below anything
// measured here): a full-scale sine reads 1.0 at its bin.
struct Spectrum {
    std::vector<double> amplitude;
    double binHz = 0.0;
    double enbw = 1.0;   // equivalent noise bandwidth of the window, in bins
    int Bin(double hz) const;
};

Spectrum SpectrumOf(const std::vector<float>& stereo, int channel, int rate);
double Db(double v);
// Strongest component between lo and hi Hz, in dBFS.
double PeakDb(const Spectrum& s, double lo, double hi);
// Level of a tone: the power of its window's main lobe, as an amplitude.
double ToneLevel(const Spectrum& s, double hz);
// THD+N in dB: everything from 20 Hz to 20 kHz except the fundamental,
// against the fundamental.
double ThdN(const Spectrum& s, double hz);
// Interleaved sine on every channel.
std::vector<float> Tone(double hz, double amplitude, int rate, int channels, double seconds);

}  // namespace audiotest
