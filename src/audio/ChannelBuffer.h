#pragma once
// For the processors that feed a custom stream: dropping what a playing
// channel holds ahead of the device, after they jump elsewhere in the item.
#include "audio/AudioEngine.h"

namespace audio {

// Empties the channel's buffer of frames not yet mixed. False with the error
// code set when the handle is not a channel.
bool ChannelDropBuffered(Handle channel);

}  // namespace audio
