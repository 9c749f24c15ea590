#include "audio/ReadAhead.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "audio/EngineState.h"
#include "audio/Mixer.h"

namespace audio {
namespace {

thread_local bool t_mixingThread = false;

constexpr int kBlockFrames = 2048;          // frames the decode stage reads at a time
constexpr int kBlocksAfterSeek = 2;        // read on the seeking thread, so playing on finds them
constexpr int kStarvedRetryMs = 5;          // a source with nothing ready is asked again after this
constexpr auto kOffThreadWait = std::chrono::milliseconds(200);

class ReadAheadSource : public StreamSource {
public:
    explicit ReadAheadSource(std::unique_ptr<StreamSource> inner) : inner_(std::move(inner))
    {
        sampleRate = inner_->sampleRate;
        channels = inner_->channels;
        layoutMask = inner_->layoutMask;
        fileChannels = inner_->fileChannels;
        seekable_ = inner_->Seekable();
        position_ = inner_->PositionFrames();
        length_ = inner_->LengthFrames();
        block_.resize(static_cast<std::size_t>(kBlockFrames * channels));
        EnsureCapacity();
        // The first block is there before anyone can play the stream.
        ReadBlock(generation_, std::nullopt);
        thread_ = std::thread([this] {
            // Above ordinary work, below the mixing thread: a busy machine
            // must not stop the stage while the mixer waits for its queue.
            RaiseThreadPriority(5);
            Loop();
        });
    }

    ~ReadAheadSource() override { Stop(); }

    void Shutdown() override
    {
        Stop();
        std::lock_guard<std::mutex> src(sourceMutex_);
        if (previous_)
            previous_->Shutdown();
        inner_->Shutdown();
    }

    int Read(float* out, int frames) override
    {
        std::unique_lock<std::mutex> lock(queueMutex_);
        if (!t_mixingThread) {
            // Decoding to memory: wait for the stage like a direct read would,
            // but give up on a source that has nothing ready.
            queueChanged_.wait_for(lock, kOffThreadWait, [&] { return queued_ > 0 || ended_ || starved_ || quit_; });
        }
        const auto c = static_cast<std::size_t>(channels);
        const auto wanted = static_cast<std::size_t>(std::max(frames, 0));
        std::size_t n = 0;
        // At most two runs: up to a join, then on into the next file.
        for (int run = 0; run < 2 && n < wanted && queued_ > 0; ++run) {
            std::size_t take = std::min(wanted - n, queued_);
            if (joinAt_)
                take = std::min<std::size_t>(take, static_cast<std::size_t>(*joinAt_ - consumed_));
            CopyOut(out + n * c, take);
            n += take;
            if (joinAt_ && consumed_ == *joinAt_) {
                // From here on the frames are the next file's.
                joinAt_.reset();
                position_ = 0;
                length_ = nextLength_;
                joined_ = joinNumber_;
            }
        }
        wakeStage_.notify_one();
        if (n == 0 && ended_ && queued_ == 0)
            return -1;
        return static_cast<int>(n);
    }

    // Queue lock held.
    void CopyOut(float* out, std::size_t count)
    {
        const auto c = static_cast<std::size_t>(channels);
        for (std::size_t done = 0; done < count;) {
            const std::size_t run = std::min(count - done, capacity_ - start_);
            std::memcpy(out + done * c, &queue_[start_ * c], run * c * sizeof(float));
            start_ = (start_ + run) % capacity_;
            done += run;
        }
        queued_ -= count;
        consumed_ += count;
        position_ += static_cast<std::int64_t>(count);
    }

    bool Seek(std::int64_t frame, bool flush) override
    {
        if (!seekable_) {
            SetError(kErrNotFile);
            return false;
        }
        std::unique_lock<std::mutex> src(sourceMutex_, std::try_to_lock);
        if (!src.owns_lock()) {
            // The stage is inside a slow read: it seeks when that read returns,
            // and what it read is dropped. The caller never waits for it.
            std::lock_guard<std::mutex> lock(queueMutex_);
            Restart(frame);
            pendingSeek_ = PendingSeek{frame, flush};
            wakeStage_.notify_one();
            return true;
        }
        RestorePreviousLocked();
        if (!inner_->Seek(frame, flush))
            return false;
        DropNextLocked();
        {
            std::lock_guard<std::mutex> lock(queueMutex_);
            Restart(inner_->PositionFrames());
            pendingSeek_.reset();
            length_ = inner_->LengthFrames();
        }
        // Refill at once so that playing on after the seek does not find the queue empty.
        const std::uint64_t generation = Generation();
        for (int i = 0; i < kBlocksAfterSeek; ++i)
            ReadBlockLocked(generation);
        wakeStage_.notify_one();
        return true;
    }

    std::int64_t LengthFrames() const override { return length_.load(); }

    std::int64_t PositionFrames() const override
    {
        std::lock_guard<std::mutex> lock(queueMutex_);
        return position_;
    }

    bool Seekable() const override { return seekable_; }

    std::string Tags(int type) const override
    {
        std::lock_guard<std::mutex> src(sourceMutex_);
        return inner_->Tags(type);
    }
    float BitrateKbps() const override
    {
        std::lock_guard<std::mutex> src(sourceMutex_);
        return inner_->BitrateKbps();
    }
    bool IsVariableBitrate() const override
    {
        std::lock_guard<std::mutex> src(sourceMutex_);
        return inner_->IsVariableBitrate();
    }
    bool GetAttribute(int attrib, float* value) const override
    {
        std::lock_guard<std::mutex> src(sourceMutex_);
        return inner_->GetAttribute(attrib, value);
    }
    bool SetAttribute(int attrib, float value) override
    {
        std::lock_guard<std::mutex> src(sourceMutex_);
        return inner_->SetAttribute(attrib, value);
    }
    bool DownloadComplete() const override
    {
        std::lock_guard<std::mutex> src(sourceMutex_);
        return inner_->DownloadComplete();
    }
    bool SetSoundFont(const std::string& path) override
    {
        // Loads on the caller's thread; the stage waits, the queue plays on.
        std::lock_guard<std::mutex> src(sourceMutex_);
        return inner_->SetSoundFont(path);
    }

    bool QueueNext(std::unique_ptr<StreamSource> next) override
    {
        if (next && (next->sampleRate != sampleRate || next->channels != channels)) {
            SetError(kErrFormat);
            return false;
        }
        std::lock_guard<std::mutex> lock(queueMutex_);
        if (next && joinAt_) {
            SetError(kErrAlready);   // the last join is not heard yet
            return false;
        }
        next_ = std::move(next);
        nextNumber_ = next_ ? ++accepted_ : 0;
        nextLengthKnown_ = next_ ? next_->LengthFrames() : -1;
        if (next_ && ended_) {
            // The stream already ran out: carry on with the next file.
            ended_ = false;
        }
        wakeStage_.notify_one();
        return true;
    }

    std::uint32_t TakeJoin() override
    {
        std::lock_guard<std::mutex> lock(queueMutex_);
        const std::uint32_t joined = joined_;
        joined_ = 0;
        if (joined) {
            // The previous file is not needed to go back to any more.
            retire_ = true;
            wakeStage_.notify_one();
        }
        return joined;
    }

private:
    struct PendingSeek {
        std::int64_t frame;
        bool flush;
    };

    std::size_t TargetFrames() const
    {
        const double seconds = std::max(0.1, g_audio.bufferMs.load() / 1000.0);
        return static_cast<std::size_t>(seconds * sampleRate);
    }

    // Queue lock held (or before the thread starts).
    void EnsureCapacity()
    {
        const std::size_t want = TargetFrames() + kBlockFrames;
        if (capacity_ >= want)
            return;
        std::vector<float> grown(want * static_cast<std::size_t>(channels));
        const auto c = static_cast<std::size_t>(channels);
        for (std::size_t i = 0; i < queued_; ++i)
            std::memcpy(&grown[i * c], &queue_[((start_ + i) % capacity_) * c], c * sizeof(float));
        queue_.swap(grown);
        capacity_ = want;
        start_ = 0;
    }

    // Queue lock held: forgets everything queued; the consumer is at `position`.
    void Restart(std::int64_t position)
    {
        ++generation_;
        start_ = 0;
        queued_ = 0;
        consumed_ = 0;
        written_ = 0;
        joinAt_.reset();
        joined_ = 0;
        ended_ = false;
        starved_ = false;
        position_ = position;
        queueChanged_.notify_all();
    }

    std::uint64_t Generation()
    {
        std::lock_guard<std::mutex> lock(queueMutex_);
        return generation_;
    }

    // Source lock held: a seek before the join was heard goes back to the
    // file that was playing, and the queued one is dropped.
    void RestorePreviousLocked()
    {
        if (!previous_)
            return;
        bool beforeJoin = false;
        {
            std::lock_guard<std::mutex> lock(queueMutex_);
            beforeJoin = joinAt_.has_value();
        }
        std::unique_ptr<StreamSource> dropped;
        if (beforeJoin) {
            dropped = std::move(inner_);
            inner_ = std::move(previous_);
        } else {
            dropped = std::move(previous_);
        }
        dropped->Shutdown();
    }

    void DropNextLocked()
    {
        std::unique_ptr<StreamSource> dropped;
        {
            std::lock_guard<std::mutex> lock(queueMutex_);
            dropped = std::move(next_);
        }
        if (dropped)
            dropped->Shutdown();
    }

    void ReadBlock(std::uint64_t generation, std::optional<PendingSeek> seek)
    {
        std::lock_guard<std::mutex> src(sourceMutex_);
        if (seek) {
            RestorePreviousLocked();
            const bool ok = inner_->Seek(seek->frame, seek->flush);
            DropNextLocked();
            std::lock_guard<std::mutex> lock(queueMutex_);
            if (generation != generation_)
                return;
            if (!ok) {
                ended_ = true;   // nowhere sensible to play on from
                queueChanged_.notify_all();
                return;
            }
            position_ = inner_->PositionFrames();
            length_ = inner_->LengthFrames();
        }
        ReadBlockLocked(generation);
    }

    // Source lock held: reads one block and queues it unless a seek came meanwhile.
    void ReadBlockLocked(std::uint64_t generation)
    {
        int got = 0;
        try {
            got = inner_->Read(block_.data(), kBlockFrames);
        } catch (...) {
            got = -1;   // a source that throws ends here, not in the caller
        }
        std::unique_ptr<StreamSource> retired;   // shut down once the queue lock is released
        std::lock_guard<std::mutex> lock(queueMutex_);
        if (generation != generation_)
            return;
        starved_ = got == 0;
        if (got < 0) {
            if (next_ && !joinAt_) {
                // Gapless: the next file's frames follow this one's last.
                retired = std::move(previous_);
                joinAt_ = written_;
                nextLength_ = nextLengthKnown_;
                previous_ = std::move(inner_);
                inner_ = std::move(next_);
                joinNumber_ = nextNumber_;
                starved_ = false;
            } else {
                ended_ = true;
            }
        } else if (got > 0) {
            Push(block_.data(), static_cast<std::size_t>(got));
        }
        queueChanged_.notify_all();
    }

    // Queue lock held.
    void Push(const float* frames, std::size_t count)
    {
        const auto c = static_cast<std::size_t>(channels);
        std::size_t at = (start_ + queued_) % capacity_;
        for (std::size_t done = 0; done < count;) {
            const std::size_t run = std::min(count - done, capacity_ - at);
            std::memcpy(&queue_[at * c], frames + done * c, run * c * sizeof(float));
            done += run;
            at = (at + run) % capacity_;
        }
        queued_ += count;
        written_ += count;
    }

    void Loop()
    {
        for (;;) {
            std::uint64_t generation = 0;
            std::optional<PendingSeek> seek;
            bool retire = false;
            {
                std::unique_lock<std::mutex> lock(queueMutex_);
                EnsureCapacity();
                wakeStage_.wait_for(lock, std::chrono::milliseconds(starved_ ? kStarvedRetryMs : 100), [&] {
                    return quit_ || pendingSeek_ || retire_ ||
                           (!ended_ && !starved_ && queued_ < TargetFrames());
                });
                if (quit_)
                    return;
                retire = std::exchange(retire_, false);
                seek = std::exchange(pendingSeek_, std::nullopt);
                if (!seek && (ended_ || queued_ + kBlockFrames > capacity_ || queued_ >= TargetFrames()))
                    continue;
                generation = generation_;
            }
            if (retire) {
                std::lock_guard<std::mutex> src(sourceMutex_);
                if (previous_) {
                    previous_->Shutdown();
                    previous_.reset();
                }
            }
            ReadBlock(generation, seek);
        }
    }

    void Stop()
    {
        {
            std::lock_guard<std::mutex> lock(queueMutex_);
            quit_ = true;
        }
        wakeStage_.notify_all();
        queueChanged_.notify_all();
        if (thread_.joinable())
            thread_.join();
    }

    // The source objects; held by the stage for each read.
    mutable std::mutex sourceMutex_;
    std::unique_ptr<StreamSource> inner_;
    std::unique_ptr<StreamSource> previous_;   // the file before a join, until it is heard
    std::vector<float> block_;
    bool seekable_ = true;

    // The queue; never held during slow work.
    mutable std::mutex queueMutex_;
    std::condition_variable wakeStage_;
    std::condition_variable queueChanged_;
    std::vector<float> queue_;
    std::size_t capacity_ = 0;
    std::size_t start_ = 0;
    std::size_t queued_ = 0;
    std::uint64_t consumed_ = 0;           // frames read since the last restart
    std::uint64_t written_ = 0;            // frames queued since the last restart
    std::uint64_t generation_ = 0;         // bumped by every seek
    std::optional<PendingSeek> pendingSeek_;
    std::optional<std::uint64_t> joinAt_;  // consumed count where the next file begins
    std::unique_ptr<StreamSource> next_;
    std::int64_t nextLengthKnown_ = -1;
    std::int64_t nextLength_ = -1;
    std::int64_t position_ = 0;
    std::atomic<std::int64_t> length_{-1};
    std::uint32_t joined_ = 0;       // the number of the file passed into, until taken
    std::uint32_t accepted_ = 0;     // files QueueNext has accepted
    std::uint32_t nextNumber_ = 0;   // the number of next_
    std::uint32_t joinNumber_ = 0;   // the number of the file after joinAt_
    bool retire_ = false;
    bool ended_ = false;
    bool starved_ = false;
    bool quit_ = false;
    std::thread thread_;
};

}  // namespace

std::unique_ptr<StreamSource> WithReadAhead(std::unique_ptr<StreamSource> inner)
{
    if (!inner)
        return nullptr;
    return std::make_unique<ReadAheadSource>(std::move(inner));
}

void MarkMixingThread() { t_mixingThread = true; }
bool OnMixingThread() { return t_mixingThread; }

}  // namespace audio
