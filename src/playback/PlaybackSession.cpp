/*
 * Owns the playing item's chain and the session state shared through g_session. OpenFile and
 * OpenUrl each set the opening flag, leave any video item and tear down the old chain. They then
 * create a decode stream, wrap it in a tempo output, add effects and an end sync, start output and
 * refresh the UI. Video files and video URLs are handed to the video engine instead. Engine syncs
 * only post messages for the UI thread, and g_ui holds UI callbacks, each checked for null before
 * use. Resume positions are loaded on open and saved from the tempo processor's position and
 * length.
 */
#include "playback/PlaybackSession.h"
#include "recording/Recorder.h"

#include "app/AppMessages.h"
#include "app/Commands.h"
#include "effects/EffectChain.h"
#include "i18n/Translations.h"
#include "platform/Paths.h"
#include "playback/Chapters.h"
#include "playback/FollowingItem.h"
#include "playback/OutputVolume.h"
#include "playlist/MediaExtensions.h"
#include "playlist/Playlist.h"
#include "storage/Database.h"
#include "storage/Settings.h"
#include "speech/AnnouncementQueue.h"
#include "tempo/TempoProcessor.h"
#include "video/MpvLibrary.h"
#include "video/VideoEngine.h"
#include "video/VideoUrls.h"

#include <algorithm>
#include <cctype>
#include <optional>

PlaybackSession g_session;

namespace {

PlaybackUi g_ui;

// Only the text is lowered, so the prefix must be given in lower case.
bool StartsWithNoCase(const std::string& text, const char* prefix)
{
    const size_t n = std::char_traits<char>::length(prefix);
    if (text.size() < n)
        return false;
    for (size_t i = 0; i < n; ++i) {
        if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i])
            return false;
    }
    return true;
}

// MIDI/SincInterp picks the synthesizer's interpolation; other streams ignore the flag.
std::uint32_t MidiFlags()
{
    return g_settings.midi.sincInterp ? audio::kMidiSincInterp : 0;
}

// The chosen SoundFont on a MIDI stream; other streams refuse it, which is fine.
void UseSessionFont(audio::Handle stream)
{
    if (g_session.midiFont)
        audio::MidiStreamSetFont(stream, g_session.midiFont);
}

// Engine notifications arrive on its notification thread: only post.
void OnOutputEnd(audio::Handle, audio::Handle channel, std::uint32_t, void*)
{
    PostAppMessage(msg::WM_OUTPUT_ENDED, channel);
}

void OnStreamMeta(audio::Handle, audio::Handle, std::uint32_t, void*)
{
    PostAppMessage(msg::WM_STREAM_TITLE);
}

void OnDownloadFinished(audio::Handle, audio::Handle channel, std::uint32_t, void*)
{
    PostAppMessage(msg::WM_DOWNLOAD_FINISHED, channel);
}

// Forgets the queued following item first, so its state never outlives this decode stream. Each
// sync is removed before the stream it is on is freed, and the recorder and effect chain are told
// before the output goes. A zero source means the tempo stream owns it and frees it. Callers clear
// tagChannel themselves.
void TearDownChain()
{
    ForgetFollowingItem();
    if (g_session.output) {
        if (g_session.endSync)
            audio::ChannelRemoveSync(g_session.output, g_session.endSync);
        RecorderOutputClosing(g_session.output);
        RemoveAllEffects(g_session.output);
        audio::ChannelStop(g_session.output);
        audio::StreamFree(g_session.output);
    }
    if (g_session.source) {
        if (g_session.metaSync)
            audio::ChannelRemoveSync(g_session.source, g_session.metaSync);
        if (g_session.downloadSync)
            audio::ChannelRemoveSync(g_session.source, g_session.downloadSync);
        audio::StreamFree(g_session.source);
    }
    g_session.output = g_session.source = 0;
    g_session.endSync = g_session.metaSync = g_session.downloadSync = 0;
}

void ShowVideoEngineMissing(const std::string& path)
{
    std::string text = TranslateUtf8("Cannot play video file:") + std::string("\n") + FileNamePart(path) + "\n\n" +
                       TranslateUtf8("The video playback engine could not be loaded. Please reinstall Corvane.");
    const std::string detail = VideoLoadError();
    if (!detail.empty())
        text += "\n\n" + TranslateUtf8("(Technical detail: ") + detail + ")";
    ShowMessage(text, MessageKind::Warning);
}

// With picture false, the video engine plays audio only and a showing video view is left. The
// audio chain is torn down before the engine is prepared, so a failure leaves nothing playing.
// Opening is cleared on every return.
bool HandOffToVideo(const std::string& item, bool isUrl, bool picture = true)
{
    g_session.opening = true;
    DestroyTempoProcessor();
    TearDownChain();
    g_session.tagChannel = 0;
    g_session.openBitrate = 0;
    ClearChapters();
    if (!PrepareVideoEngine()) {
        Announce(TranslateUtf8("Failed to initialize video engine"), true);
        g_session.opening = false;
        return false;
    }
    SetAudioOnly(!picture);
    if (picture && g_ui.enterVideoMode)
        g_ui.enterVideoMode();
    else if (!picture && g_session.videoShowing && g_ui.leaveVideoMode)
        g_ui.leaveVideoMode();
    if (!LoadItem(item)) {
        // A failed load undoes audio-only mode, so the next item starts with pictures again.
        SetAudioOnly(false);
        Announce(TranslateUtf8(isUrl ? "Failed to load video URL" : "Failed to load video"), true);
        g_session.opening = false;
        return false;
    }
    VideoSetVolume(g_settings.playback.volume);
    VideoSetMute(g_session.muted);
    g_session.mode = EngineMode::Video;
    g_session.videoShowing = picture;
    // Only a file clears live; a URL keeps the value it had.
    if (!isUrl)
        g_session.live = false;
    g_session.opening = false;
    PlaybackRefresh();
    return true;
}

// Called once an audio chain has started: the mode becomes Audio and any video view is closed.
void LeaveVideoMode()
{
    g_session.mode = EngineMode::Audio;
    g_session.videoShowing = false;
    if (g_ui.leaveVideoMode)
        g_ui.leaveVideoMode();
}


bool HasCurrentEntry()
{
    return g_playlist.current >= 0 && g_playlist.current < static_cast<int>(g_playlist.entries.size());
}

// A setting of 10 minutes gives 600 seconds; shorter items neither save nor load a position.
double ResumeThresholdSeconds()
{
    return g_settings.playback.rememberPosMinutes * 60.0;
}

void SeekToResumePosition(const std::string& path);

// A reopen after a device switch: the item goes on where it was, and only
// if it was playing; nothing of its start is heard.
struct ReopenAt {
    double seconds = 0.0;
    bool play = true;
};
// Set only while ReopenFileAt runs OpenFile, and read by StartOutput.
std::optional<ReopenAt> g_reopen;

void StartOutput(audio::Handle output, const std::string& path)
{
    // A normal open seeks to the stored resume point before playing.
    if (!g_reopen) {
        SeekToResumePosition(path);
        audio::ChannelPlay(output, false);
        return;
    }
    TempoProcessor* p = CurrentTempoProcessor();
    // The reopen seek skips position 0 and works only through an active processor.
    if (p && p->isActive() && g_reopen->seconds > 0.0)
        p->seek(g_reopen->seconds);
    if (g_reopen->play) {
        audio::ChannelPlay(output, false);
        return;
    }
    // Paused, not stopped, so that Play resumes here: started silent and
    // paused before the device can take anything from it.
    float volume = 1.0f;
    audio::ChannelGetAttribute(output, audio::kAttribVolume, &volume);
    audio::ChannelSetAttribute(output, audio::kAttribVolume, 0.0f);
    audio::ChannelPlay(output, false);
    audio::ChannelPause(output);
    audio::ChannelSetAttribute(output, audio::kAttribVolume, volume);
}

// A stored position is used only when it lies inside the item. For a 1200 s item, 300 seeks to
// 300, while 0, or 1200 and above, leaves it at the start.
void SeekToResumePosition(const std::string& path)
{
    if (g_settings.playback.rememberPosMinutes <= 0 || !g_session.output)
        return;
    TempoProcessor* p = CurrentTempoProcessor();
    if (!p || !p->isActive())
        return;
    const double length = p->lengthSeconds();
    if (length < ResumeThresholdSeconds())
        return;
    const double position = LoadFilePosition(path);
    if (position > 0 && position < length)
        p->seek(position);
}

}  // namespace

// A new item replaces whatever played, the video engine's item included.
void LeaveVideoItem()
{
    // Stops the video player and leaves the mode at None; the caller sets the new mode once the
    // item is open.
    if (g_session.mode != EngineMode::Video)
        return;
    StopPlayer();
    SetAudioOnly(false);
    g_session.mode = EngineMode::None;
    g_session.videoShowing = false;
    if (g_ui.leaveVideoMode)
        g_ui.leaveVideoMode();
}

void ShowMessage(const std::string& text, MessageKind kind)
{
    if (g_ui.showMessage)
        g_ui.showMessage(text, kind);
}

void SetPlaybackUi(const PlaybackUi& ui)
{
    g_ui = ui;
}

void PlaybackRefresh()
{
    if (g_ui.refreshTitle)
        g_ui.refreshTitle();
    if (g_ui.refreshStatus)
        g_ui.refreshStatus();
}

void NotifyCurrentEntryChanged()
{
    if (g_ui.currentEntryChanged)
        g_ui.currentEntryChanged();
}

bool IsStreamUrl(const std::string& entry)
{
    return StartsWithNoCase(entry, "http://") || StartsWithNoCase(entry, "https://") ||
           StartsWithNoCase(entry, "ftp://");
}

// Called after each engine start. The previous SoundFont is freed before the setting is loaded
// again, so an empty setting leaves none loaded.
void ApplyEngineOptions()
{
    if (g_session.midiFont) {
        audio::MidiFontFree(g_session.midiFont);
        g_session.midiFont = 0;
    }
    audio::AudioSetConfig(audio::kConfigMidiVoices, g_settings.midi.maxVoices);
    if (!g_settings.midi.soundFont.empty()) {
        g_session.midiFont = audio::MidiFontLoad(g_settings.midi.soundFont);
        if (g_session.midiFont)
            audio::MidiStreamSetFont(0, g_session.midiFont);
    }

    // Some stations turn away clients that do not look like a browser.
    audio::AudioSetConfigText(audio::kConfigNetAgent, "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36");
    audio::AudioSetConfig(audio::kConfigNetTimeout, 30000);
    audio::AudioSetConfig(audio::kConfigNetBuffer, 10000);
    audio::AudioSetConfig(audio::kConfigNetPrebuffer, 50);
}

// Releases the processor first, then the chain, then the font, then the engine itself.
void AudioShutdown()
{
    DestroyTempoProcessor();
    TearDownChain();
    g_session.tagChannel = 0;
    g_session.openBitrate = 0;
    g_session.mode = EngineMode::None;
    if (g_session.midiFont) {
        audio::MidiFontFree(g_session.midiFont);
        g_session.midiFont = 0;
    }
    audio::AudioFree();
}

std::string PluginReport()
{
    return audio::FormatPluginReport(g_session.loadedPlugins, g_session.failedPlugins);
}

bool OpenFile(const std::string& path)
{
    // Every http, https and ftp entry goes to OpenUrl, which turns ftp away.
    if (IsStreamUrl(path))
        return OpenUrl(path, false);

    // Files with a video extension go to the video engine; without that engine, a warning names
    // the file.
    if (HasPlayableVideoExtension(path)) {
        if (VideoAvailable())
            return OpenVideoFile(path);
        ShowVideoEngineMissing(path);
        return false;
    }

    // Opening stays true while the chain is rebuilt, so the following-item check queues nothing
    // meanwhile. Every return clears it.
    g_session.opening = true;
    g_session.live = false;
    LeaveVideoItem();
    DestroyTempoProcessor();
    TearDownChain();
    g_session.tagChannel = 0;
    ClearChapters();

    // The engine sends MIDI files, known by name or content, to its synthesizer.
    const std::uint32_t flags = audio::kUnicodePath | audio::kStreamDecode | audio::kSampleFloat | MidiFlags();
    const audio::Handle decode = audio::StreamCreateFile(path, flags);
    if (!decode) {
        const int code = audio::AudioErrorCode();
        g_session.opening = false;
        // The error box is shown only for a queue of 0 or 1 entries; with more entries the failure
        // just returns false.
        if (g_playlist.entries.size() < 2)
            ShowMessage(FileErrorText(path, code), MessageKind::Error);
        return false;
    }

    UseSessionFont(decode);
    audio::ChannelInfo info;
    audio::ChannelGetInfo(decode, &info);
    // A reported rate of 0 falls back to 44100.
    g_session.sourceRate = static_cast<float>(info.freq > 0 ? info.freq : 44100);
    g_session.tagChannel = decode;
    g_session.source = decode;
    float bitrate = 0;
    g_session.openBitrate = audio::ChannelGetAttribute(decode, audio::kAttribBitrate, &bitrate) ? static_cast<int>(bitrate) : 0;

    // OpenFile uses the configured tempo algorithm, tempo and pitch.
    const audio::Handle output = BuildTempoOutput(decode, g_session.sourceRate, g_settings.advanced.tempoAlgorithm,
                                                  g_settings.playback.tempo, g_settings.playback.pitch);
    if (!output) {
        DestroyTempoProcessor();
        audio::StreamFree(decode);
        g_session.source = g_session.tagChannel = 0;
        g_session.opening = false;
        if (g_playlist.entries.size() < 2)
            ShowMessage(TranslateUtf8("Failed to create tempo stream."), MessageKind::Error);
        return false;
    }
    g_session.output = output;
    if (CurrentTempoProcessor()->typeId() == 0)
        g_session.source = 0;  // the tempo stream frees it

    // The playback rate changes the output frequency: 1.25 on a 44100 Hz source gives 55125 Hz.
    if (g_settings.playback.rate != 1.0f)
        audio::ChannelSetAttribute(output, audio::kAttribFreq, g_settings.playback.rate * g_session.sourceRate);
    ApplyEffects(output);
    // The end sync sits on the output, so the end is reported when the processed stream ends.
    g_session.endSync = audio::ChannelSetSync(output, audio::kSyncEnd, 0, OnOutputEnd, nullptr);
    // Started only after the effects and end sync are in place, so nothing plays without them.
    StartOutput(output, path);
    ReadChapters(g_session.tagChannel);
    LeaveVideoMode();
    g_session.opening = false;
    PlaybackRefresh();
    return true;
}

bool ReopenFileAt(const std::string& path, double seconds, bool play)
{
    // The reset runs whether or not the open worked, so later opens behave normally.
    g_reopen = ReopenAt{seconds, play};
    const bool opened = OpenFile(path);
    g_reopen.reset();
    return opened;
}

bool OpenUrl(const std::string& url, bool quiet)
{
    if (!StartsWithNoCase(url, "http://") && !StartsWithNoCase(url, "https://")) {
        ShowMessage(TranslateUtf8("Only http:// and https:// URLs are supported."), MessageKind::Warning);
        return false;
    }
    // Video-service URLs go to the video engine when it is available; otherwise they are tried as
    // audio.
    if (IsVideoServiceUrl(url) && VideoAvailable())
        return OpenVideoUrl(url);
    g_session.opening = true;
    LeaveVideoItem();
    DestroyTempoProcessor();
    TearDownChain();
    g_session.tagChannel = 0;
    g_session.live = false;
    ClearChapters();

    const std::uint32_t flags = audio::kStreamDecode | audio::kSampleFloat | audio::kStreamStatus | MidiFlags();
    audio::Handle stream = audio::StreamCreateUrl(url, flags);
    int code = stream ? 0 : audio::AudioErrorCode();
    // A timeout or open failure is final. Any other error gets one more try with the blocking
    // flag, and the last error code is kept for the message.
    if (!stream && code != audio::kErrTimeout && code != audio::kErrFileOpen) {
        // A server that refuses seeking may still play as a blocking stream.
        stream = audio::StreamCreateUrl(url, flags | audio::kStreamBlock);
        if (!stream)
            code = audio::AudioErrorCode();
    }
    if (!stream) {
        g_session.opening = false;
        if (!quiet)
            ShowMessage(UrlErrorText(url, code), MessageKind::Error);
        return false;
    }
    UseSessionFont(stream);

    audio::ChannelInfo info;
    audio::ChannelGetInfo(stream, &info);
    g_session.sourceRate = static_cast<float>(info.freq > 0 ? info.freq : 44100);
    g_session.tagChannel = stream;
    g_session.source = stream;
    float bitrate = 0;
    g_session.openBitrate = audio::ChannelGetAttribute(stream, audio::kAttribBitrate, &bitrate) ? static_cast<int>(bitrate) : 0;
    g_session.metaSync = audio::ChannelSetSync(stream, audio::kSyncMeta, 0, OnStreamMeta, nullptr);

    // URL chains select algorithm 0, whatever the setting says.
    SelectTempoAlgorithm(0);
    const std::int64_t length = audio::ChannelGetLength(stream);
    // A stream with a length of 0 or less is live: it gets no tempo, rate, chapters or download
    // sync.
    g_session.live = length <= 0;
    DestroyTempoProcessor();
    TempoProcessor* p = CurrentTempoProcessor();
    if (!p) {
        TearDownChain();
        g_session.tagChannel = 0;
        g_session.opening = false;
        if (!quiet)
            ShowMessage(TranslateUtf8("Failed to create tempo processor."), MessageKind::Error);
        return false;
    }
    if (!g_session.live)
        p->setTempo(g_settings.playback.tempo);
    p->setPitch(g_settings.playback.pitch);
    const audio::Handle output = p->create(stream, g_session.sourceRate);
    if (!output) {
        DestroyTempoProcessor();
        TearDownChain();
        g_session.tagChannel = 0;
        g_session.opening = false;
        if (!quiet)
            ShowMessage(TranslateUtf8("Failed to create tempo stream for URL."), MessageKind::Error);
        return false;
    }
    g_session.output = output;
    g_session.source = 0;  // SoundTouch owns it now; its syncs stay with it

    if (!g_session.live && g_settings.playback.rate != 1.0f)
        audio::ChannelSetAttribute(output, audio::kAttribFreq, g_settings.playback.rate * g_session.sourceRate);
    audio::ChannelSetAttribute(output, audio::kAttribBuffer, 1.0f);
    ApplyEffects(output);
    g_session.endSync = audio::ChannelSetSync(output, audio::kSyncEnd, 0, OnOutputEnd, nullptr);
    if (!g_session.live) {
        ReadChapters(g_session.tagChannel);
        // A one-time download sync, set for non-live streams only.
        g_session.downloadSync = audio::ChannelSetSync(g_session.tagChannel, audio::kSyncDownload | audio::kSyncOneTime, 0,
                                                       OnDownloadFinished, nullptr);
    }
    audio::ChannelPlay(output, false);
    LeaveVideoMode();
    g_session.opening = false;
    PlaybackRefresh();
    return true;
}

bool PrepareVideoEngine()
{
    // Starts the player only if it is not already running, giving it the UI's video window or 0.
    return PlayerRunning() || StartPlayer(g_ui.videoWindow ? g_ui.videoWindow() : 0);
}

bool OpenVideoFile(const std::string& path)
{
    return HandOffToVideo(path, false);
}

bool OpenVideoUrl(const std::string& url)
{
    return HandOffToVideo(url, true);
}

bool OpenVideoUrlWithoutPicture(const std::string& url)
{
    return HandOffToVideo(url, true, false);
}

void SaveResumePosition()
{
    // Saves the processor's position under the current entry, and only for items at least the
    // threshold long.
    if (g_settings.playback.rememberPosMinutes <= 0 || !g_session.output || !HasCurrentEntry())
        return;
    TempoProcessor* p = CurrentTempoProcessor();
    if (!p || !p->isActive())
        return;
    if (p->lengthSeconds() >= ResumeThresholdSeconds())
        SaveFilePosition(g_playlist.entries[g_playlist.current], p->positionSeconds());
}

double CurrentPositionSeconds()
{
    // Returns 0 with no output or no active processor.
    if (!g_session.output)
        return 0.0;
    TempoProcessor* p = CurrentTempoProcessor();
    return p && p->isActive() ? p->positionSeconds() : 0.0;
}

double CurrentLengthSeconds()
{
    if (!g_session.output)
        return 0.0;
    TempoProcessor* p = CurrentTempoProcessor();
    return p && p->isActive() ? p->lengthSeconds() : 0.0;
}

void SeekSeconds(double seconds)
{
    if (!g_session.output)
        return;
    // Negative targets are clamped to 0.
    if (TempoProcessor* p = CurrentTempoProcessor(); p && p->isActive())
        p->seek(std::max(0.0, seconds));
    // A seek on the decode stream drops the engine's queued following item, so it is queued again
    // at once.
    FollowingItemDropped();
}
