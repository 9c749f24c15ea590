#pragma once
// Maps the frames a processor's output stream has handed out back to item
// time, so that the position is what is heard, not what was decoded. Each
// fill notes how much output exists and which item frame it reaches; the
// heard output frame is placed between those marks.
#include <cstdint>
#include <deque>

class OutputClock {
public:
    // After create or a seek: output from now on starts at `itemFrame`.
    void Restart(double itemFrame)
    {
        marks_.clear();
        marks_.push_back({0, itemFrame});
        base_ = produced_;
        pushed_ = 0;
    }
    // `frames` of output were added, reaching `itemFrame`.
    void Pushed(std::int64_t frames, double itemFrame)
    {
        pushed_ += frames;
        marks_.push_back({pushed_, itemFrame});
        while (marks_.size() > kMaxMarks)
            marks_.pop_front();
    }
    // The stream handed out `frames`.
    void Produced(std::int64_t frames) { produced_ += frames; }
    // Item frame of the next frame the stream hands out.
    double NextItemFrame() const { return ItemFrameAt(produced_); }

    // Item frame of output frame `heard` (counted as the stream counts its
    // position): before the restart point it is the restart point.
    double ItemFrameAt(std::int64_t heard) const
    {
        const std::int64_t h = heard - base_;
        if (marks_.empty())
            return 0.0;
        if (h <= marks_.front().output)
            return marks_.front().item;
        for (std::size_t i = 1; i < marks_.size(); ++i) {
            const Mark& a = marks_[i - 1];
            const Mark& b = marks_[i];
            if (h <= b.output) {
                const double t = b.output > a.output
                                     ? static_cast<double>(h - a.output) / static_cast<double>(b.output - a.output)
                                     : 1.0;
                return a.item + t * (b.item - a.item);
            }
        }
        return marks_.back().item;
    }

private:
    static constexpr std::size_t kMaxMarks = 512;
    struct Mark {
        std::int64_t output;
        double item;
    };
    std::deque<Mark> marks_;
    std::int64_t produced_ = 0;   // frames the stream handed out, ever
    std::int64_t base_ = 0;       // produced_ at the last restart
    std::int64_t pushed_ = 0;     // output frames added since the last restart
};
