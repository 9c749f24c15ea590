/*
 * Gives the hybrid YouTube stream its video-engine callbacks: availability, a start without
 * picture, position, stop and a full play with picture. Both starts first point the player's link
 * resolver at the extractor.
 */
#include "video/HybridVideo.h"

#include "playback/PlaybackSession.h"
#include "video/MpvLibrary.h"
#include "video/VideoEngine.h"
#include "youtube/Extractor.h"
#include "youtube/HybridStream.h"

namespace {

// The player resolves video-site links with the same extractor YouTube uses.
void UseOurExtractor()
{
    SetVideoExtractorPath(ExtractorPath());
}

bool StartWithoutPicture(const std::string& watchUrl)
{
    UseOurExtractor();
    return OpenVideoUrlWithoutPicture(watchUrl);
}

bool PlayWithPicture(const std::string& watchUrl)
{
    UseOurExtractor();
    return OpenVideoUrl(watchUrl);
}

}  // namespace

void InstallHybridVideo()
{
    HybridStreamOps ops;
    ops.available = &VideoAvailable;
    ops.start = &StartWithoutPicture;
    ops.positionSeconds = &VideoPosition;
    ops.stop = &LeaveVideoItem;
    ops.playVideo = &PlayWithPicture;
    SetHybridStreamOps(ops);
}
