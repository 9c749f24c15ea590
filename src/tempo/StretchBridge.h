#pragma once
#include <memory>

namespace soundtouch { class SoundTouch; }

// A quick time-stretcher (SoundTouch with short sequences) that answers at
// once: it plays at a new speed while the high-quality engine, which needs
// tens of milliseconds to start, gets ready. Interleaved float frames.
// Sized and warmed up at configure, so that the mixing thread can run it
// without allocating. Library exceptions never leave it.
class StretchBridge {
public:
    StretchBridge();
    ~StretchBridge();
    StretchBridge(const StretchBridge&) = delete;
    StretchBridge& operator=(const StretchBridge&) = delete;

    bool configure(int channels, int sampleRate);
    bool isConfigured() const { return touch_ != nullptr; }

    // Forgets all audio; the output will run at `ratio` input frames per
    // output frame, transposed by `semitones`.
    void start(double ratio, double semitones);
    // Where the input fed after start() should begin, in frames after the
    // moment the output is to continue from: the first sequence plays at
    // normal speed, so it starts half a sequence's jump ahead to sit on the
    // new speed's line.
    double leadFrames(double ratio, int sampleRate) const;
    void put(const float* frames, int count);
    // The input has ended: what is held comes out.
    void finish();
    // Up to maxFrames frames; how many.
    int take(float* out, int maxFrames);

private:
    std::unique_ptr<soundtouch::SoundTouch> touch_;
};
