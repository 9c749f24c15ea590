/*
 * Forwards the hybrid-stream calls to the function pointers the video engine installs. A missing
 * pointer gives false, zero or nothing.
 */
#include "youtube/HybridStream.h"

namespace {
HybridStreamOps g_ops;
}

void SetHybridStreamOps(const HybridStreamOps& ops) { g_ops = ops; }

bool HybridStreamAvailable()
{
    // Requires available, start, positionSeconds and stop before asking the engine; playVideo is
    // not needed here.
    return g_ops.available && g_ops.start && g_ops.positionSeconds && g_ops.stop && g_ops.available();
}

bool StartHybridStream(const std::string& watchUrl)
{
    return HybridStreamAvailable() && g_ops.start(watchUrl);
}

double HybridStreamPosition()
{
    return g_ops.positionSeconds ? g_ops.positionSeconds() : 0.0;
}

void StopHybridStream()
{
    if (g_ops.stop)
        g_ops.stop();
}

bool PlayVideoLink(const std::string& watchUrl)
{
    return g_ops.playVideo && g_ops.playVideo(watchUrl);
}
