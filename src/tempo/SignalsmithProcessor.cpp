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
// about five times the speed, and the priming of the new engine.
constexpr double kHistorySeconds = 2.0;
// Rounds of catching up outside the lock before the last one inside it.
constexpr int kCatchUpRounds = 2;
}  // namespace

SignalsmithProcessor::SignalsmithProcessor(std::uint32_t extraOutputFlags)
    : FifoTempoProcessor(extraOutputFlags) {}

SignalsmithProcessor::~SignalsmithProcessor() { release(); }

double SignalsmithProcessor::tonalityLimit() const {
    const int limitHz = g_settings.signalsmith.tonalityLimit;
    if (limitHz < 1 || sampleRate_ <= 0.0f) return 0.0;
    return limitHz / static_cast<double>(sampleRate_);
}

void SignalsmithProcessor::EngineBuffers::size(int channels, int inFrames, int outFrames) {
    if (static_cast<int>(in.size()) == channels && !in.empty() && static_cast<int>(in[0].size()) >= inFrames &&
        static_cast<int>(out[0].size()) >= outFrames)
        return;
    in.assign(channels, std::vector<float>(static_cast<size_t>(inFrames)));
    out.assign(channels, std::vector<float>(static_cast<size_t>(outFrames)));
    inPtrs.resize(channels);
    outPtrs.resize(channels);
    for (int c = 0; c < channels; ++c) {
        inPtrs[c] = in[c].data();
        outPtrs[c] = out[c].data();
    }
}

void SignalsmithProcessor::EngineBuffers::deinterleave(const float* frames, int count, int channels) {
    for (int i = 0; i < count; ++i)
        for (int c = 0; c < channels; ++c) in[c][i] = frames[static_cast<size_t>(i) * channels + c];
}

void SignalsmithProcessor::sizeBuffers(int frames) {
    // A fill may stretch one block up to ten times.
    input_.resize(static_cast<size_t>(frames) * channels_);
    live_.size(channels_, frames, std::max(frames, kFillFrames * 10 + 1));
}

void SignalsmithProcessor::noteJoin(std::int64_t joinAt) {
    if (joinAt >= 0) itemStarts_.push_back({static_cast<double>(joinAt), 0.0});
    while (itemStarts_.size() > 1 && itemStarts_[1].input <= static_cast<double>(history_.Begin()))
        itemStarts_.pop_front();
}

int SignalsmithProcessor::readSource(int frames) {
    frames = std::min(frames, static_cast<int>(input_.size()) / channels_);
    std::int64_t joinAt = -1;
    const int n = readInput(input_.data(), frames, &joinAt);
    if (n <= 0) return n;
    noteJoin(joinAt);
    live_.deinterleave(input_.data(), n, channels_);
    return n;
}

void SignalsmithProcessor::runEngine(int inputFrames, int outputFrames, bool keepOutput) {
    engine_->process(live_.inPtrs.data(), inputFrames, live_.outPtrs.data(), outputFrames);
    if (!keepOutput) return;
    for (int i = 0; i < outputFrames; ++i)
        for (int c = 0; c < channels_; ++c) fifo_.push_back(live_.out[c][i]);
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

    setup_.rate = static_cast<int>(sampleRate_);
    setup_.cheaper = g_settings.signalsmith.preset == 1;
    setup_.block = setup_.cheaper ? setup_.rate * 10 / 100 : setup_.rate * 12 / 100;
    setup_.interval = setup_.cheaper ? setup_.rate * 4 / 100 : setup_.rate * 3 / 100;
    engine_ = std::make_unique<StretchEngine>();
    spare_.reset();
    if (!engine_->configure(channels_, setup_.block, setup_.interval, setup_.cheaper, setup_.rate)) return 0;
    engine_->setTransposeSemitones(pitch_, tonalityLimit());
    liveRatio_ = currentRatio();
    engine_->reset(1.0 / liveRatio_);
    bridging_ = false;
    if (!bridge_.isConfigured()) bridge_.configure(channels_, setup_.rate);

    sizeBuffers(std::max(engine_->inputLatency() + engine_->outputLatency(), kFillFrames));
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
    const int latency = engine_->inputLatency() + engine_->outputLatency();
    if (latency <= 0) return;
    // At the ratio the item plays at, so the engine runs at it from the start.
    // (Off the mixing thread: create and seek.)
    const int wanted = static_cast<int>(latency * liveRatio_ + 0.5);
    const int needed = std::max(wanted, latency);
    if (needed * channels_ > static_cast<int>(input_.size())) sizeBuffers(needed);
    const int got = readSource(wanted);
    runEngine(std::max(got, 0), latency, false);
}

double SignalsmithProcessor::fifoFront() const {
    const double fifoFrames = static_cast<double>(fifo_.size() / static_cast<std::size_t>(channels_));
    if (bridging_) return static_cast<double>(bridgeStart_) + (static_cast<double>(bridgeOutput_) - fifoFrames) * bridgeRatio_;
    return handedOut() - fifoFrames * fifoInputPerFrame_;
}

bool SignalsmithProcessor::startBridge(std::int64_t from, double ratio) {
    if (!bridge_.isConfigured()) return false;
    const auto lead = static_cast<std::int64_t>(std::llround(bridge_.leadFrames(ratio, setup_.rate)));
    if (from + lead < history_.Begin() || from + lead > history_.End()) return false;
    bridge_.start(ratio, pitch_);
    bridging_ = true;
    bridgeStart_ = from;
    bridgeOutput_ = 0;
    bridgeRatio_ = ratio;
    inputRead_ = from + lead;
    switchOutput(itemFrameOf(static_cast<double>(from)));
    return true;
}

bool SignalsmithProcessor::fillFromBridge() {
    std::int64_t joinAt = -1;
    const int n = readInput(input_.data(), kFillFrames, &joinAt);
    if (n == 0) return false;  // nothing decoded yet: the item goes on
    if (n > 0) {
        noteJoin(joinAt);
        bridge_.put(input_.data(), n);
    } else {
        bridge_.finish();
        sourceEnded_ = true;
    }
    const int capacity = static_cast<int>(input_.size()) / channels_;
    std::int64_t pushed = 0;
    for (int got; (got = bridge_.take(input_.data(), capacity)) > 0; pushed += got)
        fifo_.insert(fifo_.end(), input_.begin(), input_.begin() + static_cast<std::ptrdiff_t>(got) * channels_);
    bridgeOutput_ += pushed;
    if (pushed > 0) {
        const double reached = static_cast<double>(bridgeStart_) + static_cast<double>(bridgeOutput_) * bridgeRatio_;
        clock_.Pushed(pushed, itemFrameOf(std::min(reached, static_cast<double>(inputRead_))));
    }
    return pushed > 0 || n > 0;
}

int SignalsmithProcessor::gatherInput(std::int64_t from, int frames) {
    replay_.resize(static_cast<size_t>(frames) * channels_);
    int got = 0;
    while (got < frames) {
        const int n = history_.Copy(from + got, replay_.data() + static_cast<size_t>(got) * channels_, frames - got);
        got += n;
        if (got == frames || from + got < history_.End()) break;
        // Read no further than the history can hold without losing what the
        // engine in use has still to take, or where this replay starts.
        const std::int64_t keepFrom = std::min<std::int64_t>(inputRead_, from);
        const int room = static_cast<int>(history_.Capacity() - (history_.End() - keepFrom));
        const int wanted = std::min(frames - got, room);
        if (wanted <= 0) break;
        scratch_.resize(static_cast<size_t>(wanted) * channels_);
        std::int64_t joinAt = -1;
        if (extendHistory(scratch_.data(), wanted, &joinAt) <= 0) break;
        noteJoin(joinAt);
    }
    return got;
}

void SignalsmithProcessor::runSpare(int inputFrames, int outputFrames) {
    spareBuffers_.size(channels_, std::max(inputFrames, 1), std::max(outputFrames, 1));
    spareBuffers_.deinterleave(replay_.data(), inputFrames, channels_);
    spare_->process(spareBuffers_.inPtrs.data(), inputFrames, spareBuffers_.outPtrs.data(), outputFrames);
}

void SignalsmithProcessor::retimeOutsideLock(std::unique_lock<std::mutex>& lock) {
    const double ratio = currentRatio();
    const auto from = canRetime() && engine_ ? static_cast<std::int64_t>(std::llround(fifoFront())) : -1;
    if (from < 0 || from < history_.Begin() || from > history_.End()) {
        liveRatio_ = ratio;   // the engine in use follows at its own pace
        return;
    }
    const std::uint64_t seeks = seekCount_;
    const double semitones = pitch_;
    const double limit = tonalityLimit();
    // The new speed is heard from the next frame on, through the bridge,
    // until the engine is ready.
    startBridge(from, ratio);
    lock.unlock();
    // Rubber Band's start and priming take tens of milliseconds: the mixing
    // thread must not wait for them.
    bool ready = true;
    int latency = 0;
    try {
        if (!spare_) {
            spare_ = std::make_unique<StretchEngine>();
            ready = spare_->configure(channels_, setup_.block, setup_.interval, setup_.cheaper, setup_.rate);
        }
        if (ready) {
            spare_->setTransposeSemitones(semitones, limit);
            spare_->reset(1.0 / ratio);
            latency = spare_->inputLatency() + spare_->outputLatency();
        }
    } catch (...) {
        ready = false;
    }
    lock.lock();
    const int wanted = static_cast<int>(latency * ratio + 0.5);
    if (!ready || seeks != seekCount_ || !canRetime() || from < history_.Begin() || gatherInput(from, wanted) < wanted) {
        liveRatio_ = currentRatio();   // the bridge or the engine in use goes on
        return;
    }
    lock.unlock();
    try {
        runSpare(wanted, latency);
    } catch (...) {
        ready = false;
    }
    lock.lock();
    if (!ready || seeks != seekCount_ || !canRetime()) {
        liveRatio_ = currentRatio();
        return;
    }
    // The output went on meanwhile: drop the spare's output up to where it is now.
    std::int64_t spareRead = from + wanted;
    for (int round = 0;; ++round) {
        const double behind = fifoFront() - (static_cast<double>(from) + spare_->handedOutInputFrames());
        const int outputFrames = static_cast<int>(behind / ratio);
        if (outputFrames <= 0) break;
        const int inputFrames = gatherInput(spareRead, static_cast<int>(outputFrames * ratio + 0.5));
        spareRead += inputFrames;
        if (round == kCatchUpRounds) {
            runSpare(inputFrames, outputFrames);
            break;
        }
        lock.unlock();
        runSpare(inputFrames, outputFrames);
        lock.lock();
        if (seeks != seekCount_ || !canRetime()) {
            liveRatio_ = currentRatio();
            return;
        }
    }
    std::swap(engine_, spare_);
    bridging_ = false;
    liveRatio_ = ratio;
    engineStart_ = from;
    inputRead_ = spareRead;
    tailFramesLeft_ = -1;
    switchOutput(itemFrameOf(handedOut()));
}

void SignalsmithProcessor::release() {
    freeOutput();
    std::lock_guard<std::mutex> guard(lock_);
    source_ = 0;
    fifo_.clear();
    input_ = {};
    live_ = {};
    spareBuffers_ = {};
    replay_ = {};
    scratch_ = {};
    spare_.reset();
}

// A change is heard at once: a fresh engine takes over from the frame about
// to go out rather than the old one playing what it holds at the old settings.
void SignalsmithProcessor::setTempo(float percent) {
    std::unique_lock<std::mutex> lock(lock_);
    if (percent == tempo_) return;
    tempo_ = percent;
    retimeOutsideLock(lock);
}

void SignalsmithProcessor::setRate(float factor) {
    std::unique_lock<std::mutex> lock(lock_);
    if (factor == rate_) return;
    rate_ = factor;
    retimeOutsideLock(lock);
}

void SignalsmithProcessor::setPitch(float semitones) {
    std::unique_lock<std::mutex> lock(lock_);
    if (semitones == pitch_) return;
    pitch_ = semitones;
    if (engine_) engine_->setTransposeSemitones(pitch_, tonalityLimit());
    retimeOutsideLock(lock);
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
    bridging_ = false;
    liveRatio_ = currentRatio();
    engine_->reset(1.0 / liveRatio_);
    // The tonality limit comes back with the next pitch change or item.
    engine_->setTransposeSemitones(pitch_, 0.0);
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
    if (sourceEnded_ || live_.in.empty()) return false;
    if (bridging_) return fillFromBridge();
    const double ratio = liveRatio_;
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
        for (auto& channel : live_.in) std::fill(channel.begin(), channel.begin() + n, 0.0f);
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
