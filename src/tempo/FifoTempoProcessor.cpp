#include "tempo/FifoTempoProcessor.h"

#include "tempo/TempoFifo.h"

#include "audio/ChannelBuffer.h"

using namespace audio;

Handle FifoTempoProcessor::createOutput() {
    output_ = StreamCreateCustom(static_cast<int>(sampleRate_), channels_,
                                 kSampleFloat | kStreamRenderTime | extraOutputFlags_, &StreamCallback, this);
    return output_;
}

void FifoTempoProcessor::freeOutput() {
    Handle output;
    {
        std::lock_guard<std::mutex> guard(lock_);
        output = output_;
        output_ = 0;
    }
    if (output != 0) StreamFree(output);
}

std::int64_t FifoTempoProcessor::sourceFrame() {
    const std::int64_t bytes = ChannelGetPosition(source_);
    return bytes < 0 ? 0 : bytes / (channels_ * static_cast<std::int64_t>(sizeof(float)));
}

float FifoTempoProcessor::getTempo() {
    std::lock_guard<std::mutex> guard(lock_);
    return tempo_;
}

float FifoTempoProcessor::getPitch() {
    std::lock_guard<std::mutex> guard(lock_);
    return pitch_;
}

float FifoTempoProcessor::getRate() {
    std::lock_guard<std::mutex> guard(lock_);
    return rate_;
}

Handle FifoTempoProcessor::sourceHandle() {
    std::lock_guard<std::mutex> guard(lock_);
    return source_;
}

double FifoTempoProcessor::lengthSeconds() {
    std::lock_guard<std::mutex> guard(lock_);
    if (source_ == 0) return 0.0;
    const std::int64_t bytes = ChannelGetLength(source_);
    return bytes < 0 ? 0.0 : ChannelBytes2Seconds(source_, bytes);
}

double FifoTempoProcessor::positionSeconds() {
    // The output's heard position is asked for outside our lock: the mixing
    // thread holds the output's lock while it waits for ours.
    Handle output;
    {
        std::lock_guard<std::mutex> guard(lock_);
        output = output_;
    }
    const std::int64_t heardBytes = output != 0 ? ChannelGetPosition(output) : -1;
    std::lock_guard<std::mutex> guard(lock_);
    if (source_ == 0) return 0.0;
    const std::int64_t frameBytes = channels_ * static_cast<std::int64_t>(sizeof(float));
    if (heardBytes < 0 || output_ != output) {
        const std::int64_t bytes = ChannelGetPosition(source_);
        return bytes < 0 ? 0.0 : ChannelBytes2Seconds(source_, bytes);
    }
    const double item = clock_.ItemFrameAt(heardBytes / frameBytes);
    return ChannelBytes2Seconds(source_, static_cast<std::int64_t>(item) * frameBytes);
}

void FifoTempoProcessor::seek(double seconds) {
    // The output stops taking frames, what it holds from the old place is
    // dropped (outside our lock: the mixing thread takes the output's lock,
    // then ours), and only then does the engine jump.
    Handle output;
    {
        std::lock_guard<std::mutex> guard(lock_);
        output = output_;
        holding_ = true;
    }
    if (output != 0) ChannelDropBuffered(output);
    std::lock_guard<std::mutex> guard(lock_);
    holding_ = false;
    if (source_ == 0) return;
    fifo_.clear();
    sourceEnded_ = false;
    restartAt(seconds);
}

std::uint32_t FifoTempoProcessor::StreamCallback(Handle, void* buffer, std::uint32_t length, void* user) {
    auto* self = static_cast<FifoTempoProcessor*>(user);
    std::lock_guard<std::mutex> guard(self->lock_);
    if (self->holding_) return 0;  // a seek is under way: nothing yet
    const std::uint32_t result = ProduceFromFifo(self->fifo_, self->sourceEnded_, static_cast<float*>(buffer), length,
                                                 [self] { return self->fill(); });
    self->clock_.Produced((result & ~kStreamProcEnd) / (self->channels_ * sizeof(float)));
    return result;
}
