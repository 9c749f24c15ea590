#pragma once
// 3D audio (DSP effect 7): the stereo signal on virtual loudspeakers around
// the listener, rendered for headphones with the nearest head-related impulse
// responses of a SOFA set (libmysofa), resampled to the stream's rate and
// applied by partitioned FFT convolution in 128-frame blocks.
#include <cstdint>
#include <string>

#include "audio/AudioEngine.h"

constexpr int kSpatialFrame = 128;

// The SOFA set: CORVANE_SOFA_FILE when set, else libmysofa's default set.
std::string SofaFilePath();

// UI thread. Builds the engine for `sampleRate` (nothing to do when it is
// ready at that rate). False with SpatialErrorText() set on failure.
bool SpatialInit(int sampleRate);
// The last failure's text; empty after a success.
std::string SpatialErrorText();
bool SpatialReady();
// UI thread: 0 binaural pair, 1 5.1 surround. A change restarts the wet path
// with 128 frames of silence.
void SpatialSetMode(int mode);
void SpatialSetRearCenter(bool on);

// Mixing thread. Interleaved stereo in place; `blend` 0..1 of wet. The wet
// path lags the dry one by 128 frames. Skips the block (dry) while the engine
// is being built or switched.
void SpatialProcess(float* frames, int count, float blend);

// Unit vector from the listener to a speaker at `azimuth` degrees (x right,
// y up, -z ahead), given the listener position; (0, 0, -1) when they meet.
void SpeakerDirection(float azimuth, float x, float y, float z, float out[3]);

// The DSP routine; `user` carries the channel count. Stereo only; the blend
// is parameter 30, and at 0 the block is left untouched.
void SpatialDsp(audio::Handle dsp, audio::Handle channel, void* buffer, std::uint32_t length, void* user);
