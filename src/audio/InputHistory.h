#pragma once
// The last stretch of interleaved input a tempo stage has taken from its
// source, kept so that the stage can start again from a moment it already
// passed (a tempo change replays from the frame about to be heard) without
// asking the decoder to seek. Frames are counted from the last Clear; the
// storage is sized once, so appending never allocates.
#include <algorithm>
#include <cstdint>
#include <vector>

namespace audio {

class InputHistory {
public:
    void Configure(int channels, int capacityFrames)
    {
        channels = std::max(channels, 1);
        capacityFrames = std::max(capacityFrames, 1);
        if (channels != channels_ || capacityFrames != capacity_ || data_.empty()) {
            channels_ = channels;
            capacity_ = capacityFrames;
            data_.assign(static_cast<std::size_t>(capacity_) * channels_, 0.0f);
        }
        Clear();
    }
    void Clear() { end_ = 0; }

    std::int64_t End() const { return end_; }
    int Capacity() const { return capacity_; }
    // The oldest frame still held.
    std::int64_t Begin() const { return std::max<std::int64_t>(0, end_ - capacity_); }

    void Append(const float* frames, int count)
    {
        if (count <= 0)
            return;
        if (count > capacity_) {   // only the newest part can be kept
            frames += static_cast<std::size_t>(count - capacity_) * channels_;
            end_ += count - capacity_;
            count = capacity_;
        }
        int done = 0;
        while (done < count) {
            const auto at = static_cast<int>((end_ + done) % capacity_);
            const int n = std::min(count - done, capacity_ - at);
            std::copy_n(frames + static_cast<std::size_t>(done) * channels_, static_cast<std::size_t>(n) * channels_,
                        data_.begin() + static_cast<std::ptrdiff_t>(at) * channels_);
            done += n;
        }
        end_ += count;
    }

    // Copies up to `count` frames from frame `from` (held frames only);
    // returns how many.
    int Copy(std::int64_t from, float* out, int count) const
    {
        if (from < Begin() || from >= end_ || count <= 0)
            return 0;
        count = static_cast<int>(std::min<std::int64_t>(count, end_ - from));
        int done = 0;
        while (done < count) {
            const auto at = static_cast<int>((from + done) % capacity_);
            const int n = std::min(count - done, capacity_ - at);
            std::copy_n(data_.begin() + static_cast<std::ptrdiff_t>(at) * channels_, static_cast<std::size_t>(n) * channels_,
                        out + static_cast<std::size_t>(done) * channels_);
            done += n;
        }
        return count;
    }

private:
    std::vector<float> data_;
    int channels_ = 1;
    int capacity_ = 1;
    std::int64_t end_ = 0;
};

}  // namespace audio
