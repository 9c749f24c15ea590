#pragma once
// The queue item that follows the current one by itself, handed to the engine
// ahead of time so that it continues the current decode stream with no gap:
// the chain (tempo, effects, output) plays on, and only the program's state
// moves to the new item when the engine reports the join. UI thread only.
#include "audio/AudioEngine.h"

#include <string>

// Works out which item auto-advance would open next and keeps the engine's
// queued file in step with it: queues it, swaps it, or drops it. Cheap when
// nothing changed; call it after anything that may change the answer.
void RefreshFollowingItem();

// The chain is being torn down: what was queued goes with its decode stream.
void ForgetFollowingItem();

// The engine dropped what was queued (a seek on the decode stream does):
// queue it again at once.
void FollowingItemDropped();

// The engine passed from the current item to the queued one on `decode`:
// the queue position, texts and stored state follow, then the item after it
// is queued. A report about a stream that is no longer current is ignored.
void FollowingItemJoined(audio::Handle decode);

// The queued path on the current decode stream; empty when nothing is.
std::string QueuedFollowingPath();
