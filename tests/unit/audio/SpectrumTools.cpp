/*
 * Provides spectrum analysis for the audio tests. SpectrumOf windows one channel of interleaved
 * stereo with a seven-term cosine-sum window, transforms it with an in-place radix-2 FFT and
 * scales the bins to peak amplitude, recording the bin width and the window's equivalent noise
 * bandwidth. PeakDb, ToneLevel and ThdN read that Spectrum by turning hertz into bins through Bin,
 * and ToneLevel divides its summed lobe power by enbw. Tone builds the interleaved sine signals
 * that the tests write and later analyse.
 */
#include "SpectrumTools.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstddef>

namespace audiotest {
namespace {

// Iterative in-place FFT; n must be a power of two, which SpectrumOf guarantees. It first reorders
// by bit-reversed index, then merges butterflies of doubling length.
void Fft(std::vector<std::complex<double>>& a)
{
    const std::size_t n = a.size();
    // j tracks the bit reversal of i, incremented from the top bit down: for n = 8, i = 1, 2, 3
    // give j = 4, 2, 6.
    for (std::size_t i = 1, j = 0; i < n; ++i) {
        std::size_t bit = n >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j ^= bit;
        // Swap only when i < j, so each pair is exchanged once.
        if (i < j)
            std::swap(a[i], a[j]);
    }
    for (std::size_t len = 2; len <= n; len <<= 1) {
        // Twiddle step e^(−2πi/len); the negative sign makes this a forward transform.
        const double ang = -2.0 * M_PI / static_cast<double>(len);
        const std::complex<double> wl(std::cos(ang), std::sin(ang));
        for (std::size_t i = 0; i < n; i += len) {
            std::complex<double> w(1.0);
            for (std::size_t k = 0; k < len / 2; ++k) {
                const auto u = a[i + k];
                const auto v = a[i + k + len / 2] * w;
                a[i + k] = u + v;
                a[i + k + len / 2] = u - v;
                w *= wl;
            }
        }
    }
}

}  // namespace

// Rounds to the nearest bin: with binHz 1.4648 (48000 / 32768), 1000 Hz falls in bin 683.
int Spectrum::Bin(double hz) const { return static_cast<int>(std::lround(hz / binHz)); }

Spectrum SpectrumOf(const std::vector<float>& stereo, int channel, int rate)
{
    std::size_t n = 1;
    // Largest power of two not above the frame count: 57600 frames (1.2 s at 48 kHz) give n =
    // 32768.
    while (n * 2 <= stereo.size() / 2)
        n *= 2;
    std::vector<std::complex<double>> a(n);
    static const double kCoeffs[] = {0.27105140069342, -0.43329793923448, 0.21812299954311, -0.06592544638803,
                                     0.01081174209837, -0.00077658482522, 0.00001388721735};
    // wsum is the window's coherent gain and w2sum its power sum; both are used in the scaling
    // below.
    double wsum = 0.0, w2sum = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        const double x = 2.0 * M_PI * static_cast<double>(i) / static_cast<double>(n);
        double w = 0.0;
        for (int k = 0; k < 7; ++k)
            w += kCoeffs[k] * std::cos(k * x);
        wsum += w;
        w2sum += w * w;
        a[i] = stereo[i * 2 + static_cast<std::size_t>(channel)] * w;
    }
    Fft(a);
    Spectrum s;
    // Noise bandwidth in bins: n · Σw² / (Σw)².
    s.enbw = static_cast<double>(n) * w2sum / (wsum * wsum);
    s.binHz = static_cast<double>(rate) / static_cast<double>(n);
    s.amplitude.resize(n / 2);
    // Scaling by 2/Σw makes a sine of amplitude 1 centred on a bin read 1.0; only bins below
    // Nyquist are kept.
    for (std::size_t i = 0; i < n / 2; ++i)
        s.amplitude[i] = 2.0 * std::abs(a[i]) / wsum;
    return s;
}

// Clamped at 1e-15, so a zero level gives −300 dB rather than minus infinity.
double Db(double v) { return 20.0 * std::log10(std::max(v, 1e-15)); }

// Strongest component between lo and hi Hz, in dBFS.
double PeakDb(const Spectrum& s, double lo, double hi)
{
    double peak = 0.0;
    // Starts at bin 1 or higher, which leaves out DC, and stops at the last kept bin.
    for (int b = std::max(1, s.Bin(lo)); b <= s.Bin(hi) && b < static_cast<int>(s.amplitude.size()); ++b)
        peak = std::max(peak, s.amplitude[static_cast<std::size_t>(b)]);
    return Db(peak);
}

// Level of a tone: the power of its window's main lobe.
double ToneLevel(const Spectrum& s, double hz)
{
    double power = 0.0;
    const int b = s.Bin(hz);
    // Sums power over the 17 bins within 8 of the tone's bin.
    for (int k = b - 8; k <= b + 8; ++k)
        power += s.amplitude[static_cast<std::size_t>(k)] * s.amplitude[static_cast<std::size_t>(k)];
    // The window's main lobe spreads one tone's power over its bins.
    return std::sqrt(power / s.enbw);
}

// THD+N in dB: everything from 20 Hz to 20 kHz except the fundamental,
// against the fundamental.
double ThdN(const Spectrum& s, double hz)
{
    const int b = s.Bin(hz);
    double tone = 0.0, rest = 0.0;
    // Bins within 10 of the fundamental count as the tone; every other bin from 20 Hz to 20 kHz
    // counts as the rest.
    for (int k = s.Bin(20.0); k <= s.Bin(20000.0); ++k) {
        const double p = s.amplitude[static_cast<std::size_t>(k)] * s.amplitude[static_cast<std::size_t>(k)];
        (std::abs(k - b) <= 10 ? tone : rest) += p;
    }
    // rest is floored at 1e-30, so a pure tone still gives a finite result.
    return 10.0 * std::log10(std::max(rest, 1e-30) / tone);
}

std::vector<float> Tone(double hz, double amplitude, int rate, int channels, double seconds)
{
    // The frame count truncates: 2.5 s at 96000 Hz is 240000 frames.
    const auto frames = static_cast<std::size_t>(seconds * rate);
    std::vector<float> out(frames * static_cast<std::size_t>(channels));
    for (std::size_t i = 0; i < frames; ++i) {
        // The same sample goes to every channel of the frame.
        const auto v = static_cast<float>(amplitude * std::sin(2.0 * M_PI * hz * static_cast<double>(i) / rate));
        for (int c = 0; c < channels; ++c)
            out[i * static_cast<std::size_t>(channels) + static_cast<std::size_t>(c)] = v;
    }
    return out;
}

}  // namespace audiotest
