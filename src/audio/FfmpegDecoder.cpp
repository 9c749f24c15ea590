/*
 * Decodes one audio track of a file, or of a byte stream read through a caller's AVIOContext, into
 * interleaved float frames that Read hands out. Open sets up the demuxer and codec, picks the best
 * audio stream, derives rate, channels and length, and decodes a first block so that a file
 * without sound fails at once. DecodeMore feeds packets to the decoder and passes each frame to
 * Append, which trims frames before a seek target and converts through a swresample context when
 * format, rate or channel count differ. Seek resets decoder, converter and buffers and sets
 * dropUntil_ so that the next Append lands on the exact frame.
 */
#include "audio/FfmpegDecoder.h"

#include <cstdio>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <cstring>

#include "audio/AudioCodes.h"
#include "audio/StereoFold.h"

namespace audio {

FfmpegDecoder::~FfmpegDecoder() { Close(); }

// Each free function takes the pointer's address and leaves it null, so Close also works after a
// partial or failed Open.
void FfmpegDecoder::Close()
{
    swr_free(&swr_);
    avcodec_free_context(&codec_);
    // With AVFMT_FLAG_CUSTOM_IO set, avformat_close_input leaves the caller's pb open, which is
    // why the caller frees `io` afterwards.
    if (format_)
        avformat_close_input(&format_);
    av_packet_free(&packet_);
    av_frame_free(&frame_);
}

int FfmpegDecoder::Open(const std::string& path, AVIOContext* io)
{
    format_ = avformat_alloc_context();
    packet_ = av_packet_alloc();
    frame_ = av_frame_alloc();
    // Whatever was already allocated is released later by the destructor through Close.
    if (!format_ || !packet_ || !frame_)
        return kErrMemory;
    if (io) {
        format_->pb = io;
        format_->flags |= AVFMT_FLAG_CUSTOM_IO;
    }
    // The probe is cut to 64 KiB and the stream analysis to half a second (AV_TIME_BASE is one
    // second in microseconds).
    if (quickProbe_) {
        format_->probesize = 64 * 1024;
        format_->max_analyze_duration = AV_TIME_BASE / 2;
    }
    // With custom IO the URL stays empty, since every byte comes through pb.
    int r = avformat_open_input(&format_, io ? "" : path.c_str(), nullptr, nullptr);
    if (r < 0) {
        // A missing file, denied access or a directory gives kErrFileOpen, a timeout kErrTimeout,
        // and anything else kErrFileForm.
        format_ = nullptr;  // freed by the failed open
        if (r == AVERROR(ENOENT) || r == AVERROR(EACCES) || r == AVERROR(EISDIR))
            return kErrFileOpen;
        return r == AVERROR(ETIMEDOUT) ? kErrTimeout : kErrFileForm;
    }
    if (avformat_find_stream_info(format_, nullptr) < 0)
        return kErrFileForm;
    formatName_ = format_->iformat ? format_->iformat->name : "";

    const AVCodec* decoder = nullptr;
    // A negative index means there is no audio stream, except AVERROR_DECODER_NOT_FOUND, which
    // means the stream exists but cannot be decoded.
    stream_ = av_find_best_stream(format_, AVMEDIA_TYPE_AUDIO, -1, -1, &decoder, 0);
    if (stream_ == AVERROR_DECODER_NOT_FOUND)
        return kErrCodec;
    if (stream_ < 0)
        return kErrFileForm;
    // Discarding the other streams spares the demuxer work; DecodeMore still drops any of their
    // packets it is given.
    for (unsigned i = 0; i < format_->nb_streams; ++i) {
        if (static_cast<int>(i) != stream_)
            format_->streams[i]->discard = AVDISCARD_ALL;
    }
    AVStream* st = format_->streams[stream_];
    if (!decoder)
        return kErrCodec;
    codec_ = avcodec_alloc_context3(decoder);
    if (!codec_ || avcodec_parameters_to_context(codec_, st->codecpar) < 0)
        return kErrMemory;
    // Lets the decoder's best_effort_timestamp come out in the stream time base, which Append
    // converts to frames.
    codec_->pkt_timebase = st->time_base;
    if (avcodec_open2(codec_, decoder, nullptr) < 0)
        return kErrCodec;
    // rate_ starts at the codec rate and is later halved while above kMaxOutputRate, e.g. 352800
    // to 176400, 384000 to 192000, 2822400 to 176400 after four halvings.
    rate_ = codec_->sample_rate;
    channels_ = codec_->ch_layout.nb_channels;
    if (rate_ <= 0 || channels_ <= 0 || channels_ > 32)
        return kErrFormat;
    // Only a native-order layout carries a mask; otherwise layoutMask_ stays 0 and Append uses the
    // default layout for channels_.
    if (codec_->ch_layout.order == AV_CHANNEL_ORDER_NATIVE)
        layoutMask_ = codec_->ch_layout.u.mask;
    fileChannels_ = channels_;
    // Only the count changes here: the fold itself happens in Append's converter matrix, and
    // fileChannels_ keeps the count the file really has.
    if (foldToStereo_ && channels_ > 2) {
        channels_ = 2;
        layoutMask_ = AV_CH_LAYOUT_STEREO;
    }
    // Very high rates (352.8 and 384 kHz PCM, DSD) are halved here, once and
    // band-limited, so that no later stage meets a rate it cannot take.
    while (rate_ > kMaxOutputRate)
        rate_ /= 2;

    // startTime_ is subtracted from timestamps in Append and added back in Seek, so frame 0 is the
    // stream's first sample. The length is rescaled to rate_, so it counts output frames after any
    // halving, and stays -1 when neither duration is known.
    startTime_ = st->start_time != AV_NOPTS_VALUE ? st->start_time : 0;
    if (st->duration != AV_NOPTS_VALUE && st->duration > 0)
        lengthFrames_ = av_rescale_q(st->duration, st->time_base, AVRational{1, rate_});
    else if (format_->duration != AV_NOPTS_VALUE && format_->duration > 0)
        lengthFrames_ = av_rescale_q(format_->duration, AV_TIME_BASE_Q, AVRational{1, rate_});
    // MP4 cuts AAC priming through its edit list, which libavformat applies,
    // but not the padding after the last sample: the track's duration marks it.
    if (codec_->codec_id == AV_CODEC_ID_AAC && formatName_.rfind("mov", 0) == 0 && st->duration != AV_NOPTS_VALUE &&
        st->duration > 0)
        endFrame_ = lengthFrames_;
    // The container's bit rate wins over the stream's; 320000 bit/s becomes 320 kbps.
    if (format_->bit_rate > 0)
        bitrateKbps_ = static_cast<float>(format_->bit_rate) / 1000.0f;
    else if (st->codecpar->bit_rate > 0)
        bitrateKbps_ = static_cast<float>(st->codecpar->bit_rate) / 1000.0f;

    // A file that opens but yields no sound at all is not one we can play.
    if (!DecodeMore())
        return kErrFileForm;
    return 0;
}

void FfmpegDecoder::Append(AVFrame* frame)
{
    // Empty frames add nothing and leave decodedEnd_ alone.
    const int n = frame->nb_samples;
    if (n <= 0)
        return;
    // Frame index of this frame's first sample; it normally follows on from the previous frame.
    std::int64_t start = decodedEnd_;
    int skip = 0;
    if (dropUntil_ >= 0) {
        // First frames after a seek: the demuxer lands at or before the target.
        const std::int64_t pts = frame->best_effort_timestamp;
        // Without a timestamp the frame is taken to start right at the target, so nothing of it is
        // dropped.
        start = pts != AV_NOPTS_VALUE
                    ? av_rescale_q(pts - startTime_, format_->streams[stream_]->time_base, AVRational{1, rate_})
                    : dropUntil_;
        // The whole frame lies before the target: only the frame count moves on.
        if (start + n <= dropUntil_) {
            decodedEnd_ = start + n;
            return;
        }
        // Example: target 1000, frame starting at 900 with 1152 samples gives skip 100 and
        // position_ 1000; clearing dropUntil_ stops later frames from being trimmed.
        skip = static_cast<int>(std::max<std::int64_t>(0, dropUntil_ - start));
        dropUntil_ = -1;
        position_ = start + skip;
    }

    // AV_SAMPLE_FMT_FLT is packed float, so a matching frame is copied as is; once a converter
    // exists it stays in use until Seek frees it or the input changes.
    const bool direct = frame->format == AV_SAMPLE_FMT_FLT && frame->ch_layout.nb_channels == channels_ &&
                        frame->sample_rate == rate_ && !swr_;
    const std::size_t before = pending_.size();
    if (direct) {
        const float* src = reinterpret_cast<const float*>(frame->data[0]) + static_cast<std::size_t>(skip) * channels_;
        pending_.insert(pending_.end(), src, src + static_cast<std::size_t>(n - skip) * channels_);
    } else {
        // The converter is rebuilt whenever the input format, rate or channel count differs from
        // the one it was built for.
        if (!swr_ || swrInFormat_ != frame->format || swrInRate_ != frame->sample_rate ||
            swrInChannels_ != frame->ch_layout.nb_channels) {
            swr_free(&swr_);
            // The file's own layout: channels are only converted, never remixed, here.
            AVChannelLayout out{};
            if (layoutMask_ != 0)
                av_channel_layout_from_mask(&out, layoutMask_);
            else
                av_channel_layout_default(&out, channels_);
            AVChannelLayout in{};
            // An unspecified layout gets the default one for its count so that swresample can be
            // configured.
            if (frame->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC)
                av_channel_layout_default(&in, frame->ch_layout.nb_channels);
            else
                av_channel_layout_copy(&in, &frame->ch_layout);
            swr_alloc_set_opts2(&swr_, &out, AV_SAMPLE_FMT_FLT, rate_, &in,
                                static_cast<AVSampleFormat>(frame->format), frame->sample_rate, 0, nullptr);
            bool matrixSet = true;
            // The custom matrix has to be set before swr_init; its stride is the input channel
            // count, one row per output channel.
            if (swr_ && foldToStereo_ && in.nb_channels > 2 && channels_ == 2) {
                // Our own fold, the one the output stage uses for what is not folded here.
                const std::uint64_t inMask = in.order == AV_CHANNEL_ORDER_NATIVE ? in.u.mask : 0;
                const std::vector<double> fold = StereoFoldMatrix(in.nb_channels, inMask);
                matrixSet = swr_set_matrix(swr_, fold.data(), in.nb_channels) >= 0;
            }
            av_channel_layout_uninit(&in);
            av_channel_layout_uninit(&out);
            // The SoX engine at 28-bit precision is chosen only when the rate actually changes, as
            // in the halving from Open.
            if (swr_ && frame->sample_rate != rate_) {
                av_opt_set_int(swr_, "resampler", SWR_ENGINE_SOXR, 0);
                av_opt_set_double(swr_, "precision", 28.0, 0);
            }
            // On any failure this frame is dropped; swr_ is left null so the next frame tries to
            // build a converter again.
            if (!swr_ || !matrixSet || swr_init(swr_) < 0) {
                swr_free(&swr_);
                return;
            }
            swrInFormat_ = frame->format;
            swrInRate_ = frame->sample_rate;
            swrInChannels_ = frame->ch_layout.nb_channels;
        }
        // swr_get_out_samples is an upper bound that includes samples still buffered in the
        // converter; pending_ is grown to it, then cut back to what was actually produced.
        const int room = swr_get_out_samples(swr_, n);
        pending_.resize(before + static_cast<std::size_t>(std::max(room, 0)) * channels_);
        std::uint8_t* outPtr = reinterpret_cast<std::uint8_t*>(pending_.data() + before);
        const int got = swr_convert(swr_, &outPtr, room, const_cast<const std::uint8_t**>(frame->extended_data), n);
        pending_.resize(before + static_cast<std::size_t>(std::max(got, 0)) * channels_);
        const std::size_t have = std::max(got, 0);
        // skip counts output-rate frames, since start was computed at rate_; if fewer were
        // produced, only those are removed.
        const std::size_t cut = std::min<std::size_t>(have, static_cast<std::size_t>(skip));
        if (cut > 0)
            pending_.erase(pending_.begin() + static_cast<std::ptrdiff_t>(before),
                           pending_.begin() + static_cast<std::ptrdiff_t>(before + cut * channels_));
    }
    // Example: start 900, skip 100 and 1052 frames added give decodedEnd_ 2052.
    const auto added = static_cast<std::int64_t>((pending_.size() - before) / channels_);
    decodedEnd_ = start + skip + added;
}

// Returns true as soon as pending_ has grown; a frame that adds nothing (dropped before a seek
// target, or a failed conversion) makes it keep going.
bool FfmpegDecoder::DecodeMore()
{
    const std::size_t had = pending_.size();
    while (true) {
        int r = avcodec_receive_frame(codec_, frame_);
        if (r == 0) {
            Append(frame_);
            av_frame_unref(frame_);
            if (pending_.size() > had)
                return true;
            continue;
        }
        // A broken frame (any other error) is skipped: ask for more input.
        if (r == AVERROR_EOF || (r != AVERROR(EAGAIN) && flushed_))
            return DrainResampler() && pending_.size() > had;
        // Sends the flush packet once, so that the decoder returns its held frames and then
        // AVERROR_EOF.
        if (inputEnded_) {
            if (flushed_)
                return false;
            avcodec_send_packet(codec_, nullptr);
            flushed_ = true;
            continue;
        }
        // Any read failure, end of file or error, is treated as the end of input.
        r = av_read_frame(format_, packet_);
        if (r < 0) {
            inputEnded_ = true;
            continue;
        }
        if (packet_->stream_index != stream_) {
            av_packet_unref(packet_);
            continue;
        }
        // Bytes per duration unit over the first 200 packets: min 40 and max 45 give VBR, since 45
        // > 44 (1.1 × 40).
        if (packetsMeasured_ < 200 && packet_->duration > 0 && packet_->size > 0) {
            const double rateNow = packet_->size / static_cast<double>(packet_->duration);
            if (packetsMeasured_ == 0 || rateNow < minPacketRate_)
                minPacketRate_ = rateNow;
            if (packetsMeasured_ == 0 || rateNow > maxPacketRate_)
                maxPacketRate_ = rateNow;
            ++packetsMeasured_;
            vbr_ = maxPacketRate_ > minPacketRate_ * 1.1;
        }
        r = avcodec_send_packet(codec_, packet_);
        av_packet_unref(packet_);
        (void)r;  // a packet the decoder rejects is skipped
    }
}

// Only when resampling and not drained since the last Seek: a null input makes swr_convert give
// out its buffered tail, which also advances decodedEnd_.
bool FfmpegDecoder::DrainResampler()
{
    if (!swr_ || swrInRate_ == rate_ || drained_)
        return false;
    drained_ = true;
    const int room = swr_get_out_samples(swr_, 0);
    if (room <= 0)
        return false;
    const std::size_t before = pending_.size();
    pending_.resize(before + static_cast<std::size_t>(room) * channels_);
    std::uint8_t* outPtr = reinterpret_cast<std::uint8_t*>(pending_.data() + before);
    const int got = swr_convert(swr_, &outPtr, room, nullptr, 0);
    pending_.resize(before + static_cast<std::size_t>(std::max(got, 0)) * channels_);
    decodedEnd_ += std::max(got, 0);
    return got > 0;
}

// The padding cut: endFrame_ 1000, position_ 990 and 64 frames asked for give 10; at or past
// endFrame_ the request becomes 0 and Read returns -1.
int FfmpegDecoder::Read(float* out, int frames)
{
    if (endFrame_ >= 0)
        frames = static_cast<int>(std::clamp<std::int64_t>(endFrame_ - position_, 0, frames));
    int copied = 0;
    while (copied < frames) {
        std::size_t avail = pending_.size() / channels_ - pendingRead_;
        if (avail == 0) {
            // pending_ is emptied only once all of it is handed out, so its storage is reused by
            // the next block.
            pending_.clear();
            pendingRead_ = 0;
            if (!DecodeMore())
                break;
            continue;
        }
        const std::size_t n = std::min<std::size_t>(avail, static_cast<std::size_t>(frames - copied));
        std::memcpy(out + static_cast<std::size_t>(copied) * channels_, pending_.data() + pendingRead_ * channels_,
                    n * channels_ * sizeof(float));
        pendingRead_ += n;
        copied += static_cast<int>(n);
        position_ += static_cast<std::int64_t>(n);
    }
    // -1 stands both for the data's end and for reaching endFrame_.
    return copied > 0 ? copied : -1;
}

bool FfmpegDecoder::Seek(std::int64_t frame)
{
    if (frame < 0)
        return false;
    AVStream* st = format_->streams[stream_];
    // Example: rate 44100 with a 1/44100 time base turns frame 44100 into ts 44100 plus
    // startTime_.
    const std::int64_t ts = av_rescale_q(frame, AVRational{1, rate_}, st->time_base) + startTime_;
    // max_ts equal to ts asks for a point at or before the target; the backward av_seek_frame is
    // the fallback.
    int r = avformat_seek_file(format_, stream_, INT64_MIN, ts, ts, 0);
    if (r < 0)
        r = av_seek_frame(format_, stream_, ts, AVSEEK_FLAG_BACKWARD);
    if (r < 0)
        return false;
    // Flushing and resetting the end flags lets decoding carry on even after the input had ended;
    // the converter is freed so that Append builds a fresh one.
    avcodec_flush_buffers(codec_);
    swr_free(&swr_);
    pending_.clear();
    pendingRead_ = 0;
    inputEnded_ = false;
    flushed_ = false;
    drained_ = false;
    // Append drops everything before this frame, which makes the seek sample-exact although the
    // demuxer lands earlier.
    dropUntil_ = frame;
    position_ = frame;
    decodedEnd_ = frame;
    return true;
}

std::string FfmpegDecoder::MetadataList() const
{
    std::string list;
    auto add = [&list](const AVDictionary* dict) {
        const AVDictionaryEntry* e = nullptr;
        // An empty key with AV_DICT_IGNORE_SUFFIX matches every entry in turn.
        while ((e = av_dict_get(dict, "", e, AV_DICT_IGNORE_SUFFIX)) != nullptr) {
            list += e->key;
            list += '=';
            list += e->value;
            list += '\0';
        }
    };
    add(format_->metadata);
    add(format_->streams[stream_]->metadata);  // OGG Vorbis and Opus keep theirs here
    // The Ogg demuxer turns CHAPTERnnn comments into its chapter list and
    // drops them from the metadata: give them back in comment form.
    if (MetadataTagType() == kTagVorbis && list.find("CHAPTER") == std::string::npos) {
        // Keys have three digits, hence at most 999 chapters; the first is CHAPTER001.
        for (unsigned i = 0; i < format_->nb_chapters && i < 999; ++i) {
            const AVChapter* c = format_->chapters[i];
            const double start = c->start * av_q2d(c->time_base);
            // Written as !(start >= 0) so that a NaN start is skipped as well as a negative one.
            if (!(start >= 0))
                continue;
            // Rounded to milliseconds: 83.4567 s gives 83457 ms, written as 00:01:23.457.
            const long ms = static_cast<long>(start * 1000.0 + 0.5);
            char key[16], value[48];
            std::snprintf(key, sizeof key, "CHAPTER%03u", i + 1);
            std::snprintf(value, sizeof value, "%02ld:%02ld:%02ld.%03ld", ms / 3600000, ms / 60000 % 60, ms / 1000 % 60, ms % 1000);
            list += std::string(key) + "=" + value + '\0';
            if (const AVDictionaryEntry* title = av_dict_get(c->metadata, "title", nullptr, 0))
                list += std::string(key) + "NAME=" + title->value + '\0';
        }
    }
    // The extra zero byte ends the list; an empty list stays empty.
    if (!list.empty())
        list += '\0';
    return list;
}

int FfmpegDecoder::MetadataTagType() const
{
    const std::string& f = formatName_;
    if (f == "ogg" || f == "flac" || f == "opus")
        return kTagVorbis;
    if (f == "ape" || f == "wv" || f == "mpc" || f == "mpc8" || f == "tak")
        return kTagApe;
    // Covers the one demuxer name that starts with "mov" and lists MP4 and its relatives.
    if (f.rfind("mov", 0) == 0)
        return kTagMp4;
    if (f == "asf")
        return kTagWma;
    if (f == "wav" || f == "w64")
        return kTagRiffInfo;
    if (f == "mp3" || f == "mpeg")
        return -1;  // MP3 tags are the raw ID3 blocks
    return kTagMediaFoundation;  // any other container's key=value list
}

}  // namespace audio
