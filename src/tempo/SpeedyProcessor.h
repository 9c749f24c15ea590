#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "tempo/FifoTempoProcessor.h"
#include "tempo/SpeechSpeedEngine.h"

// Speech speed-up: the decode stream runs through the speech speed engine
// (nonlinear when Speedy/NonlinearSpeedup is on) into a FIFO that a custom
// output stream drains on the mixing thread.
class SpeedyProcessor : public FifoTempoProcessor {
public:
    static constexpr int kFillFrames = 2048;   // source frames per fill step
    static constexpr int kReadFrames = 4096;   // engine frames per read

    explicit SpeedyProcessor(std::uint32_t extraOutputFlags = 0);
    ~SpeedyProcessor() override;

    audio::Handle create(audio::Handle source, float sampleRate) override;
    void release() override;
    void setTempo(float percent) override;
    void setPitch(float semitones) override;
    void setRate(float factor) override;
    bool isActive() override;
    int typeId() override { return kTempoSpeedy; }

    // The speed the engine is given, after the limits.
    double engineSpeed();

private:
    bool createEngine();
    void applyParameters();
    bool fill() override;
    void restartAt(double seconds) override;
    // Lock held: Sonic starts again from the frame the output hands out next.
    void retime();
    void drainEngine();

    std::unique_ptr<SpeechSpeedEngine> engine_;
    bool nonlinear_ = true;
    std::vector<float> input_;     // interleaved, also used for engine reads
};
