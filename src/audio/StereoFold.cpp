/*
 * Builds the row-major 2-by-channels fold matrix. Mono and stereo are fixed. Wider layouts come
 * from swr_build_matrix2 through a 64-by-64 scratch buffer, from which the first `channels`
 * entries of the left and right rows are copied. If the layout is not in native order or the build
 * fails, channels alternate between the sides.
 */
#include "audio/StereoFold.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
}

#include <climits>
#include <cmath>

namespace audio {
namespace {

// libswresample's own matrix size. swr_build_matrix2 scales all of
// kSwrChannels x kSwrChannels entries at the stride it is given, whatever the
// layouts, so the buffer it writes must be that large.
constexpr int kSwrChannels = 64;

}  // namespace

std::vector<double> StereoFoldMatrix(int channels, std::uint64_t mask)
{
    if (channels < 1)
        return {};
    std::vector<double> m(static_cast<std::size_t>(2 * channels), 0.0);
    // Row-major with one channel: m[0] is the left row and m[1] the right.
    if (channels == 1) {
        m[0] = m[1] = 1.0;
        return m;
    }
    if (channels == 2) {
        // m[3] is the right row's second entry, so channel 1 feeds only the right side.
        m[0] = 1.0;
        m[3] = 1.0;
        return m;
    }
    AVChannelLayout in{};
    // The mask is used only when its bit count equals the channel count.
    if (mask != 0 && av_popcount64(mask) == channels)
        av_channel_layout_from_mask(&in, mask);
    else
        av_channel_layout_default(&in, channels);
    AVChannelLayout out{};
    av_channel_layout_from_mask(&out, AV_CH_LAYOUT_STEREO);
    std::vector<double> full(static_cast<std::size_t>(kSwrChannels) * kSwrChannels, 0.0);
    const int r = in.order == AV_CHANNEL_ORDER_NATIVE && channels <= kSwrChannels
                      ? swr_build_matrix2(&in, &out, M_SQRT1_2, M_SQRT1_2, 1.0, INT_MAX, 1.0, full.data(),
                                          kSwrChannels, AV_MATRIX_ENCODING_NONE, nullptr)
                      : -1;
    av_channel_layout_uninit(&in);
    av_channel_layout_uninit(&out);
    for (int side = 0; side < 2; ++side) {
        for (int c = 0; c < channels; ++c) {
            double& to = m[static_cast<std::size_t>(side * channels + c)];
            if (r < 0)
                to = c % 2 == side ? 1.0 : 0.0;
            else
                to = full[static_cast<std::size_t>(side * kSwrChannels + c)];
        }
    }
    return m;
}

}  // namespace audio
