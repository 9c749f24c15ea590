#pragma once
// The player on the session bus as an MPRIS media player: the D-Bus side
// only. What a call does and what a property says come from MprisModel
// through the hooks; every callback runs on the thread that started the bus
// (the UI thread, whose main loop is GLib's default context).
#include "desktop/MprisModel.h"

#include <string>

struct MprisBusHooks {
    MprisState (*state)() = nullptr;                      // what the player is doing now
    void (*run)(const MprisCommand& command) = nullptr;   // queue a command
    void (*open)(const std::string& entry) = nullptr;     // queue an address to play
};

// Asks for org.mpris.MediaPlayer2.corvane (or, while another copy holds it,
// an ".instance<pid>" name). Returns at once; the name comes later. False
// when there is no session bus to ask.
bool StartMprisBus(const MprisBusHooks& hooks);
void StopMprisBus();

// Tells listeners what changed since the last state given here
// (PropertiesChanged), and Seeked with the new position when `seeked`.
void PublishMprisState(const MprisState& state, bool seeked);

// The bus name held now; empty while none is.
std::string MprisBusName();
