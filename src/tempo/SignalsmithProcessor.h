#pragma once
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

#include "tempo/FifoTempoProcessor.h"
#include "tempo/StretchBridge.h"
#include "tempo/StretchEngine.h"

// High-quality stretch: the decode stream runs block by block through the
// stretch engine into a FIFO that a custom output stream drains on the
// mixing thread.
class SignalsmithProcessor : public FifoTempoProcessor {
public:
    static constexpr int kFillFrames = 1024;   // source frames per fill step

    explicit SignalsmithProcessor(std::uint32_t extraOutputFlags = 0);
    ~SignalsmithProcessor() override;

    audio::Handle create(audio::Handle source, float sampleRate) override;
    void release() override;
    void setTempo(float percent) override;
    void setPitch(float semitones) override;
    void setRate(float factor) override;
    bool isActive() override;
    int typeId() override { return kTempoSignalsmith; }

    // Input frames per output frame the next fill uses, after the limits.
    double stretchRatio();

private:
    // Per-channel buffers an engine is run through.
    struct EngineBuffers {
        std::vector<std::vector<float>> in, out;
        std::vector<const float*> inPtrs;
        std::vector<float*> outPtrs;
        void size(int channels, int inFrames, int outFrames);
        void deinterleave(const float* frames, int count, int channels);
    };

    double tonalityLimit() const;
    double currentRatio() const;   // stretchRatio() with the lock held
    void sizeBuffers(int frames);
    int readSource(int frames);
    void noteJoin(std::int64_t joinAt);
    void runEngine(int inputFrames, int outputFrames, bool keepOutput);
    bool fill() override;
    void restartAt(double seconds) override;
    void prime();
    void primeEngine();
    // History frame up to which the engine's handed-out output reaches.
    double handedOut() const { return static_cast<double>(engineStart_) + engine_->handedOutInputFrames(); }
    // History frame of the FIFO's first frame.
    double fifoFront() const;
    // Item frame of history frame `input`.
    double itemFrameOf(double input) const;

    // A speed change: a spare engine is primed from the history outside the
    // lock, caught up with the output that went on meanwhile, and swapped in.
    void retimeOutsideLock(std::unique_lock<std::mutex>& lock);
    // Lock held: `frames` history frames from `from` into replay_, reading
    // the source for what the history lacks; frames gathered.
    int gatherInput(std::int64_t from, int frames);
    // Runs the spare engine on replay_'s first `inputFrames`, its output dropped.
    void runSpare(int inputFrames, int outputFrames);
    // Lock held: the bridge takes over the output from history frame `from`
    // at `ratio`; false when there is no bridge.
    bool startBridge(std::int64_t from, double ratio);
    bool fillFromBridge();

    std::unique_ptr<StretchEngine> engine_;
    std::unique_ptr<StretchEngine> spare_;
    // Plays at a new speed while the spare engine primes.
    StretchBridge bridge_;
    bool bridging_ = false;
    std::int64_t bridgeStart_ = 0;    // history frame it started at
    std::int64_t bridgeOutput_ = 0;   // frames it gave the FIFO
    double bridgeRatio_ = 1.0;
    struct EngineSetup {
        int block = 0, interval = 0, rate = 0;
        bool cheaper = false;
    } setup_;
    double liveRatio_ = 1.0;   // the ratio the engine in use runs at
    int tailFramesLeft_ = -1;   // silent input still to feed at the end; -1 before the end
    // Where each item's frames begin in the history (more than one after
    // gapless joins), and where the engine's input began.
    struct ItemStart {
        double input;
        double item;
    };
    std::deque<ItemStart> itemStarts_;
    std::int64_t engineStart_ = 0;
    double fifoInputPerFrame_ = 1.0;   // of what the last fill pushed
    std::vector<float> input_;         // interleaved
    EngineBuffers live_;
    // Used only by the speed change, outside the lock.
    std::vector<float> replay_;
    std::vector<float> scratch_;
    EngineBuffers spareBuffers_;
};
