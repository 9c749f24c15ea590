#pragma once
// The connection to the speech service the desktop screen reader speaks
// through. Opened on need, kept, and opened afresh once when it has dropped.
#include <chrono>
#include <string>

struct SpeechDispatcherLink {
    void* connection = nullptr;  // SPDConnection*, kept out of this header
    // Attempts that cannot be checked beforehand (starting the service,
    // a network address) back off after each failure.
    std::chrono::steady_clock::time_point nextBlindTry{};
    std::chrono::seconds blindBackoff{0};
};

// Opens the connection unless it is open; true when the service answers.
// The address comes from SPEECHD_ADDRESS when set, else the user's default.
// While the service's socket does not exist, the library is only asked to
// start the service (with growing pauses after failures), and not at all
// when it is not installed: every failed attempt costs memory inside it.
bool OpenSpeechLink(SpeechDispatcherLink& link);
// Cancels what is being said (by every client) first when interrupt is set.
bool SpeakOnLink(SpeechDispatcherLink& link, const std::string& text, bool interrupt);
bool CancelOnLink(SpeechDispatcherLink& link);
void CloseSpeechLink(SpeechDispatcherLink& link);
