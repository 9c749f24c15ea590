#include "tempo/StretchBridge.h"

#include <SoundTouch.h>

#include <vector>

namespace {
// Short sequences: the bridge plays for a moment only, and a join to the
// engine after it lands at most half a sequence off.
constexpr int kSequenceMs = 40;
constexpr int kSeekWindowMs = 15;
constexpr int kOverlapMs = 8;
// The warm-up grows SoundTouch's buffers to what a bridge ever holds.
constexpr double kWarmUpSeconds = 0.5;
}  // namespace

StretchBridge::StretchBridge() = default;
StretchBridge::~StretchBridge() = default;

bool StretchBridge::configure(int channels, int sampleRate) {
    try {
        auto touch = std::make_unique<soundtouch::SoundTouch>();
        touch->setSampleRate(static_cast<unsigned>(sampleRate));
        touch->setChannels(static_cast<unsigned>(channels));
        touch->setSetting(SETTING_SEQUENCE_MS, kSequenceMs);
        touch->setSetting(SETTING_SEEKWINDOW_MS, kSeekWindowMs);
        touch->setSetting(SETTING_OVERLAP_MS, kOverlapMs);
        touch->setTempo(0.5);   // the most output per input it is likely to hold
        const auto frames = static_cast<std::size_t>(sampleRate * kWarmUpSeconds);
        std::vector<float> silence(frames * static_cast<std::size_t>(channels), 0.0f);
        touch->putSamples(silence.data(), static_cast<unsigned>(frames));
        while (touch->receiveSamples(silence.data(), static_cast<unsigned>(frames)) > 0) {
        }
        touch->clear();
        touch_ = std::move(touch);
        return true;
    } catch (...) {
        touch_.reset();   // a rate or channel count SoundTouch refuses
        return false;
    }
}

void StretchBridge::start(double ratio, double semitones) {
    if (!touch_) return;
    try {
        touch_->clear();
        touch_->setTempo(ratio);
        touch_->setPitchSemiTones(semitones);
    } catch (...) {
    }
}

double StretchBridge::leadFrames(double ratio, int sampleRate) const {
    // SoundTouch's first sequence after a start is an overlap shorter.
    const double firstSequence = (kSequenceMs - 2 * kOverlapMs) / 1000.0 * sampleRate;
    return 0.5 * (ratio - 1.0) * firstSequence;
}

void StretchBridge::put(const float* frames, int count) {
    if (!touch_ || count <= 0) return;
    try {
        touch_->putSamples(frames, static_cast<unsigned>(count));
    } catch (...) {
    }
}

void StretchBridge::finish() {
    if (!touch_) return;
    try {
        touch_->flush();
    } catch (...) {
    }
}

int StretchBridge::take(float* out, int maxFrames) {
    if (!touch_ || maxFrames <= 0) return 0;
    try {
        return static_cast<int>(touch_->receiveSamples(out, static_cast<unsigned>(maxFrames)));
    } catch (...) {
        return 0;
    }
}
