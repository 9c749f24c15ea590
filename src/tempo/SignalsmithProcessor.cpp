#include "tempo/SignalsmithProcessor.h"

#include "audio/ChannelBuffer.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "storage/Settings.h"

using namespace audio;

namespace {
// The end is pushed out with at most this much silence.
constexpr int kMaxTailSeconds = 2;
// Input kept for a speed change to replay: what the engine holds at up to
// about five times the speed.
constexpr double kHistorySeconds = 1.0;
}  // namespace

SignalsmithProcessor::SignalsmithProcessor(std::uint32_t extraOutputFlags)
    : FifoTempoProcessor(extraOutputFlags) {}

SignalsmithProcessor::~SignalsmithProcessor() { release(); }

double SignalsmithProcessor::tonalityLimit() const {
    const int limitHz = g_settings.signalsmith.tonalityLimit;
    if (limitHz < 1 || sampleRate_ <= 0.0f) return 0.0;
    return limitHz / static_cast<double>(sampleRate_);
}

void SignalsmithProcessor::sizeBuffers(int frames) {
    // A fill may stretch one block up to ten times.
    const size_t outFrames = static_cast<size_t>(std::max(frames, kFillFrames * 10 + 1));
    input_.resize(static_cast<size_t>(frames) * channels_);
    channelIn_.assign(channels_, std::vector<float>(static_cast<size_t>(frames)));
    channelOut_.assign(channels_, std::vector<float>(outFrames));
    inPtrs_.resize(channels_);
    outPtrs_.resize(channels_);
    for (int c = 0; c < channels_; ++c) {
        inPtrs_[c] = channelIn_[c].data();
        outPtrs_[c] = channelOut_[c].data();
    }
}

int SignalsmithProcessor::readSource(int frames) {
    frames = std::min(frames, static_cast<int>(input_.size()) / channels_);
    std::int64_t joinAt = -1;
    const int n = readInput(input_.data(), frames, &joinAt);
    if (n <= 0) return n;
    if (joinAt >= 0) itemStarts_.push_back({static_cast<double>(joinAt), 0.0});
    while (itemStarts_.size() > 1 && itemStarts_[1].input <= static_cast<double>(history_.Begin()))
        itemStarts_.pop_front();
    for (int i = 0; i < n; ++i)
        for (int c = 0; c < channels_; ++c)
            channelIn_[c][i] = input_[static_cast<size_t>(i) * channels_ + c];
    return n;
}

void SignalsmithProcessor::runEngine(int inputFrames, int outputFrames, bool keepOutput) {
    engine_.process(inPtrs_.data(), inputFrames, outPtrs_.data(), outputFrames);
    if (!keepOutput) return;
    for (int i = 0; i < outputFrames; ++i)
        for (int c = 0; c < channels_; ++c) fifo_.push_back(channelOut_[c][i]);
}

Handle SignalsmithProcessor::create(Handle source, float sampleRate) {
    std::lock_guard<std::mutex> guard(lock_);
    source_ = source;
    sampleRate_ = sampleRate;
    sourceEnded_ = false;
    tailFramesLeft_ = -1;
    fifo_.clear();
    ChannelInfo info;
    if (!ChannelGetInfo(source, &info)) return 0;
    channels_ = info.channels;

    const int rate = static_cast<int>(sampleRate_);
    const bool cheaper = g_settings.signalsmith.preset == 1;
    const int block = cheaper ? rate * 10 / 100 : rate * 12 / 100;
    const int interval = cheaper ? rate * 4 / 100 : rate * 3 / 100;
    if (!engine_.configure(channels_, block, interval, cheaper, rate)) return 0;
    engine_.setTransposeSemitones(pitch_, tonalityLimit());
    engine_.reset(1.0 / currentRatio());

    sizeBuffers(std::max(engine_.inputLatency() + engine_.outputLatency(), kFillFrames));
    const std::int64_t startBytes = ChannelGetPosition(source_);
    try {
        prime();
    } catch (...) {
        if (startBytes >= 0) ChannelSetPosition(source_, startBytes, kPosByte);
        return 0;
    }

    if (createOutput() == 0 && startBytes >= 0) {
        // Another processor may take the source next: give it back unread.
        ChannelSetPosition(source_, startBytes, kPosByte);
    }
    return output_;
}

// The engine's delay is filled with the item's first frames and the silence
// it gives back is dropped, so that output starts with the item.
void SignalsmithProcessor::prime() {
    const std::int64_t start = sourceFrame();
    restartHistory(kHistorySeconds);
    engineStart_ = 0;
    itemStarts_.assign(1, {0.0, static_cast<double>(start)});
    primeEngine();
    clock_.Restart(static_cast<double>(start));
}

void SignalsmithProcessor::primeEngine() {
    const int latency = engine_.inputLatency() + engine_.outputLatency();
    if (latency <= 0) return;
    // At the ratio the item plays at, so the engine runs at it from the start.
    // (Off the mixing thread: create, seek and speed changes.)
    const int wanted = static_cast<int>(latency * currentRatio() + 0.5);
    const int needed = std::max(wanted, latency);
    if (needed * channels_ > static_cast<int>(input_.size())) sizeBuffers(needed);
    const int got = readSource(wanted);
    runEngine(std::max(got, 0), latency, false);
}

bool SignalsmithProcessor::replayFrom(double) {
    // The FIFO's first frame, in the history: what the engine handed out,
    // less what still waits in the FIFO.
    const double fifoFrames = static_cast<double>(fifo_.size() / static_cast<std::size_t>(channels_));
    const auto from = static_cast<std::int64_t>(std::llround(handedOut() - fifoFrames * fifoInputPerFrame_));
    if (from < history_.Begin() || from > history_.End()) return false;
    engine_.reset(1.0 / currentRatio());
    tailFramesLeft_ = -1;
    engineStart_ = from;
    inputRead_ = from;
    try {
        primeEngine();
    } catch (...) {
        sourceEnded_ = true;
    }
    return true;
}

void SignalsmithProcessor::release() {
    freeOutput();
    std::lock_guard<std::mutex> guard(lock_);
    source_ = 0;
    fifo_.clear();
    input_ = {};
    channelIn_ = {};
    channelOut_ = {};
    inPtrs_.clear();
    outPtrs_.clear();
}

// A change is heard at once: the engine replays from the frame about to go
// out rather than letting what it holds play at the old settings.
void SignalsmithProcessor::setTempo(float percent) {
    std::lock_guard<std::mutex> guard(lock_);
    if (percent == tempo_) return;
    tempo_ = percent;
    retime();
}

void SignalsmithProcessor::setRate(float factor) {
    std::lock_guard<std::mutex> guard(lock_);
    if (factor == rate_) return;
    rate_ = factor;
    retime();
}

void SignalsmithProcessor::setPitch(float semitones) {
    std::lock_guard<std::mutex> guard(lock_);
    const bool changed = semitones != pitch_;
    pitch_ = semitones;
    engine_.setTransposeSemitones(pitch_, tonalityLimit());
    if (changed) retime();
}

bool SignalsmithProcessor::isActive() {
    std::lock_guard<std::mutex> guard(lock_);
    return output_ != 0;
}

double SignalsmithProcessor::stretchRatio() {
    std::lock_guard<std::mutex> guard(lock_);
    return currentRatio();
}

double SignalsmithProcessor::currentRatio() const {
    const double ratio = (tempo_ + 100.0) / 100.0 * rate_;
    return std::clamp(ratio, StretchEngine::kMinRatio, StretchEngine::kMaxRatio);
}

void SignalsmithProcessor::restartAt(double seconds) {
    ChannelSetPosition(source_, ChannelSeconds2Bytes(source_, seconds), kPosByte);
    engine_.reset(1.0 / currentRatio());
    // The tonality limit comes back with the next pitch change or item.
    engine_.setTransposeSemitones(pitch_, 0.0);
    tailFramesLeft_ = -1;
    try {
        prime();
    } catch (...) {
        sourceEnded_ = true;
    }
}

double SignalsmithProcessor::itemFrameOf(double input) const {
    auto start = itemStarts_.rbegin();
    while (std::next(start) != itemStarts_.rend() && input < start->input) ++start;
    return start->item + (input - start->input);
}

bool SignalsmithProcessor::fill() {
    if (sourceEnded_ || channelIn_.empty()) return false;
    const double ratio = currentRatio();
    int n = readSource(kFillFrames);
    if (n == 0) return false;  // nothing decoded yet: the item goes on
    const bool tail = n < 0;
    const auto inputEnd = static_cast<double>(inputRead_);
    fifoInputPerFrame_ = ratio;
    if (tail) {
        // The engine still holds the item's last moments: push them out
        // with silence until its output has reached the item's end (with a
        // bound, should the engine never get there).
        if (tailFramesLeft_ < 0) tailFramesLeft_ = static_cast<int>(sampleRate_) * kMaxTailSeconds;
        if (tailFramesLeft_ == 0 || handedOut() >= inputEnd) {
            sourceEnded_ = true;
            return false;
        }
        n = std::min(kFillFrames, tailFramesLeft_);
        tailFramesLeft_ -= n;
        for (auto& channel : channelIn_) std::fill(channel.begin(), channel.begin() + n, 0.0f);
    }
    const int outputFrames = std::max(1, static_cast<int>(n / ratio + 0.5));
    runEngine(n, outputFrames, true);
    if (tail) {
        // What came out past the item's end is the silence that pushed it.
        const double past = handedOut() - inputEnd;
        const auto extra = static_cast<std::size_t>(std::clamp(past * outputFrames / n, 0.0, static_cast<double>(outputFrames)));
        fifo_.resize(fifo_.size() - extra * static_cast<std::size_t>(channels_));
    }
    // The engine counts what its output stands for; the silence that pushes
    // out the end does not reach past the item.
    clock_.Pushed(outputFrames, itemFrameOf(std::min(handedOut(), inputEnd)));
    return true;
}

