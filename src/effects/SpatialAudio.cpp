/*
 * Renders stereo input binaurally by feeding it to virtual speakers, each convolved with the
 * head-related filter pair nearest its direction in a SOFA set read with libmysofa. SpatialInit
 * builds an HrtfTable for one sample rate outside the engine mutex and swaps it in under the lock;
 * the mixing-thread entry only try-locks and leaves the block dry when the lock is busy or nothing
 * is ready. SpatialEngine::Process gathers incoming frames into blocks of kSpatialFrame, renders
 * each through RenderBlock into a ring queue, and pays out the queue's oldest frames blended with
 * the dry input. Restart preloads one block of silence, so the wet signal lags by one block. Mode
 * 0 uses two speakers; any other mode uses five, or six with the rear centre.
 */
#include "effects/SpatialAudio.h"

#include "effects/EffectParams.h"
#include "effects/PartitionedConvolution.h"
#include "i18n/Translations.h"

#include <mysofa.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <sys/stat.h>
#include <vector>

namespace {

constexpr int kParamBlend = 30;
constexpr int kParamWidth = 31;
constexpr int kParamRotation = 32;
constexpr int kParamX = 35;
constexpr int kParamY = 36;
constexpr int kParamZ = 37;
// Capacity for frames left over between calls that do not yet fill a block.
constexpr int kStaging = 256;
// Ring queue length in frames per channel; rendering stops while it lacks room for another block.
constexpr int kQueue = 16384;
// Mode 0 uses slots 0 and 1; slot 5 only with the rear centre on.
constexpr int kSpeakers = 6;
constexpr double kPi = 3.14159265358979323846;

// Relaxed load: each parameter is read on its own, with no ordering against the others.
float Param(int id) { return g_effectValues[id].load(std::memory_order_relaxed); }

// Every measured direction of the set with its two filters at one rate.
struct HrtfTable {
    PartitionFft fft{kSpatialFrame};
    std::vector<float> directions;  // x front, y left, z up; unit length
    std::vector<PartitionedFilter> ears[2];
    int partitions = 1;

    // Both vectors are unit length, so the largest dot product is the smallest angle; ties keep
    // the earlier direction, and an empty set returns 0.
    int Nearest(const float d[3]) const
    {
        // Spec frame (x right, y up, -z ahead) into the SOFA frame.
        const float front = -d[2], left = -d[0], up = d[1];
        int best = 0;
        float bestDot = -2.0f;
        for (std::size_t m = 0; m * 3 < directions.size(); ++m) {
            const float dot = directions[3 * m] * front + directions[3 * m + 1] * left + directions[3 * m + 2] * up;
            if (dot > bestDot) {
                bestDot = dot;
                best = static_cast<int>(m);
            }
        }
        return best;
    }
};

struct VirtualSpeaker {
    InputHistory history;
    OutputTail ears[2];
    void Reset(const HrtfTable& table)
    {
        // History depth comes from the table, matching the partition count of every filter it
        // holds.
        history.Reset(table.partitions, table.fft.bins());
        for (OutputTail& ear : ears)
            ear.Reset(kSpatialFrame);
    }
    void Clear()
    {
        history.Clear();
        for (OutputTail& ear : ears)
            ear.Clear();
    }
    // One mono block from `azimuth` into the two ear blocks.
    void Render(HrtfTable& table, const float* input, float azimuth, float* left, float* right)
    {
        float direction[3];
        // The direction is recomputed from the current X, Y and Z each block, and the nearest
        // measured filter is used with no interpolation between neighbours.
        SpeakerDirection(azimuth, Param(kParamX), Param(kParamY), Param(kParamZ), direction);
        const int m = table.Nearest(direction);
        // Forward writes into history.Next() before either ear renders, so Ago(0) is this block
        // and both ears share one input spectrum.
        table.fft.Forward(input, kSpatialFrame, history.Next());
        ears[0].Render(table.fft, history, table.ears[0][m], left);
        ears[1].Render(table.fft, history, table.ears[1][m], right);
    }
};

struct SpatialEngine {
    std::mutex lock;  // held while built or switched; the mixing thread only tries it
    bool ready = false;
    int sampleRate = 0;
    int mode = 0;
    std::atomic<bool> rearCenter{true};
    std::unique_ptr<HrtfTable> table;
    VirtualSpeaker speakers[kSpeakers];
    float staging[2][kStaging] = {};
    // Count of frames in staging.
    int staged = 0;
    std::vector<float> queue[2];
    // Read position in the queue; queued counts frames from there.
    int queueStart = 0;
    int queued = 0;
    float input[2][kSpatialFrame] = {};
    float speakerIn[kSpatialFrame] = {};
    float ear[2][kSpatialFrame] = {};
    float sum[2][kSpatialFrame] = {};
    std::string errorText;  // UI thread only

    // Queued is set to one block of zeros, giving Process output to pay out while the first real
    // block is gathered.
    void Restart()
    {
        staged = 0;
        queueStart = 0;
        queued = kSpatialFrame;
        for (auto& q : queue)
            std::fill(q.begin(), q.end(), 0.0f);
        for (VirtualSpeaker& s : speakers)
            s.Clear();
    }

    // Renders speakerIn through the given slot and adds both ears into sum, scaled by gain.
    void Speaker(int index, float azimuth, float gain)
    {
        speakers[index].Render(*table, speakerIn, azimuth, ear[0], ear[1]);
        for (int i = 0; i < kSpatialFrame; ++i) {
            sum[0][i] += ear[0][i] * gain;
            sum[1][i] += ear[1][i] * gain;
        }
    }

    void RenderBlock()
    {
        const float width = Param(kParamWidth);
        const float rotation = Param(kParamRotation);
        const float* l = input[0];
        const float* r = input[1];
        // sum is one contiguous 2 × kSpatialFrame array, so one fill clears both ears.
        std::fill(&sum[0][0], &sum[0][0] + 2 * kSpatialFrame, 0.0f);
        float scale;
        if (mode == 0) {
            std::copy(l, l + kSpatialFrame, speakerIn);
            // With width 30 and rotation 0 the pair sits at -30 and +30 degrees.
            Speaker(0, -width - rotation, 1.0f);
            std::copy(r, r + kSpatialFrame, speakerIn);
            Speaker(1, width - rotation, 1.0f);
            scale = 0.707f;
        } else {
            const bool rear = rearCenter.load(std::memory_order_relaxed);
            // With width 30, rear gives sides at 165 degrees and no rear gives 99.9.
            const float side = rear ? 180.0f - 0.5f * width : 90.0f + 0.33f * width;
            std::copy(l, l + kSpatialFrame, speakerIn);
            Speaker(0, rotation - width, 0.9f);
            std::copy(r, r + kSpatialFrame, speakerIn);
            Speaker(1, rotation + width, 0.9f);
            for (int i = 0; i < kSpatialFrame; ++i)
                speakerIn[i] = 0.6f * (l[i] + r[i]) * 0.5f;
            Speaker(2, rotation, 0.7f);
            // Works out to l - 0.5r, and the right surround below to r - 0.5l.
            for (int i = 0; i < kSpatialFrame; ++i)
                speakerIn[i] = 0.5f * l[i] + (l[i] - r[i]) * 0.5f;
            Speaker(3, rotation - side, 1.0f);
            for (int i = 0; i < kSpatialFrame; ++i)
                speakerIn[i] = 0.5f * r[i] - (l[i] - r[i]) * 0.5f;
            Speaker(4, rotation + side, 1.0f);
            if (rear) {
                for (int i = 0; i < kSpatialFrame; ++i)
                    speakerIn[i] = 0.9f * (l[i] + r[i]) * 0.5f;
                Speaker(5, rotation + 180.0f, 1.0f);
            }
            scale = rear ? 0.33f : 0.38f;
        }
        // Writes continue after the last queued frame, wrapping at kQueue.
        int at = (queueStart + queued) % kQueue;
        for (int i = 0; i < kSpatialFrame; ++i) {
            queue[0][at] = sum[0][i] * scale;
            queue[1][at] = sum[1][i] * scale;
            at = at + 1 == kQueue ? 0 : at + 1;
        }
        queued += kSpatialFrame;
    }

    void Process(float* frames, int count, float blend)
    {
        int used = 0;
        // A block is rendered only when staged plus new frames fill one and the queue has room for
        // it.
        while (staged + (count - used) >= kSpatialFrame && queued + kSpatialFrame <= kQueue) {
            // Staged frames go first, then the block is completed from this call's frames.
            for (int c = 0; c < 2; ++c)
                std::copy(staging[c], staging[c] + staged, input[c]);
            for (int i = staged; i < kSpatialFrame; ++i, ++used) {
                input[0][i] = frames[2 * used];
                input[1][i] = frames[2 * used + 1];
            }
            staged = 0;
            RenderBlock();
        }
        // Leftover frames are staged, at most kStaging in all.
        for (; used < count && staged < kStaging; ++used, ++staged) {
            staging[0][staged] = frames[2 * used];
            staging[1][staged] = frames[2 * used + 1];
        }
        // When fewer frames are queued than requested, the rest keep their dry values.
        const int k = std::min(count, queued);
        for (int i = 0; i < k; ++i) {
            float* frame = frames + 2 * i;
            for (int c = 0; c < 2; ++c) {
                const float wet = queue[c][queueStart];
                // A blend of 1 or more is fully wet; 0.25 mixes one quarter wet with three
                // quarters dry.
                frame[c] = blend >= 1.0f ? wet : blend * wet + (1.0f - blend) * frame[c];
            }
            queueStart = queueStart + 1 == kQueue ? 0 : queueStart + 1;
        }
        queued -= k;
    }
};

SpatialEngine& Engine()
{
    // A function-local static, so it is built on first use, and C++ makes that first construction
    // thread-safe.
    static SpatialEngine engine;
    return engine;
}

std::string Format(const char* key, const std::string& a, int b = 0, int c = 0)
{
    char text[512];
    // Extra arguments the translated format does not use are ignored by snprintf; text over 511
    // characters is cut.
    std::snprintf(text, sizeof text, Translate(key), a.c_str(), b, c);
    return text;
}

std::unique_ptr<HrtfTable> LoadTable(const std::string& path, int rate, std::string* error)
{
    struct stat info {};
    // Only an existing regular file is opened.
    if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
        *error = Format("The HRTF set %s was not found. Install the libmysofa data package or set "
                        "CORVANE_SOFA_FILE to a SOFA file.", path);
        return nullptr;
    }
    // A rate outside 8000 to 384000 Hz is refused before libmysofa is called, reported with
    // MYSOFA_INVALID_FORMAT.
    if (rate < 8000 || rate > 384000) {
        char text[256];
        std::snprintf(text, sizeof text,
                      Translate("HRTF creation failed (error %d, sample rate %d Hz). The audio format may be unsupported."),
                      MYSOFA_INVALID_FORMAT, rate);
        *error = text;
        return nullptr;
    }
    int length = 0, err = 0;
    // libmysofa's easy API resamples the filters to rate and reports their length in samples
    // through length.
    MYSOFA_EASY* easy = mysofa_open(path.c_str(), static_cast<float>(rate), &length, &err);
    if (!easy || length <= 0) {
        if (easy)
            mysofa_close(easy);
        char text[512];
        if (err == MYSOFA_READ_ERROR || err == MYSOFA_INVALID_FORMAT || err == MYSOFA_UNSUPPORTED_FORMAT ||
            err == MYSOFA_INTERNAL_ERROR)
            std::snprintf(text, sizeof text,
                          Translate("The HRTF set %s could not be read (error %d). It may be damaged or not a SOFA file."),
                          path.c_str(), err);
        else
            std::snprintf(text, sizeof text,
                          Translate("HRTF creation failed (error %d, sample rate %d Hz). The audio format may be unsupported."),
                          err, rate);
        *error = text;
        return nullptr;
    }
    auto table = std::make_unique<HrtfTable>();
    const MYSOFA_HRTF* hrtf = easy->hrtf;
    const int count = static_cast<int>(hrtf->M);
    std::vector<float> taps[2];
    for (auto& t : taps)
        t.assign(length + rate / 100, 0.0f);  // room for a delay of up to 10 ms
    table->directions.reserve(static_cast<std::size_t>(count) * 3);
    for (int m = 0; m < count; ++m) {
        const float* p = hrtf->SourcePosition.values + static_cast<std::size_t>(m) * hrtf->C;
        const float norm = std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
        // Zero-length positions are skipped before anything is pushed, keeping directions and both
        // ears vectors index-aligned.
        if (norm <= 0.0f)
            continue;
        float delay[2] = {};
        std::fill(taps[0].begin(), taps[0].end(), 0.0f);
        std::fill(taps[1].begin(), taps[1].end(), 0.0f);
        std::vector<float> l(length), r(length);
        // The delays come back in seconds and are applied below as a leading shift.
        mysofa_getfilter_float_nointerp(easy, p[0], p[1], p[2], l.data(), r.data(), &delay[0], &delay[1]);
        const std::vector<float>* ir[2] = {&l, &r};
        for (int e = 0; e < 2; ++e) {
            // Seconds times rate gives samples, clamped to the 10 ms headroom: 0.0005 s at 48000
            // Hz shifts by 24 taps.
            const int shift = std::clamp(static_cast<int>(std::lround(delay[e] * rate)), 0, rate / 100);
            std::copy(ir[e]->begin(), ir[e]->end(), taps[e].begin() + shift);
            table->ears[e].push_back(MakePartitionedFilter(table->fft, taps[e].data(), static_cast<int>(taps[e].size())));
        }
        table->directions.insert(table->directions.end(), {p[0] / norm, p[1] / norm, p[2] / norm});
    }
    mysofa_close(easy);
    if (table->ears[0].empty()) {
        char text[256];
        std::snprintf(text, sizeof text,
                      Translate("HRTF creation failed (error %d, sample rate %d Hz). The audio format may be unsupported."),
                      MYSOFA_INVALID_DIMENSIONS, rate);
        *error = text;
        return nullptr;
    }
    // Every taps vector has length + rate / 100 samples, so all filters have the same partition
    // count as the first.
    table->partitions = table->ears[0].front().partitions;
    return table;
}

// The user pointer carries the channel count as an integer, not an address.
int ChannelsOf(void* user) { return static_cast<int>(reinterpret_cast<std::intptr_t>(user)); }

}  // namespace

std::string SofaFilePath()
{
    const char* path = std::getenv("CORVANE_SOFA_FILE");
    // A set but empty environment value falls back to the default path.
    return path && *path ? path : "/usr/share/libmysofa/default.sofa";
}

void SpeakerDirection(float azimuth, float x, float y, float z, float out[3])
{
    const double a = azimuth * kPi / 180.0;
    // A unit-circle point (sin a, 0, -cos a) minus the listener offset: azimuth 90 with zero
    // offset gives (1, 0, 0), to the right.
    const double d[3] = {std::sin(a) - x, -y, -std::cos(a) - z};
    const double length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    // When the listener sits on the speaker, straight ahead is used.
    if (length < 0.0001) {
        out[0] = 0.0f, out[1] = 0.0f, out[2] = -1.0f;
        return;
    }
    for (int i = 0; i < 3; ++i)
        out[i] = static_cast<float>(d[i] / length);
}

bool SpatialInit(int sampleRate)
{
    SpatialEngine& e = Engine();
    // Cleared even when the early return below keeps the current table.
    e.errorText.clear();
    {
        std::lock_guard<std::mutex> hold(e.lock);
        if (e.ready && e.sampleRate == sampleRate)
            return true;
    }
    // The set is read and transformed outside the lock; only the swap holds it.
    std::string error;
    std::unique_ptr<HrtfTable> table = LoadTable(SofaFilePath(), sampleRate, &error);
    // Declared before the lock guard so that it is destroyed after the guard releases the lock,
    // freeing the old table outside the lock.
    std::unique_ptr<HrtfTable> old;
    std::lock_guard<std::mutex> hold(e.lock);
    if (!table) {
        e.errorText = error;
        e.ready = false;
        // A failed load also drops the previous table, leaving the engine not ready.
        old = std::move(e.table);
        return false;
    }
    old = std::move(e.table);
    e.table = std::move(table);
    for (VirtualSpeaker& s : e.speakers)
        s.Reset(*e.table);
    // Queues are allocated here, off the mixing thread, so Process never allocates.
    for (auto& q : e.queue)
        q.assign(kQueue, 0.0f);
    e.Restart();
    // Mode and rear centre start from the stored parameters on each rebuild.
    e.mode = Param(kParamSpatialMode) >= 0.5f ? 1 : 0;
    e.rearCenter.store(Param(kParamSpatialRearCenter) >= 0.5f, std::memory_order_relaxed);
    e.sampleRate = sampleRate;
    e.ready = true;
    return true;
}

std::string SpatialErrorText() { return Engine().errorText; }

bool SpatialReady()
{
    std::lock_guard<std::mutex> hold(Engine().lock);
    return Engine().ready;
}

void SpatialSetMode(int mode)
{
    SpatialEngine& e = Engine();
    std::lock_guard<std::mutex> hold(e.lock);
    if (mode == e.mode)
        return;
    e.mode = mode;
    // A mode change clears queued audio and speaker state, since the speakers' inputs change.
    if (e.ready)
        e.Restart();
}

void SpatialSetRearCenter(bool on) { Engine().rearCenter.store(on, std::memory_order_relaxed); }

void SpatialProcess(float* frames, int count, float blend)
{
    SpatialEngine& e = Engine();
    if (count <= 0)
        return;
    // Never waits: while SpatialInit or SpatialSetMode holds the lock, the block passes dry.
    std::unique_lock<std::mutex> hold(e.lock, std::try_to_lock);
    if (!hold.owns_lock() || !e.ready)
        return;
    e.Process(frames, count, blend);
}

void SpatialDsp(audio::Handle, audio::Handle, void* buffer, std::uint32_t length, void* user)
{
    if (ChannelsOf(user) != 2)
        return;
    const float blend = Param(kParamBlend) / 100.0f;
    // A blend of zero or less leaves the buffer untouched without taking the lock.
    if (blend <= 0.0f)
        return;
    // length is in bytes; an interleaved stereo float frame is 8 bytes.
    SpatialProcess(static_cast<float*>(buffer), static_cast<int>(length / (2 * sizeof(float))), blend);
}
