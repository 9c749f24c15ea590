// Channel operations: creating and freeing streams, transport, position,
// attributes, decoded data and tag blocks.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "audio/ChannelBuffer.h"
#include "audio/EngineState.h"
#include "audio/FileStream.h"
#include "audio/MidiStream.h"
#include "audio/ReadAhead.h"
#include "audio/Mixer.h"
#include "audio/Syncs.h"

namespace audio {
namespace {

// API positions and lengths are bytes of interleaved floats, and a frame is chans floats; a stereo
// frame is 8 bytes, so 44100 frames are 352800 bytes.
std::int64_t FramesToBytes(const Channel& ch, std::int64_t frames)
{
    return frames * ch.chans * static_cast<std::int64_t>(sizeof(float));
}

std::int64_t BytesToFrames(const Channel& ch, std::int64_t bytes)
{
    // Integer division drops a partial frame: 10 bytes of stereo give 1 frame.
    return bytes / (ch.chans * static_cast<std::int64_t>(sizeof(float)));
}

// A channel is at its end only when its source has ended and the ring holds no frames still
// waiting to be mixed.
bool AtEnd(const Channel& ch) { return ch.sourceEnded && ch.ringFrames == 0; }

// Channel lock held: moves the source to `frame` and drops what was buffered.
bool SeekLocked(Channel& ch, std::int64_t frame, bool flush)
{
    // A failed seek returns before the buffer and end flags are touched.
    if (!ch.source->Seek(frame, flush))
        return false;
    ClearPlaybackBuffer(ch);
    ch.sourceEnded = false;
    ch.endSyncSent = false;
    ch.endPending = false;
    // Taken from the source rather than from frame, so it holds wherever the seek actually landed.
    ch.mixedPosition = ch.source->PositionFrames();
    return true;
}

}  // namespace

Handle StreamCreateFile(const std::string& path, std::uint32_t flags)
{
    if (!AudioIsInitialized()) {
        SetError(kErrInit);
        return 0;
    }
    // FFmpeg cannot play MIDI: known by its name, or by its content under any name.
    if (HasMidiExtension(path) || FileHasMidiMagic(path))
        return MidiStreamCreateFile(path, flags);
    // Anything not treated as MIDI is opened as a file source and wrapped with read-ahead before
    // it is added as a channel with the caller's flags.
    auto source = OpenFileSource(path);
    if (!source)
        return 0;
    return AddChannel(WithReadAhead(std::move(source)), flags);
}

bool StreamFree(Handle handle)
{
    ChannelPtr ch;
    {
        // Teardown runs in order: unlist the channel and all its slot handles, take it out of the
        // mixer, mark it freed under its lock, drop its syncs and queued notifications, then shut
        // the source down.
        std::lock_guard<std::mutex> lock(g_audio.mutex);
        auto it = g_audio.channels.find(handle);
        if (it == g_audio.channels.end()) {
            SetError(kErrHandle);
            return false;
        }
        ch = it->second;
        g_audio.channels.erase(it);
        std::erase_if(g_audio.slotOwner, [handle](const auto& kv) { return kv.second == handle; });
    }
    MixerRemove(handle);
    {
        // Waits for a block the mixing thread may be processing.
        std::lock_guard<std::mutex> lock(ch->lock);
        ch->freed = true;
        ch->state = kStateStopped;
        ch->chain.clear();
    }
    {
        std::lock_guard<std::mutex> lock(ch->syncLock);
        ch->syncs.clear();
    }
    DropQueuedSyncs(handle);
    std::unique_ptr<StreamSource> source;
    {
        std::lock_guard<std::mutex> lock(ch->lock);
        // The source is moved out under the lock but shut down after the lock is released, so
        // Shutdown runs without the channel lock held.
        source = std::move(ch->source);
    }
    if (source) {
        source->Shutdown();
        source.reset();
    }
    // A channel this one owns through ownedSource is freed with it by a recursive call.
    if (ch->ownedSource)
        StreamFree(ch->ownedSource);
    SetError(kOk);
    return true;
}

bool ChannelPlay(Handle handle, bool restart)
{
    ChannelPtr ch = FindChannel(handle);
    if (!ch)
        return false;
    if (ch->decodeOnly) {
        SetError(kErrNotAvailable);
        return false;
    }
    {
        std::lock_guard<std::mutex> lock(ch->lock);
        // A stream that has played to its end starts again from the top.
        if (restart || AtEnd(*ch)) {
            // An explicit restart fails when rewinding fails, while a failed automatic rewind at
            // the end still lets play go ahead.
            if (!SeekLocked(*ch, 0, true) && restart)
                return false;
        }
        ch->lastGain = -1.0f;
        ch->state = kStatePlaying;
    }
    MixerChannelStarting(*ch);
    MixerWake();
    SetError(kOk);
    return true;
}

bool ChannelPause(Handle handle)
{
    ChannelPtr ch = FindChannel(handle);
    if (!ch)
        return false;
    int expected = ch->state.load();
    // Only a playing or stalled channel can be paused; otherwise the call fails with kErrAlready
    // when already paused and kErrNotPlaying in every other case, a decode channel included.
    if (ch->decodeOnly || (expected != kStatePlaying && expected != kStateStalled)) {
        SetError(expected == kStatePaused ? kErrAlready : kErrNotPlaying);
        return false;
    }
    std::lock_guard<std::mutex> lock(ch->lock);
    ch->state = kStatePaused;
    SetError(kOk);
    return true;
}

bool ChannelStop(Handle handle)
{
    ChannelPtr ch = FindChannel(handle);
    if (!ch)
        return false;
    std::lock_guard<std::mutex> lock(ch->lock);
    if (!ch->decodeOnly && ch->state.load() != kStateStopped) {
        // Keep the place: what was buffered but not heard is decoded again on play.
        const std::int64_t heard = HeardPositionFrames(*ch);
        ch->state = kStateStopped;
        // A channel already at its end is not repositioned, so the next ChannelPlay sees AtEnd and
        // rewinds to the top.
        if (!AtEnd(*ch))
            SeekLocked(*ch, heard, true);
    }
    ch->endPending = false;  // a stopped channel announces no end
    ch->state = kStateStopped;
    SetError(kOk);
    return true;
}

int ChannelIsActive(Handle handle)
{
    ChannelPtr ch = FindChannel(handle);
    if (!ch)
        return kStateStopped;
    SetError(kOk);
    // A decode channel has no transport state of its own: it reads as playing until its source
    // ends, then as stopped.
    if (ch->decodeOnly) {
        std::lock_guard<std::mutex> lock(ch->lock);
        return ch->sourceEnded ? kStateStopped : kStatePlaying;
    }
    return ch->state.load();
}

bool ChannelGetInfo(Handle handle, ChannelInfo* info)
{
    ChannelPtr ch = FindChannel(handle);
    if (!ch || !info)
        return false;
    info->freq = ch->freq;
    info->channels = ch->chans;
    info->fileChannels = ch->fileChans;
    info->flags = ch->flags;
    info->isFloat = true;
    SetError(kOk);
    return true;
}

std::int64_t ChannelGetLength(Handle handle)
{
    ChannelPtr ch = FindChannel(handle);
    if (!ch)
        return -1;
    std::lock_guard<std::mutex> lock(ch->lock);
    if (!ch->source) {
        SetError(kErrHandle);
        return -1;
    }
    const std::int64_t frames = ch->source->LengthFrames();
    // A source that does not know its length gives -1 with kErrNotAvailable.
    if (frames < 0) {
        SetError(kErrNotAvailable);
        return -1;
    }
    SetError(kOk);
    return FramesToBytes(*ch, frames);
}

std::int64_t ChannelGetPosition(Handle handle)
{
    ChannelPtr ch = FindChannel(handle);
    if (!ch)
        return -1;
    std::lock_guard<std::mutex> lock(ch->lock);
    if (!ch->source) {
        SetError(kErrHandle);
        return -1;
    }
    SetError(kOk);
    // A decode channel reports where its source has read to; a playing channel reports the heard
    // frame, raised to 0 if it is negative.
    if (ch->decodeOnly)
        return FramesToBytes(*ch, ch->source->PositionFrames());
    return FramesToBytes(*ch, std::max<std::int64_t>(0, HeardPositionFrames(*ch)));
}

bool ChannelSetPosition(Handle handle, std::int64_t bytes, std::uint32_t mode)
{
    ChannelPtr ch = FindChannel(handle);
    if (!ch)
        return false;
    // Only byte mode, optionally with kPosFlush, is accepted; any other mode bit or a negative
    // offset fails with kErrPosition.
    if (bytes < 0 || (mode & ~kPosFlush) != kPosByte) {
        SetError(kErrPosition);
        return false;
    }
    std::lock_guard<std::mutex> lock(ch->lock);
    if (!ch->source) {
        SetError(kErrHandle);
        return false;
    }
    const std::int64_t length = ch->source->LengthFrames();
    const std::int64_t frame = BytesToFrames(*ch, bytes);
    // A target past the end is refused only when the length is known and above zero: for 1000
    // stereo frames, 8000 bytes is allowed and 8008 bytes (frame 1001) is refused.
    if (length > 0 && frame > length) {
        SetError(kErrPosition);
        return false;
    }
    if (!SeekLocked(*ch, frame, (mode & kPosFlush) != 0))
        return false;
    // With kPosFlush on a playing channel, audio the mixer has already queued is discarded as well
    // as the channel's own buffer.
    if ((mode & kPosFlush) && !ch->decodeOnly && ch->state.load() == kStatePlaying)
        MixerDiscardQueued();
    MixerWake();
    SetError(kOk);
    return true;
}

std::int64_t ChannelSeconds2Bytes(Handle handle, double seconds)
{
    ChannelPtr ch = FindChannel(handle);
    if (!ch)
        return -1;
    // Negative seconds and NaN both become 0, because the comparison is false for NaN.
    if (!(seconds >= 0.0))
        seconds = 0.0;
    SetError(kOk);
    // 1.5 s at 48000 Hz stereo gives 72000 frames, that is 576000 bytes; the channel's own rate is
    // used, not playFreq.
    return FramesToBytes(*ch, static_cast<std::int64_t>(seconds * ch->freq));
}

double ChannelBytes2Seconds(Handle handle, std::int64_t bytes)
{
    ChannelPtr ch = FindChannel(handle);
    if (!ch)
        return -1.0;
    if (bytes < 0) {
        SetError(kErrIllegalParam);
        return -1.0;
    }
    SetError(kOk);
    return static_cast<double>(BytesToFrames(*ch, bytes)) / ch->freq;
}

bool ChannelGetAttribute(Handle handle, int attrib, float* value)
{
    ChannelPtr ch = FindChannel(handle);
    if (!ch || !value)
        return false;
    SetError(kOk);
    // Rate, volume and buffer length are kept on the channel and answered without its lock; every
    // other attribute needs the source.
    switch (attrib) {
    case kAttribFreq: *value = ch->playFreq; return true;
    case kAttribVolume: *value = ch->volume; return true;
    case kAttribBuffer: *value = ch->bufferSeconds; return true;
    default: break;
    }
    std::lock_guard<std::mutex> lock(ch->lock);
    if (!ch->source) {
        SetError(kErrHandle);
        return false;
    }
    if (attrib == kAttribBitrate) {
        *value = ch->source->BitrateKbps();
        return true;
    }
    if (attrib == kAttribVbr) {
        *value = ch->source->IsVariableBitrate() ? 1.0f : 0.0f;
        return true;
    }
    if (ch->source->GetAttribute(attrib, value))
        return true;
    SetError(kErrIllegalType);
    return false;
}

bool ChannelSetAttribute(Handle handle, int attrib, float value)
{
    ChannelPtr ch = FindChannel(handle);
    if (!ch)
        return false;
    if (!std::isfinite(value)) {
        SetError(kErrIllegalParam);
        return false;
    }
    SetError(kOk);
    switch (attrib) {
    case kAttribFreq:
        // 0 means the channel's own rate; the mixer's range is 1/16 to 16 times the device rate.
        ch->playFreq = value <= 0.0f ? static_cast<float>(ch->freq) : std::clamp(value, 100.0f, 768000.0f);
        return true;
    // A negative volume becomes 0, and the buffer length is held between 0 and 5 seconds.
    case kAttribVolume: ch->volume = std::max(0.0f, value); return true;
    case kAttribBuffer: ch->bufferSeconds = std::clamp(value, 0.0f, 5.0f); return true;
    case kAttribBitrate:
    case kAttribVbr: SetError(kErrIllegalType); return false;  // read-only
    default: break;
    }
    std::lock_guard<std::mutex> lock(ch->lock);
    if (ch->source && ch->source->SetAttribute(attrib, value))
        return true;
    SetError(kErrIllegalType);
    return false;
}

// Pulls up to frames frames and runs each chunk through the chain as it arrives; the loop stops
// early when the source has nothing ready (0) and marks the end when the source returns a negative
// count.
int ReadDecodeChannel(Channel& ch, float* out, int frames)
{
    std::lock_guard<std::mutex> lock(ch.lock);
    if (ch.freed || !ch.source) {
        SetError(kErrHandle);
        return -1;
    }
    if (ch.sourceEnded) {
        SetError(kErrEnded);
        return -1;
    }
    int done = 0;
    try {
        while (done < frames) {
            const int got = ch.source->Read(out + static_cast<std::size_t>(done) * ch.chans, frames - done);
            if (got < 0) {
                ch.sourceEnded = true;
                break;
            }
            if (got == 0)
                break;
            RunChain(ch, out + static_cast<std::size_t>(done) * ch.chans, got);
            done += got;
        }
    } catch (...) {
        ch.sourceEnded = true;  // what a stage throws ends the stream here
    }
    // A join reported by the source fires kSyncJoin with the joined file's number.
    if (const std::uint32_t joined = ch.source->TakeJoin())
        FireSyncs(ch, kSyncJoin, joined);
    // endSyncSent makes the end sync fire once; SeekLocked clears it, so after a seek back it can
    // fire again.
    if (ch.sourceEnded && !ch.endSyncSent) {
        ch.endSyncSent = true;
        FireSyncs(ch, kSyncEnd, 0);
    }
    // Frames read before the end are still returned; -1 comes only from a call that read nothing.
    if (done == 0 && ch.sourceEnded) {
        SetError(kErrEnded);
        return -1;
    }
    SetError(kOk);
    return done;
}

int ChannelGetData(Handle handle, void* buffer, std::uint32_t lengthAndFlags)
{
    ChannelPtr ch = FindChannel(handle);
    if (!ch)
        return -1;
    if (!ch->decodeOnly) {
        SetError(kErrNotAvailable);
        return -1;
    }
    // Only the top bit is refused; kDataFloat and the other flag bits are ignored, since the
    // output is always float and only the masked length counts.
    if (!buffer || (lengthAndFlags & 0x80000000u)) {
        SetError(kErrIllegalParam);
        return -1;
    }
    const int frameBytes = ch->chans * static_cast<int>(sizeof(float));
    // The length is rounded down to whole frames, so 100 bytes of stereo give 12 frames; less than
    // one frame returns 0 without reading.
    const int frames = static_cast<int>((lengthAndFlags & kDataLengthMask) / static_cast<std::uint32_t>(frameBytes));
    if (frames == 0) {
        SetError(kOk);
        return 0;
    }
    const int got = ReadDecodeChannel(*ch, static_cast<float*>(buffer), frames);
    return got < 0 ? -1 : got * frameBytes;
}

std::string ChannelGetTags(Handle handle, int type)
{
    ChannelPtr ch = FindChannel(handle);
    if (!ch)
        return {};
    std::lock_guard<std::mutex> lock(ch->lock);
    std::string block = ch->source ? ch->source->Tags(type) : std::string();
    SetError(block.empty() ? kErrNotAvailable : kOk);
    return block;
}

}  // namespace audio

namespace audio {

bool StreamQueueNextFile(Handle decode, const std::string& path)
{
    ChannelPtr ch = FindChannel(decode);
    if (!ch)
        return false;
    if (!ch->decodeOnly) {
        SetError(kErrNotDecode);
        return false;
    }
    std::unique_ptr<StreamSource> next;
    // An empty path passes a null source to QueueNext, which drops whatever was queued.
    if (!path.empty()) {
        // Opened here, on the caller's thread, so the decode stage never waits for it.
        next = OpenFileSource(path);
        if (!next)
            return false;
    }
    std::lock_guard<std::mutex> lock(ch->lock);
    if (!ch->source) {
        SetError(kErrHandle);
        return false;
    }
    SetError(kOk);
    // The error is cleared first so that a QueueNext failure which sets no error of its own can be
    // told apart and reported as kErrNotAvailable.
    if (!ch->source->QueueNext(std::move(next))) {
        if (AudioErrorCode() == kOk)
            SetError(kErrNotAvailable);
        return false;
    }
    SetError(kOk);
    return true;
}

bool ChannelDropBuffered(Handle handle)
{
    ChannelPtr ch = FindChannel(handle);
    if (!ch)
        return false;
    // Empties the not-yet-mixed frames without moving the source; for a playing channel the
    // mixer's queued audio goes too.
    std::lock_guard<std::mutex> lock(ch->lock);
    ClearPlaybackBuffer(*ch);
    if (ch->state.load() == kStatePlaying)
        MixerDiscardQueued();
    SetError(kOk);
    return true;
}

}  // namespace audio
