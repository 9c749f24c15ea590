#pragma once
// The decode stage: a source whose reads may be slow (disk, a program's
// callback, a synthesizer) gets a thread of its own that keeps the buffer
// length decoded ahead. Reads only copy from that queue, so the mixing thread
// never waits on the source; everything that changes the sound (tempo,
// effects, volume) runs later, on what is taken from the queue.
#include <memory>

#include "audio/StreamSource.h"

namespace audio {

std::unique_ptr<StreamSource> WithReadAhead(std::unique_ptr<StreamSource> inner);

// The mixing thread marks itself: reads made there never wait for the queue;
// reads made elsewhere (decoding to memory) wait for the decode stage.
void MarkMixingThread();
bool OnMixingThread();

}  // namespace audio
