#pragma once
// The convolution reverb (DSP effect 6): an impulse response decoded from any
// file the engine reads, resampled to the stream's rate and applied by
// uniformly partitioned FFT convolution in blocks of 1024 frames.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "audio/AudioEngine.h"
#include "effects/PartitionedConvolution.h"

struct ImpulseResponse {
    int sampleRate = 0;
    std::vector<float> left;
    std::vector<float> right;  // the same as left for a mono file
    int frames() const { return static_cast<int>(left.size()); }
};

// The largest decoded response accepted, in bytes of 32-bit samples of all
// the file's channels.
constexpr std::int64_t kMaxImpulseBytes = 104857600;

// Decodes a whole file: channel 0 left, channel 1 right, others ignored.
// False when it cannot be decoded, is empty or is over kMaxImpulseBytes.
bool DecodeImpulseResponse(const std::string& path, ImpulseResponse* out);
// The response at another rate (band-limited); a copy when the rates match.
ImpulseResponse ResampleImpulseResponse(const ImpulseResponse& response, int sampleRate);

class ConvolutionEngine {
public:
    static constexpr int kPartition = 1024;
    // Taps from kTailPartition on go through the large partitions. Their
    // output is due no earlier than kTailPartition after the input block
    // that makes it, so it is computed exactly when the block is complete.
    static constexpr int kTailPartition = 8192;
    // `response` must already be at the stream's rate.
    explicit ConvolutionEngine(const ImpulseResponse& response);
    // The response's length in 1024-frame partitions.
    int partitions() const { return partitions_; }
    int sampleRate() const { return rate_; }
    // Interleaved stereo in place: out = gain × wet × mix + dry × (1 - mix);
    // the wet path lags by one partition.
    void Process(float* frames, int count, float mix, float gain);
    // Input blocks, delay line and tails back to silence.
    void Clear();

private:
    void RenderTail();

    int rate_;
    int partitions_ = 0;
    PartitionFft fft_{kPartition};
    PartitionedFilter filters_[2];
    InputHistory history_[2];
    OutputTail tails_[2];
    std::vector<float> input_[2];
    std::vector<float> wet_[2];
    int position_ = 0;
    // The large-partition stage; absent for responses of kTailPartition
    // frames or less. `tailOut_` is a ring of two tail blocks indexed by
    // the input frame count, read one partition late like the head.
    std::unique_ptr<PartitionFft> tailFft_;
    PartitionedFilter tailFilters_[2];
    InputHistory tailHistory_[2];
    OutputTail tailTails_[2];
    std::vector<float> tailInput_[2];
    std::vector<float> tailOut_[2];
    int tailPosition_ = 0;
};

// UI thread. Decodes `path` and, when a stream is playing, swaps an engine
// for its rate in at once. A failed load keeps the previous response.
bool LoadImpulseResponse(const std::string& path);
// UI thread, before the DSP is installed: an engine for `sampleRate` from the
// loaded response, cleared for a new stream. Nothing without a response.
void PrepareConvolution(int sampleRate);
// Whether a response is loaded, and its partition count at the prepared rate
// (0 when none is prepared), for the dialog and the tests.
bool ConvolutionHasImpulse();
int ConvolutionPartitions();

// The DSP routine; `user` carries the channel count. Stereo only; without a
// prepared engine the audio passes through.
void ConvolutionDsp(audio::Handle dsp, audio::Handle channel, void* buffer, std::uint32_t length, void* user);
