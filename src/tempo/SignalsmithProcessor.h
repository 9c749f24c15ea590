#pragma once
#include <cstdint>
#include <deque>
#include <vector>

#include "tempo/FifoTempoProcessor.h"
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
    double tonalityLimit() const;
    double currentRatio() const;   // stretchRatio() with the lock held
    void sizeBuffers(int frames);
    int readSource(int frames);
    void runEngine(int inputFrames, int outputFrames, bool keepOutput);
    bool fill() override;
    void restartAt(double seconds) override;
    bool replayFrom(double itemFrame) override;
    void prime();
    void primeEngine();
    // History frame up to which the engine's handed-out output reaches.
    double handedOut() const { return static_cast<double>(engineStart_) + engine_.handedOutInputFrames(); }
    // Item frame of history frame `input`.
    double itemFrameOf(double input) const;

    StretchEngine engine_;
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
    std::vector<float> input_;                  // interleaved
    std::vector<std::vector<float>> channelIn_;
    std::vector<std::vector<float>> channelOut_;
    std::vector<const float*> inPtrs_;
    std::vector<float*> outPtrs_;
};
