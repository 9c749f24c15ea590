/*
 * Plays a YouTube video as video, from the audio cache, or by hybrid streaming with the cached
 * audio swapped in later. PlayYouTube tries these in that order. For hybrid it starts the stream,
 * records the id in g_streamingId, sets g_pendingActivation and downloads the audio on a worker,
 * which posts WM_YOUTUBE_HYBRID once the file is there. ActivateEffects, run for that message,
 * replaces the stream with the cached file at the same position, but only for the id still
 * pending; each PlayYouTube call clears the pending flag first.
 */
#include "youtube/YouTubePlayback.h"

#include "app/AppMessages.h"
#include "i18n/Translations.h"
#include "playback/Chapters.h"
#include "playback/PlaybackSession.h"
#include "speech/AnnouncementQueue.h"
#include "storage/Settings.h"
#include "youtube/Extractor.h"
#include "youtube/HybridStream.h"
#include "youtube/YouTubeCache.h"
#include "youtube/YouTubeDownloads.h"

#include <atomic>
#include <filesystem>
#include <memory>

namespace {

// Cleared by each PlayYouTube call and by ActivateEffects before it swaps files.
std::atomic<bool> g_pendingActivation{false};
std::string g_streamingId;  // UI thread

void Say(const char* text)
{
    Announce(Translate(text), true);
}

// The background half of hybrid playback: the audio into the cache, then
// word to the main window.
void DownloadForActivation(std::string id)
{
    std::string path;
    if (DownloadToCache(id, path))
        PostAppMessage(msg::WM_YOUTUBE_HYBRID, 0, std::make_unique<TextPayload>(id));
}

bool PlayFromCache(const std::string& id)
{
    const std::string folder = YouTubeCacheDir();
    // A refreshed download waiting beside the cached file takes its place before this play.
    PromoteRefreshedFile(folder, id);
    std::string path;
    if (!DownloadToCache(id, path))
        return false;
    if (!OpenFile(path)) {
        // A damaged cache file would be found again by every later try;
        // it goes, so the audio is fetched afresh.
        std::error_code ec;
        std::filesystem::remove(path, ec);
        std::filesystem::remove(MarkerPath(folder, id), ec);
        return false;
    }
    Say("Playing from cache");
    // g_chapters as it stands after OpenFile decides: no chapters may start a refresh, while
    // chapters mark the file so none is fetched.
    if (g_chapters.chapters.empty())
        StartRefreshIfNeeded(id);
    else
        CreateMarker(folder, id);
    return true;
}

}  // namespace

bool HybridActivationPending()
{
    return g_pendingActivation.load();
}

bool PlayYouTube(const std::string& idOrLink)
{
    CleanLegacyCache();
    g_pendingActivation = false;

    if (g_settings.youTube.videoMode) {
        // The whole sanitized argument, not a parsed id, goes into the watch URL.
        const bool ok = PlayVideoLink(WatchUrl(SanitizeArgument(idOrLink)));
        Say(ok ? "Playing video" : "Failed to load video");
        return ok;
    }

    const std::string id = VideoIdOf(idOrLink);
    if (id.empty()) {
        Say("Failed to play this video");
        return false;
    }
    // A cached file that fails to open has been deleted by PlayFromCache, and playback falls
    // through to streaming or a fresh download.
    if (!FindCachedFile(id).empty() && PlayFromCache(id))
        return true;

    if (StartHybridStream(WatchUrl(id))) {
        Say("Streaming, effects will activate shortly");
        g_streamingId = id;
        g_pendingActivation = true;
        StartYouTubeWorker(DownloadForActivation, id);
        return true;
    }

    // Without a hybrid stream, the download runs on this thread before anything plays.
    Say("Downloading audio");
    std::string path;
    if (DownloadToCache(id, path) && OpenFile(path)) {
        Say("Playing");
        return true;
    }
    Say("Failed to play this video");
    return false;
}

void ActivateEffects(const std::string& id)
{
    // A message for an earlier video, or one arriving after another play began, is ignored.
    if (!g_pendingActivation || id != g_streamingId)
        return;
    g_pendingActivation = false;
    std::string path;
    // Normally this only finds the file the worker already wrote.
    if (!DownloadToCache(id, path))
        return;
    // The position is read before the stream stops. Example: at 42.5 seconds the file opens and
    // seeks to 42.5, while 1 second or less starts from the beginning.
    const double position = HybridStreamPosition();
    StopHybridStream();
    if (!OpenFile(path))
        return;
    if (position > 1.0)
        SeekSeconds(position);
    if (g_settings.speech.ytHybrid)
        Say("Effects activated");
}
