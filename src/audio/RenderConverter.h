#pragma once
// Turns one playing channel's frames into stereo frames at the device rate:
// its channel layout folded down with libswresample's standard matrix, then
// one band-limited rate conversion. At the channel's own rate that is a fixed
// ratio (the SoX resampler through libswresample); a changed Rate parameter
// goes through libsamplerate, whose ratio may change from block to block.
// Everything is allocated by Prepare(); Render() never allocates.
#include <cstdint>
#include <vector>

struct SwrContext;
typedef struct SRC_STATE_tag SRC_STATE;

namespace audio {

class RenderConverter {
public:
    // Input frames taken from the channel per conversion step.
    static constexpr int kChunkFrames = 256;

    RenderConverter() = default;
    ~RenderConverter();
    RenderConverter(const RenderConverter&) = delete;
    RenderConverter& operator=(const RenderConverter&) = delete;

    // `layoutMask` is the channels' speaker mask (0: the usual layout for the
    // count). False when the converter cannot be built.
    bool Prepare(int inRate, int inChannels, std::uint64_t layoutMask, int outRate);
    bool PreparedFor(int inRate, int inChannels, int outRate) const
    {
        return inRate_ == inRate && inChannels_ == inChannels && outRate_ == outRate;
    }

    // Source of input frames: returns up to `max` contiguous frames in
    // `*frames` (0 when none is ready); Consume(n) drops the first n.
    struct Input {
        virtual const float* Peek(int max, int* frames) = 0;
        virtual void Consume(int frames) = 0;
        virtual bool Ended() = 0;   // no more frames will come
    };

    // Writes up to `frames` stereo frames into `out`, the input played at
    // `playRate` frames per second. Returns how many it wrote.
    int Render(Input& in, float* out, int frames, double playRate);

    // Forgets everything held (after a seek or a stop).
    void Reset();
    // Frames given to the converter but not yet rendered, in input frames.
    double HeldInputFrames(double playRate) const;
    // All held frames have been rendered and the input has ended.
    bool Drained() const { return drained_ && outFrames_ == 0; }

    // The stereo fold-down, row-major [2][inChannels].
    const std::vector<float>& Matrix() const { return matrix_; }

private:
    void Fold(const float* in, int frames);
    bool Convert(Input& in, double playRate);
    void Flush(double playRate);

    int inRate_ = 0;
    int inChannels_ = 0;
    int outRate_ = 0;
    std::vector<float> matrix_;
    SwrContext* swr_ = nullptr;
    SRC_STATE* src_ = nullptr;
    bool variable_ = false;        // the last conversion went through libsamplerate
    bool drained_ = false;
    std::vector<float> stereo_;    // folded input chunk
    std::vector<float> out_;       // converted frames waiting to be rendered
    int outStart_ = 0;
    int outFrames_ = 0;
    int outCapacity_ = 0;
};

}  // namespace audio
