// MIDI decode streams rendered by FluidSynth from a file or from bytes in
// memory, MIDI known by name or content, and the SoundFont handles.
#include "audio/MidiStream.h"

#include <fluidsynth.h>
#include <strings.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

#include "audio/EngineState.h"
#include "audio/MidiTiming.h"
#include "audio/ReadAhead.h"

namespace audio {
namespace {

// Fallback SoundFont, used only when no default font handle is set and fluid_is_soundfont accepts
// the file.
constexpr const char* kSystemFont = "/usr/share/sounds/sf2/default-GM.sf2";

// Renders one MIDI file through its own FluidSynth settings, synth and player; Read and Seek use
// synth_ and player_ directly, so Open must have succeeded first.
class MidiSource : public StreamSource {
public:
    ~MidiSource() override
    {
        if (player_)
            delete_fluid_player(player_);
        if (synth_)
            delete_fluid_synth(synth_);
        if (settings_)
            delete_fluid_settings(settings_);
    }

    // Keeps the whole file, finds the SMF data in it (an RMID file wraps it) and builds the synth
    // at `rate`. `timing` must already be parsed, since its totalTicks sets lengthFrames_.
    bool Open(std::string fileData, int rate, bool sinc)
    {
        data_ = std::move(fileData);
        auto [smf, size] = FindSmfData(reinterpret_cast<const unsigned char*>(data_.data()), data_.size());
        if (!smf)
            return false;
        smfOffset_ = static_cast<std::size_t>(reinterpret_cast<const char*>(smf) - data_.data());
        smfSize_ = size;
        sampleRate = rate;
        channels = 2;
        settings_ = new_fluid_settings();
        if (!settings_)
            return false;
        fluid_settings_setnum(settings_, "synth.sample-rate", rate);
        fluid_settings_setint(settings_, "synth.polyphony", g_audio.midiVoices.load());
        fluid_settings_setint(settings_, "synth.threadsafe-api", 0);  // the channel lock serialises us
        // Follow the rendered audio, not the wall clock.
        fluid_settings_setstr(settings_, "player.timing-source", "sample");
        synth_ = new_fluid_synth(settings_);
        if (!synth_)
            return false;
        if (sinc)
            fluid_synth_set_interp_method(synth_, -1, FLUID_INTERP_HIGHEST);
        // Example: a file lasting 90.5 seconds at 44100 Hz gives 3991050 frames.
        lengthFrames_ = static_cast<std::int64_t>(MidiTicksToSeconds(timing, timing.totalTicks) * rate);
        return StartPlayer(0);
    }

    bool SetSoundFont(const std::string& path) override
    {
        // Loading a font takes a while: the one in use is kept.
        if (fontId_ >= 0 && path == fontPath_)
            return true;
        // The old font is unloaded, with presets reset, before the new one loads; on failure
        // fontPath_ is cleared so the same path is tried again on the next call.
        if (fontId_ >= 0)
            fluid_synth_sfunload(synth_, static_cast<unsigned>(fontId_), 1);
        fontId_ = fluid_synth_sfload(synth_, path.c_str(), 1);
        fontPath_ = fontId_ >= 0 ? path : std::string();
        return fontId_ >= 0;
    }

    bool DownloadComplete() const override { return downloaded; }

    // Unless ended, renders all `frames` stereo frames, left at offset 0 and right at offset 1
    // with stride 2. Once ended it returns -1, which the read-ahead stage takes as the source's
    // end.
    int Read(float* out, int frames) override
    {
        if (ended_)
            return -1;
        fluid_synth_write_float(synth_, frames, out, 0, 2, out, 1, 2);
        position_ += frames;
        // The player reports done seconds after the last note; the end is the
        // last tick reached with every voice released.
        const bool allTicks = fluid_player_get_current_tick(player_) >= timing.totalTicks ||
                              fluid_player_get_status(player_) == FLUID_PLAYER_DONE;
        // A cap also ends it 10 seconds past the computed length: 441000 frames at 44100 Hz end
        // once position_ passes 882000, whether voices still sound or not.
        if ((allTicks && fluid_synth_get_active_voice_count(synth_) == 0) ||
            position_ > lengthFrames_ + 10LL * sampleRate)
            ended_ = true;
        return frames;
    }

    // Silences all channels (-1) so no notes hang, then starts a new player at the tick for
    // frame/sampleRate seconds; on failure position_ and ended_ are left as they were.
    bool Seek(std::int64_t frame, bool) override
    {
        fluid_synth_all_sounds_off(synth_, -1);
        if (!StartPlayer(MidiSecondsToTicks(timing, static_cast<double>(frame) / sampleRate))) {
            SetError(kErrPosition);
            return false;
        }
        position_ = frame;
        ended_ = false;
        return true;
    }

    std::int64_t LengthFrames() const override { return lengthFrames_; }
    std::int64_t PositionFrames() const override { return position_; }

    MidiTiming timing;
    bool downloaded = false;

private:
    // A fresh player seeks reliably, also after it has finished.
    bool StartPlayer(std::int64_t tick)
    {
        if (player_)
            delete_fluid_player(player_);
        player_ = new_fluid_player(synth_);
        if (!player_ || fluid_player_add_mem(player_, data_.data() + smfOffset_, smfSize_) != FLUID_OK ||
            fluid_player_play(player_) != FLUID_OK)
            return false;
        // fluid_player_seek takes an int, so larger ticks are clamped; tick 0 needs no seek
        // because a new player starts there.
        if (tick > 0)
            fluid_player_seek(player_, static_cast<int>(std::min<std::int64_t>(tick, 0x7FFFFFFF)));
        return true;
    }

    std::string data_;
    std::size_t smfOffset_ = 0;
    std::size_t smfSize_ = 0;
    fluid_settings_t* settings_ = nullptr;
    fluid_synth_t* synth_ = nullptr;
    fluid_player_t* player_ = nullptr;
    int fontId_ = -1;
    std::string fontPath_;
    std::int64_t lengthFrames_ = 0;
    std::int64_t position_ = 0;
    bool ended_ = false;
};

// Clears the log handler of each FluidSynth level, once per process through the static flag.
void QuietFluidSynth()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    for (int level : {FLUID_PANIC, FLUID_ERR, FLUID_WARN, FLUID_INFO, FLUID_DBG})
        fluid_set_log_function(level, nullptr, nullptr);
}

// Empty for an unknown handle, which callers take as not found.
std::string FontPath(Handle font)
{
    std::lock_guard<std::mutex> lock(g_audio.mutex);
    auto it = g_audio.fonts.find(font);
    return it == g_audio.fonts.end() ? std::string() : it->second;
}

}  // namespace

// Compares the text from the last dot, ignoring case: "Song.MID" passes, "song.mid.bak" fails, and
// "/x.d/song" fails because its dot comes before the last slash.
bool HasMidiExtension(const std::string& path)
{
    const std::size_t slash = path.find_last_of('/');
    const std::size_t dot = path.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return false;
    const char* ext = path.c_str() + dot;
    for (const char* midi : {".mid", ".midi", ".kar", ".rmi"}) {
        if (strcasecmp(ext, midi) == 0)
            return true;
    }
    return false;
}

bool HasMidiMagic(const char* data, std::size_t size)
{
    if (size >= 4 && std::memcmp(data, "MThd", 4) == 0)
        return true;
    return size >= kMidiMagicBytes && std::memcmp(data, "RIFF", 4) == 0 && std::memcmp(data + 8, "RMID", 4) == 0;
}

bool FileHasMidiMagic(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    char head[kMidiMagicBytes];
    in.read(head, sizeof head);
    // gcount counts what was really read, so a short or unopened file gives fewer bytes and fails
    // the size checks.
    return HasMidiMagic(head, static_cast<std::size_t>(in.gcount()));
}

// The size cap comes before parsing, ParseMidiTiming fills timing before Open reads it, and the
// rate and default font are copied under the engine mutex, which is released before the synth is
// built.
Handle MidiStreamCreateBytes(std::string data, std::uint32_t flags, bool downloaded)
{
    if (!AudioIsInitialized()) {
        SetError(kErrInit);
        return 0;
    }
    if (data.size() > kMidiMaxBytes) {
        SetError(kErrFileForm);
        return 0;
    }
    QuietFluidSynth();
    auto source = std::make_unique<MidiSource>();
    source->downloaded = downloaded;
    if (!ParseMidiTiming(reinterpret_cast<const unsigned char*>(data.data()), data.size(), &source->timing)) {
        SetError(kErrFileForm);
        return 0;
    }
    int rate = 44100;
    Handle defaultFont = 0;
    {
        std::lock_guard<std::mutex> lock(g_audio.mutex);
        rate = g_audio.sampleRate;
        defaultFont = g_audio.defaultFont;
    }
    if (!source->Open(std::move(data), rate, (flags & kMidiSincInterp) != 0)) {
        SetError(kErrFileForm);
        return 0;
    }
    // A registered default font comes first, then the system file; with neither, or if loading
    // fails, the stream is still created, with no font.
    std::string font = defaultFont ? FontPath(defaultFont) : std::string();
    if (font.empty() && fluid_is_soundfont(kSystemFont))
        font = kSystemFont;
    if (!font.empty())
        source->SetSoundFont(font);
    // Wrapped in a read-ahead stage, so most rendering runs on that stage's thread.
    return AddChannel(WithReadAhead(std::move(source)), flags);
}

// Stats first so that a directory or a file over kMidiMaxBytes is refused before reading; the
// whole file is then read and passed on as not downloaded.
Handle MidiStreamCreateFile(const std::string& path, std::uint32_t flags)
{
    if (!AudioIsInitialized()) {
        SetError(kErrInit);
        return 0;
    }
    struct stat st {};
    if (stat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) {
        SetError(kErrFileOpen);
        return 0;
    }
    if (static_cast<std::uint64_t>(st.st_size) > kMidiMaxBytes) {
        SetError(kErrFileForm);
        return 0;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        SetError(kErrFileOpen);
        return 0;
    }
    std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return MidiStreamCreateBytes(std::move(data), flags, false);
}

// Validates the SoundFont but stores only its path under a new handle; each stream loads the file
// into its own synth when the font is applied.
Handle MidiFontLoad(const std::string& path)
{
    QuietFluidSynth();
    struct stat st {};
    if (stat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) {
        SetError(kErrFileOpen);
        return 0;
    }
    if (!fluid_is_soundfont(path.c_str())) {
        SetError(kErrFileForm);
        return 0;
    }
    std::lock_guard<std::mutex> lock(g_audio.mutex);
    const Handle h = NewHandle();
    g_audio.fonts[h] = path;
    SetError(kOk);
    return h;
}

bool MidiFontFree(Handle font)
{
    std::lock_guard<std::mutex> lock(g_audio.mutex);
    if (g_audio.fonts.erase(font) == 0) {
        SetError(kErrHandle);
        return false;
    }
    // Streams made later then fall back to the system file; streams that already loaded this font
    // keep it in their own synth.
    if (g_audio.defaultFont == font)
        g_audio.defaultFont = 0;
    SetError(kOk);
    return true;
}

bool MidiStreamSetFont(Handle stream, Handle font)
{
    // Copied before the channel lock is taken, so the engine mutex and that lock are never held
    // together here.
    const std::string path = FontPath(font);
    if (path.empty()) {
        SetError(kErrHandle);
        return false;
    }
    // Stream 0 sets the default for streams created afterwards.
    if (stream == 0) {
        std::lock_guard<std::mutex> lock(g_audio.mutex);
        g_audio.defaultFont = font;
        SetError(kOk);
        return true;
    }
    ChannelPtr ch = FindChannel(stream);
    if (!ch)
        return false;
    std::lock_guard<std::mutex> lock(ch->lock);
    if (!ch->source || !ch->source->SetSoundFont(path)) {
        // No source counts as a bad handle; a source whose SetSoundFont returns false gives an
        // illegal type.
        SetError(ch->source ? kErrIllegalType : kErrHandle);
        return false;
    }
    SetError(kOk);
    return true;
}

}  // namespace audio
