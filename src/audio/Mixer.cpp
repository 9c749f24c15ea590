#include "audio/Mixer.h"

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

#include "audio/Device.h"
#include "audio/ReadAhead.h"
#include "audio/Syncs.h"

namespace audio {
namespace {

constexpr int kMixBlockFrames = 256;
constexpr int kScratchFrames = 4096;

struct MixerState {
    std::mutex mutex;                    // the list below
    std::vector<ChannelPtr> channels;
    std::thread thread;
    std::atomic<bool> running{false};
    std::atomic<bool> discardQueued{false};
    // Mixing-thread scratch, reused so that the loop never allocates.
    std::vector<ChannelPtr> snapshot;
    std::vector<float> mix;
    std::vector<float> scratch;
    std::vector<float> frameBuf;
};

MixerState g_mixer;

std::size_t RingCapacityFrames(const Channel& ch)
{
    return ch.ring.size() / static_cast<std::size_t>(ch.chans);
}

void RingPush(Channel& ch, const float* src, std::size_t frames)
{
    const std::size_t cap = RingCapacityFrames(ch);
    const std::size_t c = static_cast<std::size_t>(ch.chans);
    std::size_t at = (ch.ringStart + ch.ringFrames) % cap;
    for (std::size_t done = 0; done < frames;) {
        const std::size_t n = std::min(frames - done, cap - at);
        std::memcpy(&ch.ring[at * c], src + done * c, n * c * sizeof(float));
        done += n;
        at = (at + n) % cap;
    }
    ch.ringFrames += frames;
}

void RingPop(Channel& ch, std::size_t frames)
{
    ch.ringStart = (ch.ringStart + frames) % RingCapacityFrames(ch);
    ch.ringFrames -= frames;
}

// Pulls up to `frames` from the source into the playback buffer. Channel lock
// held. Sources below are read ahead on their own threads (or are stages that
// must run here, like tempo), so this only takes what the next block needs.
void FillPlaybackBuffer(Channel& ch, std::size_t frames)
{
    if (ch.ring.empty())
        return;
    frames = std::min(frames, RingCapacityFrames(ch) - ch.ringFrames);
    auto& buf = g_mixer.scratch;
    const std::size_t scratchFrames = buf.size() / static_cast<std::size_t>(ch.chans);
    while (frames > 0 && !ch.sourceEnded) {
        const int want = static_cast<int>(std::min(frames, scratchFrames));
        const int got = ch.source->Read(buf.data(), want);
        if (got < 0) {
            ch.sourceEnded = true;
            break;
        }
        if (got == 0)
            break;  // the stage below has nothing ready
        // The chain runs later, on each block as it is mixed, so that a
        // change to an effect or the volume stage is heard at once.
        RingPush(ch, buf.data(), static_cast<std::size_t>(got));
        frames -= static_cast<std::size_t>(got);
    }
}

// The playback buffer as the converter's input.
struct RingInput : RenderConverter::Input {
    Channel& ch;
    explicit RingInput(Channel& c) : ch(c) {}
    const float* Peek(int max, int* frames) override
    {
        // The converter asks for what its filter needs; it is taken from the
        // stage below only now, so nothing runs far ahead of the device.
        if (ch.ringFrames < static_cast<std::size_t>(max) && !ch.sourceEnded)
            FillPlaybackBuffer(ch, static_cast<std::size_t>(max) - ch.ringFrames);
        const std::size_t run = std::min({static_cast<std::size_t>(max), ch.ringFrames,
                                          RingCapacityFrames(ch) - ch.ringStart});
        *frames = static_cast<int>(run);
        if (run == 0)
            return nullptr;
        float* front = &ch.ring[ch.ringStart * static_cast<std::size_t>(ch.chans)];
        if (ch.ringProcessed < run) {
            RunChain(ch, front + ch.ringProcessed * static_cast<std::size_t>(ch.chans),
                     static_cast<int>(run - ch.ringProcessed));
            ch.ringProcessed = run;
        }
        return front;
    }
    void Consume(int frames) override
    {
        RingPop(ch, static_cast<std::size_t>(frames));
        const auto n = static_cast<std::size_t>(frames);
        ch.ringProcessed = ch.ringProcessed > n ? ch.ringProcessed - n : 0;
    }
    bool Ended() override { return ch.sourceEnded; }
};

// Mixes `frames` device frames of one playing channel. Channel lock held.
// Returns how many frames it could produce.
int MixChannel(Channel& ch, float* mix, int frames)
{
    if (!ch.converter)
        return 0;
    const double playRate = ch.playFreq.load();
    const double step = playRate / DeviceSampleRate();
    const std::size_t need = static_cast<std::size_t>(frames * step) + RenderConverter::kChunkFrames;
    if (ch.ringFrames < need && !ch.sourceEnded)
        FillPlaybackBuffer(ch, need - ch.ringFrames);

    RingInput input(ch);
    float* stereo = g_mixer.frameBuf.data();
    const int produced = ch.converter->Render(input, stereo, frames, playRate);

    const float target = VolumeGain(ch.volume.load());
    const float start = ch.lastGain < 0.0f ? target : ch.lastGain;
    const float gainStep = (target - start) / static_cast<float>(frames);
    for (int i = 0; i < produced; ++i) {
        const float g = start + gainStep * static_cast<float>(i);
        mix[2 * i] += stereo[2 * i] * g;
        mix[2 * i + 1] += stereo[2 * i + 1] * g;
    }
    ch.lastGain = target;
    return produced;
}

void MixBlock(float* mix, int frames)
{
    std::memset(mix, 0, static_cast<std::size_t>(frames) * kDeviceChannels * sizeof(float));
    for (auto& chp : g_mixer.snapshot) {
        Channel& ch = *chp;
        const int state = ch.state.load();
        if (state != kStatePlaying && state != kStateStalled)
            continue;
        std::lock_guard<std::mutex> lock(ch.lock);
        if (ch.freed || ch.state.load() == kStatePaused || ch.state.load() == kStateStopped)
            continue;
        int produced = 0;
        try {
            produced = MixChannel(ch, mix, frames);
        } catch (...) {
            // A stage that throws ends its channel, never the program.
            ch.sourceEnded = true;
            ClearPlaybackBuffer(ch);
            ch.ringFrames = 0;
        }
        if (produced < frames) {
            if (ch.sourceEnded && ch.ringFrames == 0 && (!ch.converter || ch.converter->Drained())) {
                // The end is announced once its last frame has been heard.
                if (!ch.endSyncSent && !ch.endPending) {
                    ch.endPending = true;
                    ch.endHeardAt = DeviceFramesWritten() + static_cast<std::uint64_t>(produced);
                }
            } else {
                // A moment short (the stage below refilling after a seek) is
                // not a stall; a tenth of a second without enough is.
                ch.shortFrames += frames - produced;
                if (ch.shortFrames >= DeviceSampleRate() / 10)
                    ch.state = kStateStalled;
            }
        } else {
            ch.shortFrames = 0;
            if (state == kStateStalled)
                ch.state = kStatePlaying;
        }
    }
}

// Ends whose last frame the device has now played: the channel stops and
// its end syncs go out.
void DeliverHeardEnds()
{
    const std::uint64_t heard = DeviceFramesHeard();
    for (auto& chp : g_mixer.snapshot) {
        Channel& ch = *chp;
        std::lock_guard<std::mutex> lock(ch.lock);
        if (!ch.endPending || ch.freed || heard < ch.endHeardAt)
            continue;
        ch.endPending = false;
        ch.state = kStateStopped;
        if (!ch.endSyncSent) {
            ch.endSyncSent = true;
            FireSyncs(ch, kSyncEnd, 0);
        }
    }
}

}  // namespace

void RaiseThreadPriority(int priority)
{
    // Best effort: real-time scheduling needs a privilege we may not have.
    sched_param param{};
    param.sched_priority = priority;
    if (pthread_setschedparam(pthread_self(), SCHED_FIFO, &param) != 0)
        setpriority(PRIO_PROCESS, 0, -priority);
}

namespace {

void MixerLoop()
{
    RaiseThreadPriority();
    MarkMixingThread();
    while (g_mixer.running) {
        {
            std::lock_guard<std::mutex> lock(g_mixer.mutex);
            g_mixer.snapshot = g_mixer.channels;
        }
        if (g_mixer.discardQueued.exchange(false))
            DeviceDiscardQueued(0);   // the device keeps what its next take needs
        int wanted = DeviceFramesWanted();
        while (wanted > 0) {
            const int n = std::min(wanted, kMixBlockFrames);
            MixBlock(g_mixer.mix.data(), n);
            DeviceWrite(g_mixer.mix.data(), n);
            wanted -= n;
        }
        DeliverHeardEnds();
        g_mixer.snapshot.clear();
        DeviceWaitForSpace(20);
    }
}

}  // namespace

void RunChain(Channel& ch, float* samples, int frames)
{
    const auto bytes = static_cast<std::uint32_t>(frames * ch.chans * sizeof(float));
    for (auto& slot : ch.chain) {
        if (slot.proc)
            slot.proc(slot.handle, ch.handle, samples, bytes, slot.user);
        else if (slot.fx)
            slot.fx->Process(samples, frames, ch.chans, ch.freq);
    }
}

void ClearPlaybackBuffer(Channel& ch)
{
    ch.ringStart = 0;
    ch.ringFrames = 0;
    ch.ringProcessed = 0;
    if (ch.converter)
        ch.converter->Reset();
}

std::int64_t HeardPositionFrames(Channel& ch)
{
    double pending = static_cast<double>(ch.ringFrames);
    if (ch.converter)
        pending += ch.converter->HeldInputFrames(ch.playFreq.load());
    if (ch.state.load() == kStatePlaying)
        pending += DeviceQueuedFrames() * ch.playFreq.load() / DeviceSampleRate();
    const double speed = ch.source->SourceFramesPerOutputFrame();
    const std::int64_t sourcePos = ch.source->PositionFrames();
    const std::int64_t pos = sourcePos - static_cast<std::int64_t>(pending * speed);
    // What the device still holds from before a seek does not count; a source
    // that went back without one (into a following file) has no such floor.
    const std::int64_t floor = ch.mixedPosition.load();
    return sourcePos >= floor ? std::max(pos, floor) : std::max<std::int64_t>(pos, 0);
}

void MixerStart()
{
    if (g_mixer.running)
        return;
    g_mixer.mix.assign(kMixBlockFrames * kDeviceChannels, 0.0f);
    g_mixer.frameBuf.assign(kMixBlockFrames * kDeviceChannels, 0.0f);
    g_mixer.scratch.assign(static_cast<std::size_t>(kScratchFrames) * kMaxChannels, 0.0f);
    g_mixer.running = true;
    g_mixer.thread = std::thread(MixerLoop);
}

void MixerStop()
{
    if (!g_mixer.running)
        return;
    g_mixer.running = false;
    g_mixer.thread.join();
    std::lock_guard<std::mutex> lock(g_mixer.mutex);
    g_mixer.channels.clear();
}

void MixerAdd(const ChannelPtr& channel)
{
    std::lock_guard<std::mutex> lock(g_mixer.mutex);
    for (auto& c : g_mixer.channels) {
        if (c == channel)
            return;
    }
    g_mixer.channels.push_back(channel);
}

void MixerRemove(Handle handle)
{
    std::lock_guard<std::mutex> lock(g_mixer.mutex);
    std::erase_if(g_mixer.channels, [handle](const ChannelPtr& c) { return c->handle == handle; });
}

void MixerWake() { DeviceKick(); }

void MixerChannelStarting(const Channel& channel)
{
    {
        std::lock_guard<std::mutex> lock(g_mixer.mutex);
        for (const auto& c : g_mixer.channels) {
            const int state = c->state.load();
            if (c.get() != &channel && (state == kStatePlaying || state == kStateStalled))
                return;
        }
    }
    MixerDiscardQueued();
}

void MixerDiscardQueued()
{
    g_mixer.discardQueued = true;
    DeviceKick();
}

}  // namespace audio
