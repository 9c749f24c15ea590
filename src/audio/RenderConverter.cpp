/*
 * Renders one channel's interleaved frames as stereo at the device rate. Render hands out
 * converted frames from out_ and calls Convert whenever they run out. Convert peeks up to
 * kChunkFrames input frames, folds them to stereo with the StereoFoldMatrix rows and then picks a
 * path: libsamplerate when playRate differs from the channel rate, the libswresample context when
 * only the rates differ, or a plain copy. Prepare must succeed before Render, because it builds
 * both filters and sizes the buffers. Once the input has ended, Flush takes the active filter's
 * tail a single time.
 */
#include "audio/RenderConverter.h"

#include "audio/StereoFold.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}
#include <samplerate.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace audio {
namespace {

// libsamplerate takes ratios within 1/256 .. 256.
constexpr double kMinRatio = 1.0 / 255.0;
constexpr double kMaxRatio = 255.0;

}  // namespace

RenderConverter::~RenderConverter()
{
    swr_free(&swr_);
    if (src_)
        src_delete(src_);
}

// The old filters are freed first, so Prepare can be called again for a new setup. The rates and
// channel count are stored before the checks, so PreparedFor also matches a setup that failed.
bool RenderConverter::Prepare(int inRate, int inChannels, std::uint64_t layoutMask, int outRate)
{
    swr_free(&swr_);
    if (src_) {
        src_delete(src_);
        src_ = nullptr;
    }
    inRate_ = inRate;
    inChannels_ = inChannels;
    outRate_ = outRate;
    if (inRate < 1 || inChannels < 1 || outRate < 1)
        return false;
    const std::vector<double> fold = StereoFoldMatrix(inChannels, layoutMask);
    // Fold works in float, so the matrix is narrowed once here.
    matrix_.assign(fold.begin(), fold.end());

    // At equal rates there is no fixed-ratio filter, and Convert copies frames through unless
    // playRate differs.
    if (inRate != outRate) {
        AVChannelLayout stereo{};
        av_channel_layout_from_mask(&stereo, AV_CH_LAYOUT_STEREO);
        const int r = swr_alloc_set_opts2(&swr_, &stereo, AV_SAMPLE_FMT_FLT, outRate, &stereo, AV_SAMPLE_FMT_FLT,
                                          inRate, 0, nullptr);
        av_channel_layout_uninit(&stereo);
        if (r < 0 || !swr_)
            return false;
        av_opt_set_int(swr_, "resampler", SWR_ENGINE_SOXR, 0);
        av_opt_set_double(swr_, "precision", 20.0, 0);  // about -120 dB, cheap enough for the mixing thread
        if (swr_init(swr_) < 0) {
            swr_free(&swr_);
            return false;
        }
    }
    int error = 0;
    // The libsamplerate state is always built, since a changed playRate can arrive at any block.
    // It has 2 channels because it only sees folded stereo.
    src_ = src_new(SRC_SINC_MEDIUM_QUALITY, 2, &error);
    if (!src_)
        return false;

    const double fixedRatio = static_cast<double>(outRate) / inRate;
    // Room for one chunk at the fixed ratio, plus 512 frames, and never under 4096. For 8000 to
    // 192000 Hz that is 256*24+512 = 6656; for 44100 to 48000 the minimum of 4096 applies.
    outCapacity_ = std::max(4096, static_cast<int>(std::ceil(kChunkFrames * fixedRatio)) + 512);
    out_.assign(static_cast<std::size_t>(outCapacity_) * 2, 0.0f);
    stereo_.assign(static_cast<std::size_t>(kChunkFrames) * 2, 0.0f);
    Reset();
    return true;
}

void RenderConverter::Reset()
{
    if (swr_) {
        // Re-initialising drops whatever the filter holds.
        swr_init(swr_);
    }
    if (src_)
        src_reset(src_);
    outStart_ = 0;
    outFrames_ = 0;
    drained_ = false;
    variable_ = false;
}

// Stereo input is copied unchanged. Otherwise each side is the dot product of the frame with its
// matrix row; with 6 channels, left uses matrix_[0..5] and right uses matrix_[6..11].
void RenderConverter::Fold(const float* in, int frames)
{
    const int c = inChannels_;
    float* o = stereo_.data();
    if (c == 2) {
        std::memcpy(o, in, static_cast<std::size_t>(frames) * 2 * sizeof(float));
        return;
    }
    const float* left = matrix_.data();
    const float* right = matrix_.data() + c;
    for (int i = 0; i < frames; ++i) {
        const float* f = in + static_cast<std::size_t>(i) * c;
        float l = 0.0f, r = 0.0f;
        for (int k = 0; k < c; ++k) {
            l += left[k] * f[k];
            r += right[k] * f[k];
        }
        o[2 * i] = l;
        o[2 * i + 1] = r;
    }
}

// drained_ is set first, so Convert flushes only once. No input frames with end_of_input, or a
// null input to swr_convert, yields the tail the filter holds. With neither filter in use nothing
// is held and outFrames_ stays 0.
void RenderConverter::Flush(double playRate)
{
    drained_ = true;
    outStart_ = 0;
    outFrames_ = 0;
    if (variable_) {
        SRC_DATA d{};
        d.data_in = stereo_.data();
        d.input_frames = 0;
        d.data_out = out_.data();
        d.output_frames = outCapacity_;
        d.end_of_input = 1;
        // The ratio is output frames per input frame: at a 48000 Hz output and a playRate of 88200
        // it is about 0.544.
        d.src_ratio = std::clamp(outRate_ / playRate, kMinRatio, kMaxRatio);
        if (src_process(src_, &d) == 0)
            outFrames_ = static_cast<int>(d.output_frames_gen);
    } else if (swr_) {
        std::uint8_t* outPtr = reinterpret_cast<std::uint8_t*>(out_.data());
        const int got = swr_convert(swr_, &outPtr, outCapacity_, nullptr, 0);
        outFrames_ = std::max(got, 0);
    }
}

bool RenderConverter::Convert(Input& in, double playRate)
{
    int frames = 0;
    const float* data = in.Peek(kChunkFrames, &frames);
    // When nothing is ready and the input has not ended, false stops Render, which returns what it
    // has so far.
    if (frames <= 0) {
        if (!drained_ && in.Ended()) {
            Flush(playRate);
            return outFrames_ > 0;
        }
        return false;
    }
    Fold(data, frames);
    outStart_ = 0;
    outFrames_ = 0;
    // The tolerance is 0.001 frames per second between playRate and the channel's rate.
    const bool variable = std::fabs(playRate - inRate_) > 1e-3;
    if (variable != variable_) {
        // Entering or leaving a changed rate: the other filter starts afresh.
        if (variable)
            src_reset(src_);
        else if (swr_)
            swr_init(swr_);
        variable_ = variable;
    }
    if (variable) {
        SRC_DATA d{};
        d.data_in = stereo_.data();
        d.input_frames = frames;
        d.data_out = out_.data();
        d.output_frames = outCapacity_;
        d.src_ratio = std::clamp(outRate_ / playRate, kMinRatio, kMaxRatio);
        // On an error the chunk is dropped with no output, so Render counts the step as idle.
        if (src_process(src_, &d) != 0) {
            in.Consume(frames);
            return true;
        }
        // libsamplerate may take fewer frames than offered once out_ is full; only those are
        // consumed, and the rest is peeked again.
        in.Consume(static_cast<int>(d.input_frames_used));
        outFrames_ = static_cast<int>(d.output_frames_gen);
    } else if (swr_) {
        std::uint8_t* outPtr = reinterpret_cast<std::uint8_t*>(out_.data());
        const std::uint8_t* inPtr = reinterpret_cast<const std::uint8_t*>(stereo_.data());
        const int got = swr_convert(swr_, &outPtr, outCapacity_, &inPtr, frames);
        // swr_convert keeps any input it cannot output yet, so the whole chunk is consumed.
        in.Consume(frames);
        outFrames_ = std::max(got, 0);
    } else {
        std::memcpy(out_.data(), stereo_.data(), static_cast<std::size_t>(frames) * 2 * sizeof(float));
        in.Consume(frames);
        outFrames_ = frames;
    }
    return true;
}

int RenderConverter::Render(Input& in, float* out, int frames, double playRate)
{
    int done = 0;
    int idle = 0;
    while (done < frames) {
        if (outFrames_ == 0) {
            if (!Convert(in, playRate))
                break;
            // A filter filling up gives nothing for a while; give up after a
            // few empty steps rather than spin.
            if (outFrames_ == 0 && ++idle > 64)
                break;
            continue;
        }
        const int n = std::min(frames - done, outFrames_);
        std::memcpy(out + static_cast<std::size_t>(done) * 2, out_.data() + static_cast<std::size_t>(outStart_) * 2,
                    static_cast<std::size_t>(n) * 2 * sizeof(float));
        outStart_ += n;
        outFrames_ -= n;
        done += n;
    }
    return done;
}

double RenderConverter::HeldInputFrames(double playRate) const
{
    // Pending output is mapped back to input time. For example, 480 frames at a 48000 Hz output
    // and a playRate of 44100 give 441 input frames; libswresample's own delay is added in input
    // frames.
    double held = outFrames_ * playRate / outRate_;
    if (!variable_ && swr_)
        held += static_cast<double>(swr_get_delay(swr_, inRate_));
    return held;
}

}  // namespace audio
