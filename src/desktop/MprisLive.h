#pragma once
// The media controls' view of the playback session. UI thread only.
#include "desktop/MprisModel.h"

// What plays now. The item's tags are read again only when the item changed
// or `rereadTags` asks for it (a new stream title); while an item is being
// opened the last state is returned unchanged.
MprisState ReadMprisState(bool rereadTags);

// How many item seconds pass in a second of playing: tempo times rate.
double PlaybackSpeed();
