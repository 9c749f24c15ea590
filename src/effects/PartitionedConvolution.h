#pragma once
// Uniformly partitioned FFT convolution (overlap-add) on FFTW single
// precision, shared by the convolution reverb and the binaural renderer.
// Everything is sized when built, off the mixing thread; the per-block calls
// never allocate.
#include <complex>
#include <vector>

using Spectrum = std::complex<float>;

// Real FFTs of 2P points for partitions of P frames. Plans are made in the
// constructor (FFTW's planner is not thread-safe: constructors serialise).
class PartitionFft {
public:
    explicit PartitionFft(int partition);
    ~PartitionFft();
    PartitionFft(const PartitionFft&) = delete;
    PartitionFft& operator=(const PartitionFft&) = delete;

    int partition() const { return partition_; }
    int bins() const { return partition_ + 1; }
    // `count` (<= P) samples, zero-padded to 2P, into bins() values.
    void Forward(const float* samples, int count, Spectrum* out);
    // bins() values back to 2P samples, scaled by 1 / 2P.
    void Inverse(const Spectrum* in, float* out);

private:
    int partition_;
    float* time_;
    Spectrum* freq_;
    void* forward_;
    void* inverse_;
};

// A filter cut into K partitions of P frames, each kept as a spectrum.
struct PartitionedFilter {
    int partitions = 0;
    std::vector<Spectrum> spectra;  // partitions × bins
    const Spectrum* At(int j, int bins) const { return spectra.data() + static_cast<std::size_t>(j) * bins; }
};
PartitionedFilter MakePartitionedFilter(PartitionFft& fft, const float* taps, int length);

// One input signal: the spectra of its last K blocks.
class InputHistory {
public:
    void Reset(int partitions, int bins);
    void Clear();
    // Newest block; `j` = 0 is the block just pushed.
    Spectrum* Next();
    const Spectrum* Ago(int j) const;
    int partitions() const { return partitions_; }

private:
    std::vector<Spectrum> spectra_;
    int partitions_ = 0;
    int bins_ = 0;
    int newest_ = 0;
};

// One output of a filtered input: accumulates Σ X[t - j] × H[j], inverse
// transforms and overlap-adds the tail of the previous block. Writes P
// samples to `out`.
class OutputTail {
public:
    void Reset(int partition);
    void Clear();
    void Render(PartitionFft& fft, const InputHistory& input, const PartitionedFilter& filter, float* out);

private:
    std::vector<Spectrum> sum_;
    std::vector<float> time_;
    std::vector<float> tail_;
};
