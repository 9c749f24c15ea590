#pragma once
// The end of an old stretch of sound fading out under the new one that
// replaces it, so that a restart (a tempo change) does not click.

namespace audio {

// Mixes `old` (interleaved, `oldFrames` frames) into `out` from old frame
// `at` on, its share falling evenly over the whole of `old` while `out`'s
// rises; advances `at` by the frames mixed.
inline void FadeOutUnder(float* out, int frames, int channels, const float* old, int oldFrames, int& at)
{
    for (int i = 0; i < frames && at < oldFrames; ++i, ++at) {
        const float g = static_cast<float>(at + 1) / static_cast<float>(oldFrames + 1);
        for (int c = 0; c < channels; ++c) {
            float& sample = out[i * channels + c];
            sample = g * sample + (1.0f - g) * old[at * channels + c];
        }
    }
}

}  // namespace audio
