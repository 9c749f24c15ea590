#pragma once
// The stereo fold-down every surround stream is heard through: libswresample's
// standard matrix with centre and surrounds at -3 dB, the LFE kept and no
// normalisation, the levels of the usual downmix.
#include <cstdint>
#include <vector>

namespace audio {

// Row-major [2][channels]: the left row, then the right. `mask` is the
// channels' speaker mask (0, or one that does not match the count: the usual
// layout for the count). Mono is heard full on both sides; channels of no
// known layout alternate between the sides.
std::vector<double> StereoFoldMatrix(int channels, std::uint64_t mask);

}  // namespace audio
