// The tempo stream: SoundTouch over a decode channel, changing tempo, pitch
// and rate. Its position and length stay in the source's own time.
#include <SoundTouch.h>

#include <algorithm>
#include <cmath>
#include <new>

#include "audio/Crossfade.h"
#include "audio/EngineState.h"
#include "audio/InputHistory.h"

namespace audio {
namespace {

constexpr int kPullFrames = 512;   // small, so a tempo step is heard soon
constexpr int kFadeFrames = 256;   // click prevention after a seek
// Input kept for a tempo change to start again from: more than SoundTouch
// holds at any usual tempo.
constexpr int kHistoryMs = 1000;
// The old output fades into the new over this long after a tempo change.
constexpr int kRetimeFadeMs = 10;

class TempoSource : public StreamSource {
public:
    TempoSource(ChannelPtr src, Handle srcHandle) : source_(std::move(src)), sourceHandle_(srcHandle)
    {
        sampleRate = source_->freq;
        channels = source_->chans;
        layoutMask = source_->layoutMask;
        fileChannels = source_->fileChans;
        freq_ = static_cast<float>(sampleRate);
        touch_.setSampleRate(static_cast<unsigned>(sampleRate));
        touch_.setChannels(static_cast<unsigned>(channels));
        input_.resize(static_cast<std::size_t>(kPullFrames * channels));
        history_.Configure(channels, sampleRate * kHistoryMs / 1000);
        retimeFade_.resize(static_cast<std::size_t>(std::max(1, sampleRate * kRetimeFadeMs / 1000) * channels));
        Apply();
    }

    // SoundTouch reports bad settings by throwing: none of that may reach
    // the mixing thread or the caller, so each entry point catches it.
    int Read(float* out, int frames) override
    {
        try {
            return ReadSamples(out, frames);
        } catch (...) {
            return -1;  // the stream ends rather than the program
        }
    }

    int ReadSamples(float* out, int frames)
    {
        if (retimePending_)
            Retime();
        int got = 0;
        while (got < frames) {
            got += static_cast<int>(touch_.receiveSamples(out + static_cast<std::size_t>(got) * channels,
                                                          static_cast<unsigned>(frames - got)));
            if (got == frames)
                break;
            if (sourceEnded_) {
                if (flushed_)
                    break;
                touch_.flush();
                flushed_ = true;
                continue;
            }
            const int n = NextInput();
            if (n < 0)
                sourceEnded_ = true;
            else if (n == 0)
                break;  // the source waits for the network
            else {
                touch_.putSamples(input_.data(), static_cast<unsigned>(n));
                sequenceMade_ = sequenceMade_ || touch_.numSamples() > 0;
            }
        }
        if (fadeLeft_ > 0 && got > 0)
            FadeIn(out, got);
        if (retimeFadeAt_ < retimeFadeFrames_ && got > 0)
            FadeOutUnder(out, got, channels, retimeFade_.data(), retimeFadeFrames_, retimeFadeAt_);
        if (got == 0 && sourceEnded_ && flushed_)
            return -1;
        return got;
    }

    bool Seek(std::int64_t frame, bool flush) override
    {
        const std::int64_t bytes = frame * channels * static_cast<std::int64_t>(sizeof(float));
        if (!ChannelSetPosition(sourceHandle_, bytes, flush ? kPosFlush : 0))
            return false;
        try {
            touch_.clear();
        } catch (...) {
        }
        sourceEnded_ = false;
        flushed_ = false;
        history_.Clear();
        fedEnd_ = 0;
        sequenceMade_ = false;
        retimePending_ = false;
        retimeFadeFrames_ = 0;
        if (preventClick_)
            fadeLeft_ = kFadeFrames;
        return true;
    }

    std::int64_t LengthFrames() const override
    {
        const std::int64_t bytes = ChannelGetLength(sourceHandle_);
        return bytes < 0 ? -1 : bytes / (channels * static_cast<std::int64_t>(sizeof(float)));
    }

    std::int64_t PositionFrames() const override
    {
        // What the source gave, less what SoundTouch still holds (in source
        // time) and what a tempo change has still to give it again.
        const std::int64_t bytes = ChannelGetPosition(sourceHandle_);
        if (bytes < 0)
            return 0;
        const double held = static_cast<double>(history_.End()) - FrontFrame(true);
        return std::max<std::int64_t>(0, bytes / (channels * static_cast<std::int64_t>(sizeof(float))) -
                                             static_cast<std::int64_t>(held));
    }

    double SourceFramesPerOutputFrame() const override { return Speed(); }

    std::string Tags(int type) const override { return ChannelGetTags(sourceHandle_, type); }
    float BitrateKbps() const override
    {
        float v = 0.0f;
        return ChannelGetAttribute(sourceHandle_, kAttribBitrate, &v) ? v : 0.0f;
    }
    bool IsVariableBitrate() const override
    {
        float v = 0.0f;
        return ChannelGetAttribute(sourceHandle_, kAttribVbr, &v) && v > 0.0f;
    }

    bool GetAttribute(int attrib, float* value) const override
    {
        switch (attrib) {
        case kAttribTempo: *value = tempo_; return true;
        case kAttribTempoPitch: *value = pitch_; return true;
        case kAttribTempoFreq: *value = freq_; return true;
        case kAttribTempoUseAaFilter: *value = static_cast<float>(touch_.getSetting(SETTING_USE_AA_FILTER)); return true;
        case kAttribTempoAaFilterLength: *value = static_cast<float>(touch_.getSetting(SETTING_AA_FILTER_LENGTH)); return true;
        case kAttribTempoUseQuickAlgo: *value = static_cast<float>(touch_.getSetting(SETTING_USE_QUICKSEEK)); return true;
        case kAttribTempoSequenceMs: *value = static_cast<float>(touch_.getSetting(SETTING_SEQUENCE_MS)); return true;
        case kAttribTempoSeekWindowMs: *value = static_cast<float>(touch_.getSetting(SETTING_SEEKWINDOW_MS)); return true;
        case kAttribTempoOverlapMs: *value = static_cast<float>(touch_.getSetting(SETTING_OVERLAP_MS)); return true;
        case kAttribTempoPreventClick: *value = preventClick_ ? 1.0f : 0.0f; return true;
        default: return false;
        }
    }

    bool SetAttribute(int attrib, float value) override
    {
        try {
            return SetAttributeUnguarded(attrib, value);
        } catch (...) {
            SetError(kErrIllegalParam);
            return false;
        }
    }

    bool SetAttributeUnguarded(int attrib, float value)
    {
        const int v = static_cast<int>(value);
        switch (attrib) {
        case kAttribTempo: {
            const float tempo = std::clamp(value, -95.0f, 5000.0f);
            if (tempo != tempo_)
                ScheduleRetime();
            tempo_ = tempo;
            break;
        }
        case kAttribTempoPitch: pitch_ = std::clamp(value, -60.0f, 60.0f); break;
        case kAttribTempoFreq: freq_ = value <= 0.0f ? static_cast<float>(sampleRate) : std::clamp(value, 100.0f, 768000.0f); break;
        case kAttribTempoUseAaFilter: touch_.setSetting(SETTING_USE_AA_FILTER, v ? 1 : 0); return true;
        case kAttribTempoAaFilterLength: touch_.setSetting(SETTING_AA_FILTER_LENGTH, std::clamp(v, 8, 128)); return true;
        case kAttribTempoUseQuickAlgo: touch_.setSetting(SETTING_USE_QUICKSEEK, v ? 1 : 0); return true;
        case kAttribTempoSequenceMs: touch_.setSetting(SETTING_SEQUENCE_MS, std::clamp(v, 0, 1000)); return true;
        case kAttribTempoSeekWindowMs: touch_.setSetting(SETTING_SEEKWINDOW_MS, std::clamp(v, 0, 1000)); return true;
        case kAttribTempoOverlapMs: touch_.setSetting(SETTING_OVERLAP_MS, std::clamp(v, 0, 1000)); return true;
        case kAttribTempoPreventClick: preventClick_ = v != 0; return true;
        default: return false;
        }
        Apply();
        return true;
    }

private:
    double Speed() const { return (100.0 + tempo_) / 100.0 * (freq_ / sampleRate); }

    bool PureTempo() const { return pitch_ == 0.0f && freq_ == static_cast<float>(sampleRate); }

    // SoundTouch's sequence lengths at the current settings, frames.
    struct Sequence {
        double in, out, overlap, meanOffset;
    };
    Sequence SequenceFrames() const
    {
        const double ms = sampleRate / 1000.0;
        const int seekMs = touch_.getSetting(SETTING_SEEKWINDOW_MS);
        // Each sequence starts where it matches best, somewhere in the
        // seek window after its nominal place (about 10 ms when automatic).
        return {static_cast<double>(touch_.getSetting(SETTING_NOMINAL_INPUT_SEQUENCE)),
                std::max(1.0, static_cast<double>(touch_.getSetting(SETTING_NOMINAL_OUTPUT_SEQUENCE))),
                touch_.getSetting(SETTING_OVERLAP_MS) * ms, (seekMs > 0 ? seekMs / 2.0 : 10.0) * ms};
    }

    // History frame of the next output frame. SoundTouch plays each sequence
    // at normal speed and jumps between them: the output it holds belongs to
    // the last sequences made, which end where the input it still holds
    // begins. `onLine` gives the mean line through the sequences instead,
    // which the position follows (what is heard swings about half a jump
    // either side of it). With a pitch or rate change the output is counted
    // at the speed.
    double FrontFrame(bool onLine) const
    {
        const double next = static_cast<double>(fedEnd_) - touch_.numUnprocessedSamples();
        const double held = touch_.numSamples();
        if (!PureTempo())
            return next - held * Speed();
        if (!sequenceMade_)
            return next;
        const Sequence seq = SequenceFrames();
        if (onLine)
            return next - held * seq.in / seq.out + seq.meanOffset + 0.5 * (seq.out - seq.in);
        if (held <= 0.0)
            return next + seq.meanOffset;
        const double sequences = std::ceil(held / seq.out);
        return next - sequences * seq.in + (sequences * seq.out - held) + seq.meanOffset;
    }

    // The next input for SoundTouch: what a tempo change gives again first,
    // then the source. Frames from the source are kept in the history.
    int NextInput()
    {
        if (fedEnd_ < history_.End()) {
            const int n = history_.Copy(fedEnd_, input_.data(), kPullFrames);
            fedEnd_ += n;
            return n;
        }
        const int n = ReadDecodeChannel(*source_, input_.data(), kPullFrames);
        if (n > 0) {
            history_.Append(input_.data(), n);
            fedEnd_ = history_.End();
        }
        return n;
    }

    // Called before a new tempo is stored: where the output about to be
    // handed out stands in the input, while SoundTouch still holds what the
    // old tempo made. Two changes before the next read keep the first mark.
    void ScheduleRetime()
    {
        if (retimePending_ || sourceEnded_ || history_.End() == 0)
            return;
        retimeFrom_ = FrontFrame(false);
        retimePending_ = true;
    }

    // SoundTouch works in sequences placed ahead by the old tempo, so a new
    // tempo would only be heard one to two sequences later. Instead it
    // starts again at the frame about to be heard, with its first sequence
    // centred where the new tempo puts it, and the old output fades into it.
    void Retime()
    {
        retimePending_ = false;
        // The first sequence after a start is an overlap shorter and plays
        // at normal speed: half the jump the new tempo makes per sequence.
        const Sequence seq = SequenceFrames();
        const double speedWithin = PureTempo() ? 1.0 : freq_ / sampleRate;
        const double jump = 0.5 * (seq.in / seq.out - speedWithin) * (seq.out - seq.overlap);
        const auto from = static_cast<std::int64_t>(retimeFrom_ + jump);
        if (from < history_.Begin() || from >= history_.End())
            return;   // out of reach: the new tempo follows at SoundTouch's own pace
        const int fadeCapacity = static_cast<int>(retimeFade_.size()) / channels;
        retimeFadeFrames_ = static_cast<int>(touch_.receiveSamples(retimeFade_.data(), static_cast<unsigned>(fadeCapacity)));
        retimeFadeAt_ = 0;
        touch_.clear();
        sequenceMade_ = false;
        fedEnd_ = from;
    }

    void Apply()
    {
        touch_.setTempo((100.0 + tempo_) / 100.0);
        touch_.setPitchSemiTones(pitch_);
        touch_.setRate(freq_ / sampleRate);
    }

    void FadeIn(float* out, int frames)
    {
        for (int i = 0; i < frames && fadeLeft_ > 0; ++i, --fadeLeft_) {
            const float g = 1.0f - static_cast<float>(fadeLeft_) / kFadeFrames;
            for (int c = 0; c < channels; ++c)
                out[i * channels + c] *= g;
        }
    }

    ChannelPtr source_;
    Handle sourceHandle_;
    mutable soundtouch::SoundTouch touch_;
    std::vector<float> input_;
    InputHistory history_;
    std::int64_t fedEnd_ = 0;          // history frame SoundTouch takes next
    bool sequenceMade_ = false;        // SoundTouch has output since it was cleared
    bool retimePending_ = false;
    double retimeFrom_ = 0.0;          // history frame about to be heard at the change
    std::vector<float> retimeFade_;    // old output still to fade out
    int retimeFadeFrames_ = 0;
    int retimeFadeAt_ = 0;
    float tempo_ = 0.0f;
    float pitch_ = 0.0f;
    float freq_ = 44100.0f;
    bool preventClick_ = false;
    bool sourceEnded_ = false;
    bool flushed_ = false;
    int fadeLeft_ = 0;
};

}  // namespace

Handle TempoStreamCreate(Handle source, std::uint32_t flags)
{
    ChannelPtr src = FindChannel(source);
    if (!src)
        return 0;
    if (!src->decodeOnly) {
        SetError(kErrNotDecode);
        return 0;
    }
    std::unique_ptr<TempoSource> tempo;
    try {
        tempo = std::make_unique<TempoSource>(src, source);
    } catch (const std::bad_alloc&) {
        SetError(kErrMemory);
        return 0;
    } catch (...) {
        SetError(kErrFormat);  // a rate or channel count SoundTouch refuses
        return 0;
    }
    const Handle h = AddChannel(std::move(tempo), flags & ~kFxFreeSource);
    if (h != 0 && (flags & kFxFreeSource)) {
        if (ChannelPtr ch = FindChannel(h))
            ch->ownedSource = source;
        SetError(kOk);
    }
    return h;
}

}  // namespace audio
