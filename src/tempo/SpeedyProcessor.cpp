#include "tempo/SpeedyProcessor.h"

#include "audio/ChannelBuffer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "storage/Settings.h"

using namespace audio;

namespace {
// Input kept for a speed change to replay: what the engine and the FIFO
// hold, with room to spare.
constexpr double kHistorySeconds = 1.0;
}  // namespace

SpeedyProcessor::SpeedyProcessor(std::uint32_t extraOutputFlags)
    : FifoTempoProcessor(extraOutputFlags) {}

SpeedyProcessor::~SpeedyProcessor() { release(); }

bool SpeedyProcessor::createEngine() {
    engine_ = SpeechSpeedEngine::create(static_cast<int>(sampleRate_), channels_);
    if (!engine_) return false;
    if (nonlinear_) engine_->setNonlinearAmount(1.0);
    applyParameters();
    return true;
}

Handle SpeedyProcessor::create(Handle source, float sampleRate) {
    std::lock_guard<std::mutex> guard(lock_);
    sampleRate_ = sampleRate;
    source_ = source;
    sourceEnded_ = false;
    fifo_.clear();
    nonlinear_ = g_settings.speedy.nonlinearSpeedup;
    ChannelInfo info;
    if (!ChannelGetInfo(source, &info)) return 0;
    channels_ = info.channels;
    if (!createEngine()) return 0;
    restartHistory(kHistorySeconds);
    clock_.Restart(static_cast<double>(sourceFrame()));
    if (createOutput() == 0) {
        engine_.reset();
        return 0;
    }
    return output_;
}

void SpeedyProcessor::release() {
    freeOutput();
    std::lock_guard<std::mutex> guard(lock_);
    engine_.reset();
    source_ = 0;
    fifo_.clear();
    input_.clear();
    input_.shrink_to_fit();
}

void SpeedyProcessor::applyParameters() {
    if (!engine_) return;
    const double speed = (tempo_ + 100.0) / 100.0 * rate_;
    engine_->setSpeed(std::clamp(speed, SpeechSpeedEngine::kMinSpeed, SpeechSpeedEngine::kMaxSpeed));
    engine_->setPitch(std::pow(2.0, pitch_ / 12.0));
}

// A change is heard at once: the engine replays from the frame about to go
// out. (Sonic would otherwise finish the stretch it is copying at the old
// speed first, which near normal speed lasts seconds.)
void SpeedyProcessor::setTempo(float percent) {
    std::lock_guard<std::mutex> guard(lock_);
    if (percent == tempo_) return;
    tempo_ = percent;
    applyParameters();
    retime();
}

void SpeedyProcessor::setPitch(float semitones) {
    std::lock_guard<std::mutex> guard(lock_);
    if (semitones == pitch_) return;
    pitch_ = semitones;
    applyParameters();
    retime();
}

void SpeedyProcessor::setRate(float factor) {
    std::lock_guard<std::mutex> guard(lock_);
    if (factor == rate_) return;
    rate_ = factor;
    applyParameters();
    retime();
}

bool SpeedyProcessor::isActive() {
    std::lock_guard<std::mutex> guard(lock_);
    return engine_ != nullptr;
}

double SpeedyProcessor::engineSpeed() {
    std::lock_guard<std::mutex> guard(lock_);
    return engine_ ? engine_->speed() : 0.0;
}

void SpeedyProcessor::restartAt(double seconds) {
    if (!engine_) return;
    ChannelSetPosition(source_, ChannelSeconds2Bytes(source_, seconds), kPosFlush);
    // A fresh engine: nothing held from before the jump may come out.
    engine_.reset();
    createEngine();
    restartHistory(kHistorySeconds);
    clock_.Restart(static_cast<double>(sourceFrame()));
}

void SpeedyProcessor::retime() {
    if (!canRetime() || !engine_) return;
    // History frames and item frames differ by a constant within one file.
    const double itemFrame = clock_.NextItemFrame();
    const std::int64_t from = history_.End() - (sourceFrame() - std::llround(itemFrame));
    if (from < history_.Begin() || from > history_.End()) return;
    // The speed profile's first window reaches back before the replay.
    const int leadIn = engine_->leadInFrames();
    input_.resize(static_cast<size_t>(std::max({kFillFrames, kReadFrames, leadIn})) * channels_);
    const bool haveLeadIn = history_.Copy(from - leadIn, input_.data(), leadIn) == leadIn;
    if (!engine_->restart(haveLeadIn ? input_.data() : nullptr)) return;
    inputRead_ = from;
    switchOutput(itemFrame);
}

void SpeedyProcessor::drainEngine() {
    input_.resize(static_cast<size_t>(std::max(kFillFrames, kReadFrames)) * channels_);
    for (;;) {
        const int got = engine_->read(input_.data(), kReadFrames);
        if (got <= 0) return;
        fifo_.insert(fifo_.end(), input_.begin(), input_.begin() + static_cast<size_t>(got) * channels_);
    }
}

bool SpeedyProcessor::fill() {
    if (sourceEnded_ || !engine_) return false;
    input_.resize(static_cast<size_t>(std::max(kFillFrames, kReadFrames)) * channels_);
    const int got = readInput(input_.data(), kFillFrames);
    if (got == 0) return false;  // nothing decoded yet: the item goes on
    if (got < 0) {
        sourceEnded_ = true;
        engine_->flush();
        const std::size_t before = fifo_.size();
        drainEngine();
        // Everything held has come out: the output now reaches the item's end.
        clock_.Pushed(static_cast<std::int64_t>((fifo_.size() - before) / static_cast<std::size_t>(channels_)),
                      static_cast<double>(sourceFrame()));
        return false;
    }
    engine_->write(input_.data(), got);
    const std::size_t before = fifo_.size();
    drainEngine();
    const std::int64_t replayLeft = history_.End() - inputRead_;
    clock_.Pushed(static_cast<std::int64_t>((fifo_.size() - before) / static_cast<std::size_t>(channels_)),
                  static_cast<double>(sourceFrame() - replayLeft - engine_->heldInputFrames()));
    return true;
}

