#pragma once
// The queue item that follows the current one by itself, handed to the engine
// ahead of time so that it continues the current decode stream with no gap:
// the chain (tempo, effects, output) plays on, and only the program's state
// moves to the new item when the engine reports the join. UI thread only.
#include "app/AppMessages.h"
#include "audio/AudioEngine.h"

#include <cstdint>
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

// WM_ITEM_JOINED's payload: the engine's number of the file joined.
struct ItemJoinedPayload : MessagePayload {
    explicit ItemJoinedPayload(std::uint32_t n) : number(n) {}
    std::uint32_t number;
};

// The engine passed from the current item into the queued file `number` on
// `decode`: the queue position, texts and stored state follow, then the item
// after it is queued. The number tells which file joined even when the queue
// changed while the report was on its way. A report about a stream that is no
// longer current is ignored.
void FollowingItemJoined(audio::Handle decode, std::uint32_t number);

// The queued path on the current decode stream; empty when nothing is.
std::string QueuedFollowingPath();
