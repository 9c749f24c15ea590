#include "tempo/SpeedyProcessor.h"

#include "audio/ChannelBuffer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "storage/Settings.h"

using namespace audio;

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

void SpeedyProcessor::setTempo(float percent) {
    std::lock_guard<std::mutex> guard(lock_);
    tempo_ = percent;
    applyParameters();
}

void SpeedyProcessor::setPitch(float semitones) {
    std::lock_guard<std::mutex> guard(lock_);
    pitch_ = semitones;
    applyParameters();
}

void SpeedyProcessor::setRate(float factor) {
    std::lock_guard<std::mutex> guard(lock_);
    rate_ = factor;
    applyParameters();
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
    clock_.Restart(static_cast<double>(sourceFrame()));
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
    const auto bytes = static_cast<std::uint32_t>(kFillFrames * channels_ * sizeof(float));
    const int got = ChannelGetData(source_, input_.data(), bytes | kDataFloat);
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
    engine_->write(input_.data(), got / (channels_ * static_cast<int>(sizeof(float))));
    const std::size_t before = fifo_.size();
    drainEngine();
    clock_.Pushed(static_cast<std::int64_t>((fifo_.size() - before) / static_cast<std::size_t>(channels_)),
                  static_cast<double>(sourceFrame() - engine_->heldInputFrames()));
    return true;
}

