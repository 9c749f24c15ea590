/*
 * Routes messages posted to the main window onto the subsystems they concern. Each case reads
 * wParam as a handle, channel or job number and reads its payload through dynamic_cast to the type
 * it expects. A missing or mistyped payload makes the case skip its call, apart from any refresh
 * it always performs. The frame is passed in so that handlers can refresh its title or status, or
 * own the dialogs they open.
 */
#include "app/MessageHandlers.h"

#include "app/MainFrame.h"
#include "net/HttpClient.h"
#include "playback/Chapters.h"
#include "playback/FollowingItem.h"
#include "playback/PlaybackSession.h"
#include "playback/StreamTitle.h"
#include "playback/TagBlocks.h"
#include "podcasts/DownloadManager.h"
#include "speech/AnnouncementQueue.h"
#include "storage/Database.h"
#include "storage/Settings.h"
#include "update/UpdateDialogs.h"
#include "update/UpdateWorkers.h"
#include "youtube/YouTubeDialog.h"
#include "youtube/YouTubePlayback.h"

namespace {

// A radio station changed its title: remember it and say it.
void CaptureStreamTitle(MainFrame& frame)
{
    // The source handle is preferred over the output. Tags come from the tag channel when one is
    // set. When neither handle is set the title stays empty, so nothing is recorded or announced,
    // but the window title is still refreshed.
    const audio::Handle channel = g_session.source ? g_session.source : g_session.output;
    const std::string title = channel ? StreamTitle(ReadTagBlocks(g_session.tagChannel ? g_session.tagChannel : channel))
                                      : std::string();
    if (!title.empty()) {
        AddSongHistory(title);
        if (g_settings.speech.trackChange)
            Announce(title, true);
    }
    frame.RefreshTitle();
}

}  // namespace

void HandleAppMessage(MainFrame& frame, PostedMessage& message)
{
    switch (message.message) {
    case msg::WM_ANNOUNCE:
        DrainAnnouncements();
        break;
    case msg::WM_STREAM_TITLE:
        CaptureStreamTitle(frame);
        break;
    case msg::WM_OUTPUT_ENDED:
        // wParam carries the handle of the output that ended, cast back to audio::Handle.
        OutputEnded(static_cast<audio::Handle>(message.wParam));
        break;
    // Downloads for other channels are ignored, and a chapter list that is already filled is not
    // read a second time.
    case msg::WM_DOWNLOAD_FINISHED:
        // Chapters may sit at the end of a file that has only now arrived.
        if (g_session.tagChannel && g_session.tagChannel == message.wParam && g_chapters.chapters.empty())
            ReadChapters(g_session.tagChannel);
        break;
    case msg::WM_ITEM_JOINED:
        // The dynamic_cast makes a payload of another type, or none, skip the call rather than be
        // misread; the update cases below follow the same rule.
        if (auto* joined = dynamic_cast<ItemJoinedPayload*>(message.payload.get()))
            FollowingItemJoined(static_cast<audio::Handle>(message.wParam), joined->number);
        break;
    case msg::WM_UPDATE_RESULT:
        if (auto* result = dynamic_cast<ReleaseInfoPayload*>(message.payload.get()))
            ShowUpdateResult(&frame, result->info);
        break;
    case msg::WM_RUN_UPDATE:
        if (auto* run = dynamic_cast<RunUpdatePayload*>(message.payload.get()))
            InstallUpdate(&frame, run->file);
        break;
    case msg::WM_UPDATE_INSTALLED:
        if (auto* installed = dynamic_cast<InstallResultPayload*>(message.payload.get()))
            FinishUpdateInstall(&frame, installed->result);
        break;
    case msg::WM_YOUTUBE_HYBRID:
        if (const auto* id = dynamic_cast<const TextPayload*>(message.payload.get()))
            ActivateEffects(id->text);
        // The status is refreshed even when the payload was not text and no effects were
        // activated.
        frame.RefreshStatus();
        break;
    case msg::WM_YOUTUBE_MORE:
        // The payload is moved out, so the message no longer owns it after this call.
        ReceiveMoreResults(std::move(message.payload));
        break;
    case msg::WM_DOWNLOAD_DONE: {
        const auto* done = dynamic_cast<const DownloadDonePayload*>(message.payload.get());
        // wParam is the job number, and a missing or mistyped payload counts as a failed download.
        // An empty summary means there is nothing to announce.
        const std::string summary = JobFinished(static_cast<int>(message.wParam), done && done->success);
        if (!summary.empty())
            Announce(summary, true);
        break;
    }
    default:
        break;  // messages of subsystems that are not built are dropped
    }
}
