/*
 * Shared machinery for stretch processors whose engine fills a FIFO that a custom output stream
 * drains. The output callback pulls from the FIFO through ProduceFromFifo, which calls the
 * subclass's fill() for more, lays any faded-out old output under the new, and tells the clock how
 * many frames went out. Engine input comes through readInput: frames still held in the history are
 * replayed first, then new source frames are appended to the history. Calls that take the output's
 * own lock (free, position, drop) are made with lock_ released, because the mixing thread holds
 * the output's lock while it waits for lock_.
 */
#include "tempo/FifoTempoProcessor.h"

#include "tempo/TempoFifo.h"

#include <algorithm>

#include "audio/ChannelBuffer.h"
#include "audio/Crossfade.h"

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
    // A negative position is treated as frame 0. Otherwise bytes are divided by the frame size, so
    // 8000 bytes of stereo float is 8000 / 8 = 1000 frames.
    return bytes < 0 ? 0 : bytes / (channels_ * static_cast<std::int64_t>(sizeof(float)));
}

int FifoTempoProcessor::readInput(float* out, int frames, std::int64_t* joinAt) {
    if (joinAt) *joinAt = -1;
    int replayed = 0;
    // After a retime moves inputRead_ back, the engine takes frames from the history again before
    // anything new comes from the source.
    if (inputRead_ < history_.End()) {
        replayed = history_.Copy(inputRead_, out, frames);
        inputRead_ += replayed;
        if (replayed == frames) return replayed;
        out += static_cast<std::size_t>(replayed) * channels_;
        frames -= replayed;
    }
    const int n = extendHistory(out, frames, joinAt);
    // Replayed frames are still returned when the source gives nothing. For example, 300 replayed
    // and -1 from the source returns 300, and the end is reported on the next call.
    if (n <= 0) return replayed > 0 ? replayed : n;
    // The replay is used up, so the next call reads straight from the source.
    inputRead_ = history_.End();
    return replayed + n;
}

int FifoTempoProcessor::extendHistory(float* scratch, int frames, std::int64_t* joinAt) {
    if (joinAt) *joinAt = -1;
    const std::int64_t before = sourceFrame();
    const auto bytes = static_cast<std::uint32_t>(frames * channels_ * sizeof(float));
    const int got = ChannelGetData(source_, scratch, bytes | kDataFloat);
    if (got <= 0) return got;
    const int n = got / (channels_ * static_cast<int>(sizeof(float)));
    history_.Append(scratch, n);
    // A gapless join: the stream's position started again with the next file.
    const std::int64_t after = sourceFrame();
    // If the source position grew by less than n frames, it started again inside this read. With a
    // history end of 5000 and after = 200, the next file begins at history frame 4800.
    if (joinAt && after < before + n) *joinAt = history_.End() - after;
    return n;
}

void FifoTempoProcessor::restartHistory(double seconds) {
    // Always at least one frame; 2.0 s at 44100 Hz sizes the history to 88200 frames.
    const int frames = static_cast<int>(std::max(1.0, seconds * sampleRate_));
    history_.Configure(channels_, frames);
    inputRead_ = 0;
}

void FifoTempoProcessor::switchOutput(double itemFrame) {
    // About 10 ms of old output is kept for the fade. At 44100 Hz in stereo that is 441 frames, or
    // 882 samples, or less if the FIFO holds less.
    const std::size_t fadeSamples = std::min(fifo_.size(), static_cast<std::size_t>(sampleRate_ / 100) * channels_);
    fade_.assign(fifo_.begin(), fifo_.begin() + static_cast<std::ptrdiff_t>(fadeSamples));
    fadeAt_ = 0;
    fifo_.clear();
    clock_.Restart(itemFrame);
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
    // If the output was swapped while the lock was released, or has no position, the decode
    // stream's position is used instead.
    if (heardBytes < 0 || output_ != output) {
        const std::int64_t bytes = ChannelGetPosition(source_);
        return bytes < 0 ? 0.0 : ChannelBytes2Seconds(source_, bytes);
    }
    // Heard bytes become output frames, the clock maps those to an item frame, and that is turned
    // back into bytes so the source converts it to seconds.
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
    fade_.clear();
    fadeAt_ = 0;
    sourceEnded_ = false;
    // retimeOutsideLock compares this counter after each unlocked step and gives up when a seek
    // came in between.
    ++seekCount_;
    restartAt(seconds);
}

std::uint32_t FifoTempoProcessor::StreamCallback(Handle, void* buffer, std::uint32_t length, void* user) {
    auto* self = static_cast<FifoTempoProcessor*>(user);
    std::lock_guard<std::mutex> guard(self->lock_);
    // Returning 0 bytes makes the stream hand out nothing while ChannelDropBuffered runs.
    if (self->holding_) return 0;  // a seek is under way: nothing yet
    const std::uint32_t result = ProduceFromFifo(self->fifo_, self->sourceEnded_, static_cast<float*>(buffer), length,
                                                 [self] { return self->fill(); });
    // The end flag is masked off so that only the byte count is left to turn into frames.
    const std::uint32_t bytes = result & ~kStreamProcEnd;
    const int frames = static_cast<int>(bytes / (self->channels_ * sizeof(float)));
    const int fadeFrames = static_cast<int>(self->fade_.size()) / self->channels_;
    if (self->fadeAt_ < fadeFrames)
        FadeOutUnder(static_cast<float*>(buffer), frames, self->channels_, self->fade_.data(), fadeFrames, self->fadeAt_);
    // The clock counts every frame handed out, including faded ones, so ItemFrameAt matches the
    // stream's own position count.
    self->clock_.Produced(frames);
    return result;
}
