/*
 * Fills the main window's status bar and title from the playback session, the video engine, the
 * playlist and the settings. Each function gathers a plain inputs record, hands it to
 * ComposeStatus or ComposeWindowTitle to turn into text, and writes the result to the frame.
 * Neither function keeps state of its own, so either can be called as often as the window needs.
 */
#include "app/StatusView.h"

#include "app/MainFrame.h"
#include "app/StatusBarPanel.h"
#include "app/StatusText.h"
#include "playback/PlaybackSession.h"
#include "playback/SpokenInfo.h"
#include "recording/Recorder.h"
#include "playlist/Playlist.h"
#include "storage/Settings.h"
#include "video/VideoEngine.h"

void RefreshStatusBar(MainFrame& frame)
{
    StatusBarPanel* bar = frame.StatusBar();
    if (!bar)
        return;
    StatusInputs in;
    in.volume = g_settings.playback.volume;
    // While the session is opening or changing track the function returns before writing anything,
    // so the three parts keep the texts of the last refresh and the volume read above goes unused.
    if (g_session.opening || g_session.changingTrack)
        return;
    in.recording = IsRecording();
    // Video takes precedence over the audio output; when there is neither video nor an output,
    // position, length and state keep the defaults of StatusInputs.
    if (VideoIsCurrent()) {
        in.video = true;
        in.position = VideoPosition();
        in.length = VideoDuration();
        in.state = IsPlayingVideo() ? ChannelState::Playing
                 : IsPausedVideo()  ? ChannelState::Paused
                                    : ChannelState::Stopped;
    } else if (g_session.output) {
        in.position = CurrentPositionSeconds();
        in.length = CurrentLengthSeconds();
        switch (audio::ChannelIsActive(g_session.output)) {
        case audio::kStatePlaying: in.state = ChannelState::Playing; break;
        case audio::kStatePaused: in.state = ChannelState::Paused; break;
        case audio::kStateStalled: in.state = ChannelState::Stalled; break;
        default: in.state = ChannelState::Stopped; break;
        }
        in.bitrateKbps = CurrentBitrate();
        const audio::Handle source = g_session.source ? g_session.source : g_session.tagChannel;
        float vbr = 0;
        // The VBR flag is read from the source channel, or from the tag channel when there is no
        // source, and is set only when the attribute read succeeds and reports a value above zero.
        in.vbr = source && audio::ChannelGetAttribute(source, audio::kAttribVbr, &vbr) && vbr > 0;
    }
    const StatusTexts texts = ComposeStatus(in);
    bar->SetPartText(0, wxString::FromUTF8(texts.time));
    bar->SetPartText(1, wxString::FromUTF8(texts.volume));
    bar->SetPartText(2, wxString::FromUTF8(texts.state));
}

void RefreshWindowTitle(MainFrame& frame)
{
    TitleInputs in;
    in.showTitleInWindow = g_settings.playback.showTitleInWindow;
    const int cur = g_playlist.current;
    // A current index of -1, or one past the end of the list, leaves hasCurrentItem false, so
    // neither the entry nor the title text is read.
    in.hasCurrentItem = cur >= 0 && cur < static_cast<int>(g_playlist.entries.size());
    if (in.hasCurrentItem) {
        in.currentItem = g_playlist.entries[cur];
        in.titleText = CurrentTitleText();
    }
    if (VideoIsCurrent()) {
        in.video = true;
        in.videoTitle = MediaTitle();
    }
    const wxString title = wxString::FromUTF8(ComposeWindowTitle(in));
    // The title is set only when it differs, so a refresh that changes nothing makes no SetTitle
    // call.
    if (frame.GetTitle() != title)
        frame.SetTitle(title);
}
