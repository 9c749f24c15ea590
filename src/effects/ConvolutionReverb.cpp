/*
 * Loads an impulse response through the FFmpeg-based decoder, resamples it with libswresample to
 * the stream's rate, and convolves interleaved stereo audio with it in two stages. A head stage
 * with 1024-frame partitions covers the first 8192 taps, and a tail stage with 8192-frame
 * partitions, fed the same input blocks, covers the rest. The UI thread alone owns the decoded
 * response and the stream rate and builds the engines. The mixing thread's DSP callback uses the
 * engine only when it can take g_swap without waiting, and SwapIn destroys a replaced engine after
 * the lock is released.
 */
#include "effects/ConvolutionReverb.h"

#include "audio/FfmpegDecoder.h"
#include "effects/EffectParams.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/mathematics.h>
#include <libavutil/opt.h>
#include <libavutil/samplefmt.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <cmath>
#include <mutex>

namespace {

// Indices into g_effectValues that match the ConvolutionMix and ConvolutionGain rows of the
// parameter table.
constexpr int kParamConvolutionMix = 28;
constexpr int kParamConvolutionGain = 29;

// Mono float in and mono float out; when the resampler cannot be set up, the result is an empty
// vector.
std::vector<float> ResampleChannel(const std::vector<float>& in, int from, int to)
{
    if (from == to || in.empty())
        return in;
    AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO;
    SwrContext* swr = nullptr;
    if (swr_alloc_set_opts2(&swr, &mono, AV_SAMPLE_FMT_FLT, to, &mono, AV_SAMPLE_FMT_FLT, from, 0, nullptr) < 0 ||
        swr_init(swr) < 0) {
        swr_free(&swr);
        return {};
    }
    // Rounded up: 1000 samples going from 44100 to 48000 give 1000 × 48000 / 44100 ≈ 1088.4, so
    // 1089.
    const std::int64_t expected = av_rescale_rnd(static_cast<std::int64_t>(in.size()), to, from, AV_ROUND_UP);
    // The 256 spare slots leave room for the delayed samples that the flush below drains; the
    // result is trimmed back to `expected` afterwards.
    std::vector<float> out(static_cast<std::size_t>(expected) + 256);
    const std::uint8_t* source = reinterpret_cast<const std::uint8_t*>(in.data());
    std::uint8_t* target = reinterpret_cast<std::uint8_t*>(out.data());
    // A negative return, which signals an error, is counted as zero samples.
    int made = swr_convert(swr, &target, static_cast<int>(out.size()), &source, static_cast<int>(in.size()));
    int total = std::max(made, 0);
    // The resampler holds back its filter's delay: flush it.
    while (made > 0 && total < static_cast<int>(out.size())) {
        target = reinterpret_cast<std::uint8_t*>(out.data() + total);
        made = swr_convert(swr, &target, static_cast<int>(out.size()) - total, nullptr, 0);
        total += std::max(made, 0);
    }
    swr_free(&swr);
    // The length is capped at `expected`, so it follows the rate ratio; when fewer samples came
    // out, the result stays shorter.
    out.resize(std::min<std::size_t>(total, static_cast<std::size_t>(expected)));
    return out;
}

// The engine in use, swapped under g_swap; the mixing thread only tries it.
std::mutex g_swap;
std::unique_ptr<ConvolutionEngine> g_engine;
// UI thread only.
ImpulseResponse g_response;
// Stays 0 until PrepareConvolution sees a positive rate; LoadImpulseResponse uses it to decide
// whether it can build an engine yet.
int g_streamRate = 0;

void SwapIn(std::unique_ptr<ConvolutionEngine> engine)
{
    {
        std::lock_guard<std::mutex> hold(g_swap);
        // Only the pointer swap happens under the lock, which keeps the window in which the mixing
        // thread's try_lock fails short.
        g_engine.swap(engine);
    }
    // The old engine (now in `engine`) is freed here, outside the lock.
}

// The user pointer carries a plain integer, the channel count that ApplyEffects stores there.
int ChannelsOf(void* user) { return static_cast<int>(reinterpret_cast<std::intptr_t>(user)); }

}  // namespace

bool DecodeImpulseResponse(const std::string& path, ImpulseResponse* out)
{
    audio::FfmpegDecoder decoder;
    if (path.empty() || decoder.Open(path) != 0 || decoder.channels() <= 0 || decoder.sampleRate() <= 0)
        return false;
    const int channels = decoder.channels();
    ImpulseResponse response;
    response.sampleRate = decoder.sampleRate();
    // Read delivers up to 4096 interleaved frames at a time, so the block holds 4096 × channels
    // floats.
    std::vector<float> block(static_cast<std::size_t>(4096) * channels);
    std::int64_t bytes = 0;
    for (;;) {
        const int got = decoder.Read(block.data(), 4096);
        if (got <= 0)
            break;
        // Every decoded channel is counted at 4 bytes per sample, including channels that are
        // dropped; a stereo file uses 8 bytes per frame.
        bytes += static_cast<std::int64_t>(got) * channels * 4;
        if (bytes > kMaxImpulseBytes)
            return false;
        for (int i = 0; i < got; ++i) {
            const float* frame = block.data() + static_cast<std::size_t>(i) * channels;
            response.left.push_back(frame[0]);
            if (channels > 1)
                response.right.push_back(frame[1]);
        }
    }
    // A file whose first read already yields nothing is rejected.
    if (response.left.empty())
        return false;
    // A mono file convolves both output channels with the same response.
    if (channels == 1)
        response.right = response.left;
    *out = std::move(response);
    return true;
}

ImpulseResponse ResampleImpulseResponse(const ImpulseResponse& response, int sampleRate)
{
    ImpulseResponse result;
    result.sampleRate = sampleRate;
    result.left = ResampleChannel(response.left, response.sampleRate, sampleRate);
    result.right = ResampleChannel(response.right, response.sampleRate, sampleRate);
    return result;
}

ConvolutionEngine::ConvolutionEngine(const ImpulseResponse& response) : rate_(response.sampleRate)
{
    // Both channels are handled alike: the head filter takes the first min(length, kTailPartition)
    // taps, and the tail filter takes whatever follows.
    const std::vector<float>* channels[2] = {&response.left, &response.right};
    int longest = 0;
    for (int c = 0; c < 2; ++c) {
        const int length = static_cast<int>(channels[c]->size());
        longest = std::max(longest, length);
        filters_[c] = MakePartitionedFilter(fft_, channels[c]->data(), std::min(length, kTailPartition));
        history_[c].Reset(filters_[c].partitions, fft_.bins());
        tails_[c].Reset(kPartition);
        input_[c].assign(kPartition, 0.0f);
        wet_[c].assign(kPartition, 0.0f);
    }
    // Counted over the longer channel and never below 1: 20000 frames give (20000 + 1023) / 1024 =
    // 20 partitions.
    partitions_ = std::max(1, (longest + kPartition - 1) / kPartition);
    // With no taps past kTailPartition, tailFft_ stays null; Clear and Process test it before
    // touching the tail stage.
    if (longest <= kTailPartition)
        return;
    tailFft_ = std::make_unique<PartitionFft>(kTailPartition);
    for (int c = 0; c < 2; ++c) {
        const int length = static_cast<int>(channels[c]->size());
        // A shorter channel may have no tail taps, which gives rest = 0.
        const int rest = std::max(0, length - kTailPartition);
        tailFilters_[c] = MakePartitionedFilter(*tailFft_, channels[c]->data() + std::min(length, kTailPartition), rest);
        tailHistory_[c].Reset(tailFilters_[c].partitions, tailFft_->bins());
        tailTails_[c].Reset(kTailPartition);
        tailInput_[c].assign(kTailPartition, 0.0f);
        tailOut_[c].assign(2 * kTailPartition, 0.0f);
    }
}

void ConvolutionEngine::Clear()
{
    for (int c = 0; c < 2; ++c) {
        history_[c].Clear();
        tails_[c].Clear();
        std::fill(input_[c].begin(), input_[c].end(), 0.0f);
        std::fill(wet_[c].begin(), wet_[c].end(), 0.0f);
        // The tail buffers exist only when the tail stage was built.
        if (tailFft_) {
            tailHistory_[c].Clear();
            tailTails_[c].Clear();
            std::fill(tailInput_[c].begin(), tailInput_[c].end(), 0.0f);
            std::fill(tailOut_[c].begin(), tailOut_[c].end(), 0.0f);
        }
    }
    position_ = 0;
    tailPosition_ = 0;
}

// Called when a head block completes; `tailPosition_` is the frame count at
// its end, modulo two tail blocks. The head's block just rendered covers the
// frames one partition back; the tail's share of them was made a block ago.
void ConvolutionEngine::RenderTail()
{
    // Worked with 1024 and 8192, so a ring of 16384: after the first head block tailPosition_ is
    // 1024, giving from = 0 and inBlock = 0; at 8192 both are 7168, and since 8192 % 8192 == 0 the
    // tail block is transformed and written at offset 8192.
    const int ring = 2 * kTailPartition;
    const int from = (tailPosition_ - kPartition + ring) % ring;
    const int inBlock = (tailPosition_ + kTailPartition - kPartition) % kTailPartition;
    for (int c = 0; c < 2; ++c) {
        // The head input block just completed is copied into its slot of the tail's input block,
        // and the tail's output for the same frames is added onto the head's wet block.
        std::copy(input_[c].begin(), input_[c].end(), tailInput_[c].begin() + inBlock);
        for (int i = 0; i < kPartition; ++i)
            wet_[c][i] += tailOut_[c][from + i];
    }
    if (tailPosition_ % kTailPartition != 0)
        return;
    // A whole tail block of input: its output (taps kTailPartition on) starts
    // at the current frame and fills the other half of the ring.
    for (int c = 0; c < 2; ++c) {
        tailFft_->Forward(tailInput_[c].data(), kTailPartition, tailHistory_[c].Next());
        // tailPosition_ is 0 or kTailPartition here, so the output is written from the start of
        // one half of the ring.
        tailTails_[c].Render(*tailFft_, tailHistory_[c], tailFilters_[c], tailOut_[c].data() + tailPosition_);
    }
}

void ConvolutionEngine::Process(float* frames, int count, float mix, float gain)
{
    // With a mix of 0.5 and a gain of 1, the wet and dry parts are each scaled by 0.5.
    const float wetScale = gain * mix;
    const float dryScale = 1.0f - mix;
    for (int i = 0; i < count; ++i) {
        float* frame = frames + 2 * i;
        for (int c = 0; c < 2; ++c) {
            // The input is stored before the frame is overwritten; the output uses wet_ from the
            // previous block, which is where the one-partition lag comes from.
            input_[c][position_] = frame[c];
            frame[c] = wetScale * wet_[c][position_] + dryScale * frame[c];
        }
        if (++position_ == kPartition) {
            for (int c = 0; c < 2; ++c) {
                fft_.Forward(input_[c].data(), kPartition, history_[c].Next());
                tails_[c].Render(fft_, history_[c], filters_[c], wet_[c].data());
            }
            if (tailFft_) {
                // Advances one partition and wraps at two tail blocks, so the value stays in
                // 0..16383.
                tailPosition_ = (tailPosition_ + kPartition) % (2 * kTailPartition);
                RenderTail();
            }
            position_ = 0;
        }
    }
}

bool LoadImpulseResponse(const std::string& path)
{
    ImpulseResponse response;
    if (!DecodeImpulseResponse(path, &response))
        return false;
    // g_response is replaced only after a successful decode.
    g_response = std::move(response);
    if (g_streamRate > 0)
        SwapIn(std::make_unique<ConvolutionEngine>(ResampleImpulseResponse(g_response, g_streamRate)));
    else
        SwapIn(nullptr);
    return true;
}

void PrepareConvolution(int sampleRate)
{
    // A non-positive rate also leaves g_streamRate unchanged.
    if (sampleRate <= 0)
        return;
    g_streamRate = sampleRate;
    if (g_response.left.empty())
        return;
    {
        std::lock_guard<std::mutex> hold(g_swap);
        // An engine already at this rate is only cleared, under the lock so that it cannot be in
        // the middle of Process, and a new stream starts silent without a rebuild.
        if (g_engine && g_engine->sampleRate() == sampleRate) {
            g_engine->Clear();
            return;
        }
    }
    // Otherwise the response is resampled and a new engine built outside the lock, and only the
    // swap takes it.
    SwapIn(std::make_unique<ConvolutionEngine>(ResampleImpulseResponse(g_response, sampleRate)));
}

// No lock is taken, because g_response is touched only on the UI thread.
bool ConvolutionHasImpulse() { return !g_response.left.empty(); }

int ConvolutionPartitions()
{
    std::lock_guard<std::mutex> hold(g_swap);
    return g_engine ? g_engine->partitions() : 0;
}

void ConvolutionDsp(audio::Handle, audio::Handle, void* buffer, std::uint32_t length, void* user)
{
    // Any channel count other than 2 leaves the buffer untouched.
    if (ChannelsOf(user) != 2)
        return;
    // A swap in progress: this block passes dry rather than wait.
    std::unique_lock<std::mutex> hold(g_swap, std::try_to_lock);
    if (!hold.owns_lock() || !g_engine)
        return;
    // A mix of 50 % gives 0.5; a gain of 6 dB gives 10^(6/20) ≈ 1.995.
    const float mix = g_effectValues[kParamConvolutionMix].load(std::memory_order_relaxed) / 100.0f;
    const float gain = std::pow(10.0f, g_effectValues[kParamConvolutionGain].load(std::memory_order_relaxed) / 20.0f);
    // `length` is in bytes: 4096 bytes are 4096 / 8 = 512 stereo frames.
    g_engine->Process(static_cast<float*>(buffer), static_cast<int>(length / (2 * sizeof(float))), mix, gain);
}
