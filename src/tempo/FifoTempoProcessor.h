#pragma once
#include <cstdint>
#include <deque>
#include <mutex>
#include <vector>

#include "audio/InputHistory.h"
#include "tempo/OutputClock.h"
#include "tempo/TempoProcessor.h"

// What the Speedy and Signalsmith processors share: their engine fills a FIFO
// that a custom output stream drains on the mixing thread, and a clock maps
// what the output has handed out back to item time. Every operation, the
// stream callback included, holds the processor's lock.
class FifoTempoProcessor : public TempoProcessor {
public:
    FifoTempoProcessor(const FifoTempoProcessor&) = delete;
    FifoTempoProcessor& operator=(const FifoTempoProcessor&) = delete;

    float getTempo() override;
    float getPitch() override;
    float getRate() override;
    double lengthSeconds() override;
    double positionSeconds() override;
    void seek(double seconds) override;
    audio::Handle sourceHandle() override;

protected:
    // `extraOutputFlags` are added to the output stream's creation flags
    // (audio::kStreamDecode: pulled with ChannelGetData, for offline rendering).
    explicit FifoTempoProcessor(std::uint32_t extraOutputFlags) : extraOutputFlags_(extraOutputFlags) {}

    // Lock held: the output stream at sampleRate_ and channels_; 0 on failure.
    // It does not play before ChannelPlay, so its callback cannot run yet.
    audio::Handle createOutput();
    // Takes the output away and frees it, outside the lock: freeing waits for
    // a block the mixing thread may be producing, and that block waits for
    // this lock.
    void freeOutput();
    std::int64_t sourceFrame();   // the decode stream's position, frames

    // Lock held, with a source: the engine starts again at `seconds` with
    // nothing of before (the FIFO is already empty).
    virtual void restartAt(double seconds) = 0;
    // Lock held: one fill step of the FIFO; false when nothing more can come now.
    virtual bool fill() = 0;

    // Lock held: the engine's next input, up to `frames` frames into
    // `out` (interleaved): what a replay gives again first, then the source,
    // whose frames the history keeps. Frames read; 0 when nothing is decoded
    // yet; -1 at the end. `joinAt` becomes the history frame where the next
    // file of a gapless join begins, when one began in what the source gave.
    int readInput(float* out, int frames, std::int64_t* joinAt = nullptr);
    // Lock held: up to `frames` more frames from the source into the history
    // (read through `scratch`), as readInput takes them, without taking them.
    int extendHistory(float* scratch, int frames, std::int64_t* joinAt);
    // Lock held: forgets the history (a start or a seek) and sizes it for
    // `seconds` of input.
    void restartHistory(double seconds);

    // A speed change is heard at once when the engine starts again from the
    // frame the output hands out next, replaying its input from the history;
    // it can while an item plays, outside a seek and before the end.
    bool canRetime() const { return source_ != 0 && output_ != 0 && !sourceEnded_ && !holding_; }
    // Lock held: what the FIFO holds gives way to new output that starts at
    // `itemFrame`, its first milliseconds fading out under the new.
    void switchOutput(double itemFrame);
    // Counts seeks: work done outside the lock is void once it moved.
    std::uint64_t seekCount_ = 0;

    std::mutex lock_;
    audio::Handle source_ = 0;
    audio::Handle output_ = 0;
    float sampleRate_ = 44100.0f;
    int channels_ = 2;
    float tempo_ = 0.0f;
    float pitch_ = 0.0f;
    float rate_ = 1.0f;
    bool sourceEnded_ = false;
    std::deque<float> fifo_;   // interleaved
    OutputClock clock_;        // heard output back to item time
    audio::InputHistory history_;
    std::int64_t inputRead_ = 0;   // history frame the engine takes next

private:
    static std::uint32_t StreamCallback(audio::Handle stream, void* buffer, std::uint32_t length, void* user);

    std::uint32_t extraOutputFlags_;
    bool holding_ = false;     // a seek is under way: the output waits
    std::vector<float> fade_;  // old output still to fade out after a retime
    int fadeAt_ = 0;           // frames of it faded out so far
};
