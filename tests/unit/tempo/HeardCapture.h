#pragma once
// What the "No sound" device plays, captured through its monitor, for tests
// that check what is heard while a processor plays in real time.
#include <atomic>
#include <cstddef>
#include <vector>

namespace tempo_test {

struct HeardCapture {
    std::vector<float> frames;   // stereo, sized up front
    std::atomic<std::size_t> count{0};
};
extern HeardCapture g_heard;

// Empties the capture, makes room for `seconds` at the device rate and
// starts the monitor; StopCapture ends it.
void StartCapture(double seconds);
void StopCapture();

// The left channel of the captured frames [from, to).
std::vector<float> HeardLeft(std::size_t from, std::size_t to);

void SleepMs(int ms);

// A position readout taken while playing, with the device frames heard by then.
struct Reading {
    std::size_t heard;
    double position;
};
// Readouts every few milliseconds for `ms`, each kept only when no device
// block came between it and its frame count.
std::vector<Reading> ReadPositions(int ms);
// The readout at device frame `heard`, between the nearest readings; -1 when
// the readings do not reach round it.
double PositionAt(const std::vector<Reading>& readings, std::size_t heard);

}  // namespace tempo_test
