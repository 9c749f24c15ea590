#pragma once
// MIDI known by its name or its first bytes, and MIDI streams made from a
// whole file held in memory (a local file or a download).
#include <cstddef>
#include <cstdint>
#include <string>

#include "audio/AudioEngine.h"

namespace audio {

// Larger "MIDI" files are refused rather than read into memory.
constexpr std::size_t kMidiMaxBytes = 64 * 1024 * 1024;
// Bytes HasMidiMagic needs to tell an RMID file from other RIFF files.
constexpr std::size_t kMidiMagicBytes = 12;

// ".mid", ".midi", ".kar" or ".rmi" in any case.
bool HasMidiExtension(const std::string& path);
// A Standard MIDI File ("MThd") or an RMID file ("RIFF" size "RMID").
bool HasMidiMagic(const char* data, std::size_t size);
// True when the file at `path` starts like a MIDI file.
bool FileHasMidiMagic(const std::string& path);
// A MIDI stream over `data` with the default SoundFont. `downloaded` marks a
// file that came over the network: it reports its download as complete.
// Sets the error code; 0 on failure.
Handle MidiStreamCreateBytes(std::string data, std::uint32_t flags, bool downloaded);

}  // namespace audio
