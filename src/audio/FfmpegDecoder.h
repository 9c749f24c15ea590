#pragma once
// One audio track of a file or byte stream decoded with FFmpeg into
// interleaved float frames, with sample-exact seeking.
#include <cstdint>
#include <string>
#include <vector>

struct AVFormatContext;
struct AVCodecContext;
struct AVIOContext;
struct AVPacket;
struct AVFrame;
struct SwrContext;

namespace audio {

class FfmpegDecoder {
public:
    // Highest rate handed on; files above it are converted down by halving.
    static constexpr int kMaxOutputRate = 192000;

    FfmpegDecoder() = default;
    ~FfmpegDecoder();
    FfmpegDecoder(const FfmpegDecoder&) = delete;
    FfmpegDecoder& operator=(const FfmpegDecoder&) = delete;

    // Opens a path, or when `io` is given a byte stream read through it (the
    // caller keeps `io` alive and frees it after this object). Returns 0 or an
    // engine error code.
    int Open(const std::string& path, AVIOContext* io = nullptr);
    // Network streams: probe only a little, so that opening a live stream
    // does not wait for seconds of it.
    void SetQuickProbe(bool quick) { quickProbe_ = quick; }
    // Before Open: a track of more than two channels comes out folded to
    // stereo by the standard downmix, so that every later stage (and a gapless
    // join with a stereo file) sees the two channels that are heard.
    void SetFoldToStereo(bool fold) { foldToStereo_ = fold; }

    int Read(float* out, int frames);   // frames, or -1 at the end
    bool Seek(std::int64_t frame);
    std::int64_t LengthFrames() const { return lengthFrames_; }
    std::int64_t PositionFrames() const { return position_; }

    int sampleRate() const { return rate_; }
    int channels() const { return channels_; }
    // The track's own channel count, before any fold.
    int fileChannels() const { return fileChannels_; }
    // Speaker mask of the channels, 0 when the file does not say.
    std::uint64_t layoutMask() const { return layoutMask_; }
    float BitrateKbps() const { return bitrateKbps_; }
    bool IsVariableBitrate() const { return vbr_; }
    const std::string& FormatName() const { return formatName_; }
    // The container's and the track's metadata: "key=value" texts, each ended
    // by a zero byte, the list by an empty text. Empty when there is none.
    std::string MetadataList() const;
    // Tag block type the container's metadata is reported under.
    int MetadataTagType() const;

private:
    bool DecodeMore();                  // false at the end
    bool DrainResampler();              // the converter's tail once the input ends
    void Append(AVFrame* frame);
    void Close();

    AVFormatContext* format_ = nullptr;
    AVCodecContext* codec_ = nullptr;
    SwrContext* swr_ = nullptr;
    AVPacket* packet_ = nullptr;
    AVFrame* frame_ = nullptr;
    int stream_ = -1;
    int rate_ = 0;
    int channels_ = 0;
    std::uint64_t layoutMask_ = 0;
    int swrInFormat_ = -1;
    int swrInRate_ = 0;
    int swrInChannels_ = 0;
    std::int64_t lengthFrames_ = -1;
    std::int64_t endFrame_ = -1;        // where the audio stops before the codec's padding; -1 at the data's end
    std::int64_t position_ = 0;         // frame index of the next frame Read gives
    std::int64_t decodedEnd_ = 0;       // frame index after the last pending frame
    std::int64_t dropUntil_ = -1;       // after a seek: frames before this are dropped
    std::int64_t startTime_ = 0;        // stream start in its time base
    bool inputEnded_ = false;
    bool flushed_ = false;
    bool drained_ = false;
    float bitrateKbps_ = 0.0f;
    bool vbr_ = false;
    bool quickProbe_ = false;
    bool foldToStereo_ = false;
    int fileChannels_ = 0;
    double minPacketRate_ = 0.0;
    double maxPacketRate_ = 0.0;
    int packetsMeasured_ = 0;
    std::string formatName_;
    std::vector<float> pending_;
    std::size_t pendingRead_ = 0;       // frames already handed out of pending_
};

}  // namespace audio
