/*
 * Implements uniformly partitioned overlap-add convolution on FFTW single-precision real
 * transforms of 2P points. PartitionFft owns one time buffer, one spectrum buffer and two plans
 * bound to them. MakePartitionedFilter turns taps into one spectrum per P-frame partition.
 * InputHistory keeps a ring of the latest input block spectra. OutputTail::Render sums history
 * times filter partitions, inverse-transforms and overlap-adds. For each block the caller must
 * write the new input spectrum through InputHistory::Next before Render, so that Ago(0) is that
 * block. Plan creation and destruction share one process-wide mutex.
 */
#include "effects/PartitionedConvolution.h"

#include <fftw3.h>

#include <algorithm>
#include <cstring>
#include <mutex>

namespace {
// Taken only around FFTW plan creation and destruction; fftwf_execute on an existing plan does not
// take it.
std::mutex g_plannerLock;
}

PartitionFft::PartitionFft(int partition) : partition_(partition)
{
    const int size = 2 * partition;
    time_ = fftwf_alloc_real(size);
    // A real transform of 2P points yields P + 1 complex bins, hence bins() = partition + 1; the
    // cast relies on std::complex<float> having the same two-float layout as fftwf_complex.
    freq_ = reinterpret_cast<Spectrum*>(fftwf_alloc_complex(partition + 1));
    std::lock_guard<std::mutex> hold(g_plannerLock);
    // ESTIMATE: measuring would cost seconds per rate at start-up for a few
    // percent at these sizes.
    forward_ = fftwf_plan_dft_r2c_1d(size, time_, reinterpret_cast<fftwf_complex*>(freq_), FFTW_ESTIMATE);
    // Both plans are bound to time_ and freq_, so Forward and Inverse copy data in and out of
    // these buffers, and one PartitionFft cannot run two transforms at once.
    inverse_ = fftwf_plan_dft_c2r_1d(size, reinterpret_cast<fftwf_complex*>(freq_), time_, FFTW_ESTIMATE);
}

PartitionFft::~PartitionFft()
{
    {
        std::lock_guard<std::mutex> hold(g_plannerLock);
        fftwf_destroy_plan(static_cast<fftwf_plan>(forward_));
        fftwf_destroy_plan(static_cast<fftwf_plan>(inverse_));
    }
    fftwf_free(time_);
    fftwf_free(freq_);
}

void PartitionFft::Forward(const float* samples, int count, Spectrum* out)
{
    // A negative count becomes 0 (an all-zero spectrum) and one above P is cut to P, so the second
    // half of the 2P buffer is always zero padding that keeps the convolution of two P-length
    // blocks from wrapping around.
    count = std::clamp(count, 0, partition_);
    std::memcpy(time_, samples, sizeof(float) * count);
    std::fill(time_ + count, time_ + 2 * partition_, 0.0f);
    fftwf_execute(static_cast<fftwf_plan>(forward_));
    std::copy(freq_, freq_ + bins(), out);
}

void PartitionFft::Inverse(const Spectrum* in, float* out)
{
    std::copy(in, in + bins(), freq_);
    fftwf_execute(static_cast<fftwf_plan>(inverse_));  // destroys freq_, which is a copy
    const int size = 2 * partition_;
    // FFTW's inverse is unnormalised, so a forward and inverse pass multiplies by 2P; with P = 128
    // the scale is 1/256.
    const float scale = 1.0f / static_cast<float>(size);
    for (int i = 0; i < size; ++i)
        out[i] = time_[i] * scale;
}

PartitionedFilter MakePartitionedFilter(PartitionFft& fft, const float* taps, int length)
{
    PartitionedFilter filter;
    const int p = fft.partition();
    // Rounds up: length 300 with P = 128 gives (300 + 127) / 128 = 3 partitions, the last holding
    // 44 taps; length 0 still gives one all-zero partition.
    filter.partitions = std::max(1, (length + p - 1) / p);
    filter.spectra.resize(static_cast<std::size_t>(filter.partitions) * fft.bins());
    for (int j = 0; j < filter.partitions; ++j) {
        const int start = j * p;
        // The final partition gets length - start taps; when nothing is left the count is clamped
        // to 0 and the pointer stays at taps + length, so nothing is read.
        fft.Forward(taps + std::min(start, length), std::max(0, std::min(p, length - start)),
                    filter.spectra.data() + static_cast<std::size_t>(j) * fft.bins());
    }
    return filter;
}

void InputHistory::Reset(int partitions, int bins)
{
    partitions_ = std::max(1, partitions);
    bins_ = bins;
    // Zeroed spectra make the first K blocks convolve against silence.
    spectra_.assign(static_cast<std::size_t>(partitions_) * bins_, Spectrum{});
    newest_ = 0;
}

void InputHistory::Clear()
{
    std::fill(spectra_.begin(), spectra_.end(), Spectrum{});
    newest_ = 0;
}

Spectrum* InputHistory::Next()
{
    // Advances before returning, so newest_ always indexes the slot just handed out and Ago(0)
    // reads it.
    newest_ = (newest_ + 1) % partitions_;
    return spectra_.data() + static_cast<std::size_t>(newest_) * bins_;
}

const Spectrum* InputHistory::Ago(int j) const
{
    // C++ % keeps the sign of the dividend, so partitions_ is added before the second %: newest 1,
    // j 3, K 4 gives (1 - 3) % 4 = -2, then 2.
    const int at = ((newest_ - j) % partitions_ + partitions_) % partitions_;
    return spectra_.data() + static_cast<std::size_t>(at) * bins_;
}

namespace {

// acc += x * h over interleaved complex bins: the reverb's whole cost. Plain
// loops over real and imaginary parts vectorise (complex operator* carries
// NaN checks that do not); the AVX2/FMA copy is picked at load time where
// the processor has it.
__attribute__((target_clones("arch=haswell", "default")))
void MultiplyAdd(float* __restrict acc, const float* __restrict x, const float* __restrict h, int bins)
{
    // (a + bi)(c + di) = (ac - bd) + (ad + bc)i accumulated per bin; bins counts complex values,
    // so the loop walks 2 × bins floats.
    for (int b = 0; b < 2 * bins; b += 2) {
        acc[b] += x[b] * h[b] - x[b + 1] * h[b + 1];
        acc[b + 1] += x[b] * h[b + 1] + x[b + 1] * h[b];
    }
}

}  // namespace

void OutputTail::Reset(int partition)
{
    // Sized for P + 1 bins, which must match the bins() of the PartitionFft later passed to
    // Render.
    sum_.assign(partition + 1, Spectrum{});
    time_.assign(2 * partition, 0.0f);
    tail_.assign(partition, 0.0f);
}

// Only the carried tail needs zeroing; sum_ and time_ are overwritten on every Render.
void OutputTail::Clear() { std::fill(tail_.begin(), tail_.end(), 0.0f); }

void OutputTail::Render(PartitionFft& fft, const InputHistory& input, const PartitionedFilter& filter, float* out)
{
    const int bins = fft.bins();
    const int p = fft.partition();
    std::fill(sum_.begin(), sum_.end(), Spectrum{});
    // Using the shorter of the two lengths keeps both Ago(j) and At(j) inside their storage.
    const int k = std::min(filter.partitions, input.partitions());
    float* acc = reinterpret_cast<float*>(sum_.data());
    for (int j = 0; j < k; ++j)
        MultiplyAdd(acc, reinterpret_cast<const float*>(input.Ago(j)),
                    reinterpret_cast<const float*>(filter.At(j, bins)), bins);
    // The first P of the 2P samples belong to this block, the last P spill into the next one.
    fft.Inverse(sum_.data(), time_.data());
    for (int i = 0; i < p; ++i) {
        out[i] = time_[i] + tail_[i];
        // Saved for the next call's overlap-add.
        tail_[i] = time_[p + i];
    }
}
