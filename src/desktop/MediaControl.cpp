/*
 * Connects the MPRIS bus to the window. StartMediaControl hands StartMprisBus three hooks: state
 * reads the player's current MprisState, while method calls and OpenUri addresses are not run at
 * once. Instead they are posted as commands that later reach the command functions below.
 * RefreshMediaControl is called after each status or title refresh; it publishes the state and
 * tells the bus whether the position jumped.
 */
#include "desktop/MediaControl.h"

#include "app/AppMessages.h"
#include "app/Commands.h"
#include "app/Lifecycle.h"
#include "app/MainFrame.h"
#include "desktop/MprisBus.h"
#include "desktop/MprisLive.h"
#include "effects/AdjustmentCycle.h"
#include "effects/EffectParams.h"
#include "i18n/Translations.h"
#include "playback/OutputVolume.h"
#include "playback/PlaybackSession.h"
#include "playback/Seeking.h"
#include "playlist/Playlist.h"
#include "playlist/QueueSources.h"
#include "speech/AnnouncementQueue.h"
#include "storage/Settings.h"

#include <chrono>
#include <deque>

namespace {

bool g_started = false;
// The previous refresh's sample; each refresh compares against it to decide whether Seeked is
// sent.
PositionSample g_lastSample;
// Addresses handed over by OpenUri, oldest first; each OpenUri command takes one.
std::deque<std::string> g_pendingUris;

double SteadySeconds()
{
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

MprisState StateHook()
{
    // false: property reads do not make the tags be read again; only RefreshMediaControl asks for
    // that.
    return ReadMprisState(false);
}

void RunHook(const MprisCommand& command)
{
    PostCommand(command.id, command.lParam);
}

void OpenHook(const std::string& entry)
{
    // The address is queued before the command is posted, so the command finds it waiting at the
    // front.
    g_pendingUris.push_back(entry);
    PostCommand(cmd::OpenUri, 0);
}

}  // namespace

void StartMediaControl()
{
    MprisBusHooks hooks;
    hooks.state = StateHook;
    hooks.run = RunHook;
    hooks.open = OpenHook;
    g_started = StartMprisBus(hooks);
}

void StopMediaControl()
{
    if (g_started)
        StopMprisBus();
    g_started = false;
    // Addresses not yet opened are dropped; an OpenUri command still pending then finds the deque
    // empty and does nothing.
    g_pendingUris.clear();
}

void RefreshMediaControl(bool titleChanged)
{
    // Nothing is published while a file is opening or the track is changing, so the bus does not
    // see a half-changed state.
    if (!g_started || g_session.opening || g_session.changingTrack)
        return;
    const MprisState state = ReadMprisState(titleChanged);
    PositionSample now;
    now.trackId = state.metadata.trackId;
    // positionUs is in microseconds: 2,500,000 becomes 2.5 seconds.
    now.positionSeconds = state.positionUs / 1e6;
    now.atSeconds = SteadySeconds();
    now.playing = state.playState == MprisPlayState::Playing;
    now.speed = PlaybackSpeed();
    // PositionJumped compares this sample with the previous one, and its answer becomes the Seeked
    // flag.
    const bool seeked = PositionJumped(g_lastSample, now);
    g_lastSample = now;
    PublishMprisState(state, seeked);
}

// A seek from the desktop says where it landed: the user may not be at the
// keyboard that asked for it.
void MediaSeekCommand(MainFrame& frame, int id, long lParam)
{
    if (id == cmd::SeekOffset) {
        // lParam carries milliseconds: 5000 is an offset of 5 seconds from the current position.
        // When the plan asks for the next track, the Next command runs instead and no time is
        // spoken.
        const SeekPlan plan = PlanSeekOffset(CurrentPositionSeconds(), CurrentLengthSeconds(), lParam / 1000.0);
        if (plan.next) {
            frame.RunCommand(cmd::Next, 0);
            return;
        }
        SeekTo(plan.target);
    } else {
        // Any other id carries an absolute position in milliseconds.
        SeekTo(lParam / 1000.0);
    }
    SpeakElapsed();
}

void OpenUriCommand(MainFrame& frame, int, long)
{
    if (g_pendingUris.empty())
        return;
    const std::string entry = g_pendingUris.front();
    g_pendingUris.pop_front();
    std::vector<std::string> queue;
    int start = 0;
    // A stream address is queued alone at index 0. Anything else goes through
    // QueueFromOpenedFiles, which fills the queue, receives the loadFolder setting and returns the
    // index to start at.
    if (IsStreamUrl(entry))
        queue.push_back(entry);
    else
        start = QueueFromOpenedFiles({entry}, g_settings.playback.loadFolder, queue);
    // An address that yields nothing to play leaves the current playlist as it was.
    if (queue.empty())
        return;
    // current is cleared before the entries are replaced, so it never holds an index into the old
    // list.
    g_playlist.current = -1;
    g_playlist.entries = std::move(queue);
    StartQueueAt(frame, start, true);
}

void SetRepeatModeCommand(MainFrame&, int, long lParam)
{
    // Only 0, 1 and 2 are modes, one for each of the three texts below; any other value is
    // ignored.
    if (lParam < 0 || lParam > 2)
        return;
    g_settings.playback.repeatMode = static_cast<int>(lParam);
    static const char* const kTexts[] = {"Repeat off", "Repeat track", "Repeat all"};
    Announce(TranslateUtf8(kTexts[lParam]), true);
    SaveSettings();
}

void SetVolumeLevelCommand(MainFrame& frame, int, long lParam)
{
    // lParam is in thousandths: 500 sets the volume to 0.5.
    SetVolume(static_cast<float>(lParam / 1000.0));
    frame.RefreshStatus();
}

void SetTempoRateCommand(MainFrame& frame, int, long lParam)
{
    // The rate also arrives in thousandths (1500 is 1.5), and TempoOfRate turns it into the tempo
    // parameter's value. The new value is spoken only when effect announcements are on and there
    // is text to say.
    SetEffectParam(kParamTempo, static_cast<float>(TempoOfRate(lParam / 1000.0)));
    if (g_settings.speech.effect) {
        const std::string text = ParamAnnouncementText(kParamTempo, GetEffectParam(kParamTempo));
        if (!text.empty())
            Announce(text, true);
    }
    frame.RefreshStatus();
}
