#pragma once
// The mixing thread: keeps each playing channel's buffer of decoded frames
// filled, and just ahead of the device runs each block through the DSP and
// effect chain in priority order, folds and converts it to the device and
// mixes it at the channel's volume into the device ring.
#include <cstdint>

#include "audio/EngineState.h"

namespace audio {

void MixerStart();
void MixerStop();
void MixerAdd(const ChannelPtr& channel);   // starts mixing it (idempotent)
void MixerRemove(Handle channel);
void MixerWake();
// A channel starts or resumes: when nothing else is playing, the silence
// queued for the device is dropped so that it is heard at once.
void MixerChannelStarting(const Channel& channel);
// After a flushing seek: what is mixed but not yet heard is taken back from
// the device at the mixing thread's next turn.
void MixerDiscardQueued();
// Best effort real-time scheduling for the threads that feed the device.
// `priority` is the real-time level; the mixing thread uses the default.
void RaiseThreadPriority(int priority = 10);

// With the channel's lock held: empties its playback buffer.
void ClearPlaybackBuffer(Channel& ch);
// With the channel's lock held: source time of what is being heard now.
std::int64_t HeardPositionFrames(Channel& ch);
// With the channel's lock held: runs the DSP and effect chain over a block.
void RunChain(Channel& ch, float* samples, int frames);

}  // namespace audio
