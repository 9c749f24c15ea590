// What the device hears: conversion to the device rate without aliasing or
// distortion, channel layouts folded to stereo at their standard levels, and
// the Rate parameter through a band-limited resampler. The "No sound" device
// is listened to through the device monitor.
#include <atomic>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <thread>

#include "AudioTestSupport.h"
#include "SpectrumTools.h"
#include "audio/Device.h"

using namespace audio;
using namespace audiotest;

namespace {

// Shared between the test thread and the device monitor callback: frames holds interleaved stereo,
// count is how many frames have been written so far, and armed decides whether the callback
// records anything at all.
struct Capture {
    std::vector<float> frames;   // stereo, sized up front: the monitor never allocates
    std::atomic<std::size_t> count{0};
    std::atomic<bool> armed{false};
};

// The monitor is registered with a null user pointer, so the callback reaches the capture through
// this global; each test resets frames and count before arming it.
Capture g_capture;

// Appends up to count stereo frames after those already captured, clipped to the room left, so a
// full buffer simply stops recording; with 100 frames of room and a 256-frame block, only 100 are
// copied and count reaches the end.
void OnDeviceBlock(const float* frames, int count, void*)
{
    if (!g_capture.armed.load())
        return;
    // Load, copy, then store: count advances only after the samples are in place, so a reader that
    // sees the new count also sees those frames.
    const std::size_t at = g_capture.count.load();
    const std::size_t room = g_capture.frames.size() / 2 - at;
    const std::size_t n = std::min(room, static_cast<std::size_t>(count));
    std::copy(frames, frames + n * 2, g_capture.frames.begin() + static_cast<std::ptrdiff_t>(at * 2));
    g_capture.count.store(at + n);
}

// Plays `path` and returns `seconds` of device output starting `skip`
// seconds in, heard without an underrun (retried on a busy machine).
std::vector<float> HearFile(const std::string& path, double skip, double seconds, float rateFactor = 1.0f)
{
    // Capture sizes and slice offsets are in device frames, so they use the device rate, not the
    // file's.
    const int rate = DeviceSampleRate();
    // Up to four attempts; an attempt is dropped if an underrun happened or too few frames
    // arrived, and an empty vector after all four tells the caller there was no clean capture.
    for (int attempt = 0; attempt < 4; ++attempt) {
        const Handle h = StreamCreateFile(path, 0);
        // A file that will not open gives an empty result at once, without retrying.
        if (h == 0)
            return {};
        if (rateFactor != 1.0f) {
            ChannelInfo info;
            ChannelGetInfo(h, &info);
            // Rate is scaled from the file's own frequency: a 44100 Hz file with factor 1.5 plays
            // at 66150 Hz.
            ChannelSetAttribute(h, kAttribFreq, static_cast<float>(info.freq) * rateFactor);
        }
        // One spare second beyond skip plus seconds: skip 0.5 and seconds 1.0 at 48000 Hz give
        // 120000 frames, or 240000 zeroed floats.
        g_capture.frames.assign(static_cast<std::size_t>((skip + seconds) * rate + rate) * 2, 0.0f);
        g_capture.count = 0;
        DeviceSetMonitor(OnDeviceBlock, nullptr);
        ChannelPlay(h, false);
        // Arm once this channel is heard: skip leading silence in the ring.
        WaitFor([&] { return ChannelGetPosition(h) > 0; }, 5.0);
        // The underrun count is sampled before arming, so only underruns during the captured span
        // disqualify the attempt.
        const std::uint64_t underruns = AudioUnderrunCount();
        g_capture.armed = true;
        // want counts frames from arming; skip is cut from the front of the capture afterwards,
        // and seconds is kept.
        const auto want = static_cast<std::size_t>((skip + seconds) * rate);
        // The timeout allows the audio's own length plus ten seconds; if it runs out, count stays
        // below want and the next attempt starts.
        WaitFor([&] { return g_capture.count.load() >= want; }, skip + seconds + 10.0);
        // Disarmed before the stream is freed, so later device blocks do not change count while it
        // is checked and sliced.
        g_capture.armed = false;
        const bool clean = AudioUnderrunCount() == underruns;
        StreamFree(h);
        if (clean && g_capture.count.load() >= want) {
            // The slice starts skip seconds into the capture: skip 0.4 at 48000 Hz is 19200
            // frames, an offset of 38400 floats.
            const auto from = static_cast<std::ptrdiff_t>(skip * rate) * 2;
            return std::vector<float>(g_capture.frames.begin() + from,
                                      g_capture.frames.begin() + from + static_cast<std::ptrdiff_t>(seconds * rate) * 2);
        }
    }
    return {};
}

// A float WAV with a speaker mask (WAVE_FORMAT_EXTENSIBLE).
bool WriteMaskedWav(const std::string& path, const std::vector<float>& samples, int rate, int channels,
                    std::uint32_t mask)
{
    std::ofstream f(path, std::ios::binary);
    auto u32 = [&](std::uint32_t v) { f.write(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&](std::uint16_t v) { f.write(reinterpret_cast<const char*>(&v), 2); };
    // Data size for 32-bit float samples; the RIFF size of 60 plus data covers WAVE (4 bytes), the
    // fmt chunk with its header (8 + 40) and the data header (8): 4 + 48 + 8 = 60.
    const auto bytes = static_cast<std::uint32_t>(samples.size() * 4);
    f.write("RIFF", 4);
    u32(60 + bytes);
    f.write("WAVEfmt ", 8);
    // The 40-byte fmt body is the 16 basic bytes, a 2-byte extension size and 22 bytes of
    // extension.
    u32(40);
    // Format tag for the extensible layout named above; the actual sample type comes from the
    // subformat GUID written below.
    u16(0xFFFE);
    u16(static_cast<std::uint16_t>(channels));
    u32(static_cast<std::uint32_t>(rate));
    // Byte rate and block align follow from 4 bytes per sample: 48000 Hz with 6 channels gives
    // 1152000 bytes per second and 24 bytes per frame.
    u32(static_cast<std::uint32_t>(rate * channels * 4));
    u16(static_cast<std::uint16_t>(channels * 4));
    u16(32);
    // Extension of 22 bytes: valid bits (2), speaker mask (4) and the GUID (16).
    u16(22);
    u16(32);
    u32(mask);
    // KSDATAFORMAT_SUBTYPE_IEEE_FLOAT
    const unsigned char guid[16] = {0x03, 0, 0, 0, 0, 0, 0x10, 0, 0x80, 0, 0, 0xAA, 0, 0x38, 0x9B, 0x71};
    f.write(reinterpret_cast<const char*>(guid), 16);
    f.write("data", 4);
    u32(bytes);
    f.write(reinterpret_cast<const char*>(samples.data()), bytes);
    // True only if every write succeeded, since the stream state is checked after the last one.
    return static_cast<bool>(f);
}

// Clears the device monitor before the engine fixture tears down, so OnDeviceBlock is not called
// while the next test is resetting the capture.
class OutputFidelityTest : public EngineTest {
protected:
    void TearDown() override
    {
        DeviceSetMonitor(nullptr, nullptr);
        EngineTest::TearDown();
    }
};

TEST_F(OutputFidelityTest, NoSoundRunsAtTheUsualServerRate)
{
    // Every HearFile capture here is sized and sliced at this rate, and the layout test analyses
    // its output at 48000 as well.
    EXPECT_EQ(DeviceSampleRate(), 48000);
}

TEST_F(OutputFidelityTest, UltrasonicToneLeavesNoAliasBelow20kHz)
{
    // A 40 kHz tone at 96 kHz lies above the 24 kHz limit of a 48 kHz device; a resampler that let
    // it through would fold it to 48 − 40 = 8 kHz, inside the band that is checked.
    const std::string path = dir.File("ultra.wav");
    ASSERT_TRUE(WriteFloatWav(path, Tone(40000.0, 1.0, 96000, 2, 2.5), 96000, 2));
    const std::vector<float> out = HearFile(path, 0.5, 1.0);
    ASSERT_FALSE(out.empty()) << "no clean capture";
    for (int c = 0; c < 2; ++c) {
        const Spectrum s = SpectrumOf(out, c, DeviceSampleRate());
        const double worst = PeakDb(s, 20.0, 20000.0);
        std::printf("alias: strongest component below 20 kHz, channel %d: %.1f dBFS\n", c, worst);
        EXPECT_LT(worst, -90.0);
    }
}

// heardHz is hz times rateFactor, the pitch expected at the device; maxThdN is the THD+N ceiling
// in dB.
struct ToneCase {
    const char* name;
    int fileRate;
    double hz;
    float rateFactor;   // the Rate parameter
    double heardHz;
    double maxThdN;
};

TEST_F(OutputFidelityTest, TonesComeOutCleanAtTheDeviceRate)
{
    // Rate 0.75 plays a 48 kHz file at 36000 Hz, so its 2000 Hz tone is heard at 1500 Hz; Rate 1.5
    // turns 1000 Hz into 1500 Hz.
    const ToneCase cases[] = {
        {"44.1 kHz file at 48 kHz", 44100, 1000.0, 1.0f, 1000.0, -90.0},
        {"96 kHz file at 48 kHz", 96000, 1000.0, 1.0f, 1000.0, -90.0},
        {"Rate 1.5", 44100, 1000.0, 1.5f, 1500.0, -80.0},
        {"Rate 0.75", 48000, 2000.0, 0.75f, 1500.0, -80.0},
    };
    for (const ToneCase& tc : cases) {
        SCOPED_TRACE(tc.name);
        const std::string path = dir.File("tone.wav");
        ASSERT_TRUE(WriteFloatWav(path, Tone(tc.hz, 0.5, tc.fileRate, 2, 3.0), tc.fileRate, 2));
        const std::vector<float> out = HearFile(path, 0.4, 1.0, tc.rateFactor);
        ASSERT_FALSE(out.empty()) << "no clean capture";
        const Spectrum s = SpectrumOf(out, 0, DeviceSampleRate());
        // Level must match the written 0.5 (about −6.02 dBFS) within 0.2 dB, so resampling has to
        // keep the gain as well as the pitch.
        EXPECT_NEAR(Db(ToneLevel(s, tc.heardHz)), Db(0.5), 0.2);
        const double thdn = ThdN(s, tc.heardHz);
        std::printf("THD+N, %s: %.1f dB\n", tc.name, thdn);
        EXPECT_LT(thdn, tc.maxThdN);
    }
}

struct LayoutCase {
    const char* name;
    std::uint32_t mask;
    // Per channel in mask order: expected level on the left and right of a
    // tone at 1.0 on that channel.
    std::vector<std::pair<double, double>> gains;
};

TEST_F(OutputFidelityTest, EveryChannelOfALayoutLandsOnItsSide)
{
    // The half-power share per side: 1/√2 is about −3.01 dB.
    const double h = M_SQRT1_2;
    const LayoutCase cases[] = {
        // FL FR FC LFE SL SR
        {"5.1", 0x60F, {{1, 0}, {0, 1}, {h, h}, {h, h}, {h, 0}, {0, h}}},
        // FL FR FC LFE BL BR SL SR
        {"7.1", 0x63F, {{1, 0}, {0, 1}, {h, h}, {h, h}, {h, 0}, {0, h}, {h, 0}, {0, h}}},
        // FL FR BL BR
        {"quad", 0x33, {{1, 0}, {0, 1}, {h, 0}, {0, h}}},
        // FL FR FC SL SR
        {"5.0", 0x607, {{1, 0}, {0, 1}, {h, h}, {h, 0}, {0, h}}},
    };
    // At 0.1 per channel, even the 7.1 left side (1 + 4 × 0.707 ≈ 3.83 times the level, about
    // 0.38) stays below full scale; measured levels are divided by it to give gains.
    const double level = 0.1;
    for (const LayoutCase& lc : cases) {
        SCOPED_TRACE(lc.name);
        const int channels = static_cast<int>(lc.gains.size());
        const int rate = 48000;
        const double seconds = 2.5;
        // Tones 600 Hz apart (the LFE one low), each on one channel.
        std::vector<double> freqs;
        // Channel c gets 400 + 600c Hz (400, 1000, 1600, …), except that the fourth channel gets
        // 60 Hz when the mask has that bit; gaps of 600 Hz keep each tone far outside the 17 bins
        // ToneLevel sums around the others.
        for (int c = 0; c < channels; ++c)
            freqs.push_back(lc.mask & 0x8 && c == 3 ? 60.0 : 400.0 + 600.0 * c);
        // Interleaved layout: the sample of channel c in frame i sits at i * channels + c.
        std::vector<float> pcm(static_cast<std::size_t>(seconds * rate) * static_cast<std::size_t>(channels));
        for (std::size_t i = 0; i < pcm.size() / static_cast<std::size_t>(channels); ++i)
            for (int c = 0; c < channels; ++c)
                pcm[i * static_cast<std::size_t>(channels) + static_cast<std::size_t>(c)] =
                    static_cast<float>(level * std::sin(2.0 * M_PI * freqs[static_cast<std::size_t>(c)] *
                                                        static_cast<double>(i) / rate));
        const std::string path = dir.File(std::string("layout") + std::to_string(channels) + ".wav");
        ASSERT_TRUE(WriteMaskedWav(path, pcm, rate, channels, lc.mask));
        const std::vector<float> out = HearFile(path, 0.4, 1.2);
        ASSERT_FALSE(out.empty()) << "no clean capture";
        const Spectrum left = SpectrumOf(out, 0, rate);
        const Spectrum right = SpectrumOf(out, 1, rate);
        for (int c = 0; c < channels; ++c) {
            SCOPED_TRACE("channel " + std::to_string(c));
            const auto [gl, gr] = lc.gains[static_cast<std::size_t>(c)];
            const double f = freqs[static_cast<std::size_t>(c)];
            const double l = ToneLevel(left, f) / level;
            const double r = ToneLevel(right, f) / level;
            // A zero gain means the channel must be missing from that side: more than 60 dB below
            // the written level, rather than within 0.3 dB of a gain.
            if (gl > 0)
                EXPECT_NEAR(Db(l), Db(gl), 0.3);
            else
                EXPECT_LT(Db(l), -60.0);
            if (gr > 0)
                EXPECT_NEAR(Db(r), Db(gr), 0.3);
            else
                EXPECT_LT(Db(r), -60.0);
        }
    }
}

}  // namespace

namespace {

// heardFrames is the capture count when the end sync ran; channel stays 0 until then and is what
// the test waits on.
struct EndRecord {
    std::atomic<std::size_t> heardFrames{0};
    std::atomic<Handle> channel{0};
};

// Stores the count before the channel, and the test waits on the channel, so once channel is
// nonzero the count is already in place.
void OnEndHeard(Handle, Handle channel, std::uint32_t, void* user)
{
    auto* rec = static_cast<EndRecord*>(user);
    rec->heardFrames = g_capture.count.load();
    rec->channel = channel;
}

TEST_F(OutputFidelityTest, EndIsAnnouncedWhenTheLastFrameIsHeard)
{
    const std::string path = dir.File("short.wav");
    ASSERT_TRUE(WriteFloatWav(path, Tone(1000.0, 0.5, 44100, 2, 1.0), 44100, 2));
    const int rate = DeviceSampleRate();
    for (int attempt = 0; attempt < 3; ++attempt) {
        const Handle h = StreamCreateFile(path, 0);
        ASSERT_NE(h, 0u);
        EndRecord rec;
        ASSERT_NE(ChannelSetSync(h, kSyncEnd, 0, OnEndHeard, &rec), 0u);
        // Four seconds of room at the device rate; the end comes after about one, and the wait
        // below runs a quarter second past it.
        g_capture.frames.assign(static_cast<std::size_t>(rate) * 2 * 4, 0.0f);
        g_capture.count = 0;
        // Armed before the monitor and playback start, so the count is taken from the device's
        // first frame and the sync's count can be compared with frame indices here.
        g_capture.armed = true;
        DeviceSetMonitor(OnDeviceBlock, nullptr);
        const std::uint64_t underruns = AudioUnderrunCount();
        ASSERT_TRUE(ChannelPlay(h, false));
        ASSERT_TRUE(WaitFor([&] { return rec.channel.load() != 0; }, 6.0));
        // Let the capture run on past the end.
        const std::size_t atEnd = rec.heardFrames.load();
        // Capture a quarter second past the end, so the last audible frame can be located by
        // scanning.
        WaitFor([&] { return g_capture.count.load() > atEnd + static_cast<std::size_t>(rate) / 4; }, 3.0);
        g_capture.armed = false;
        EXPECT_EQ(rec.channel.load(), h);
        EXPECT_EQ(ChannelIsActive(h), kStateStopped);
        StreamFree(h);
        if (AudioUnderrunCount() != underruns)
            continue;  // a busy machine: the timing says nothing
        std::size_t last = 0;
        const std::size_t captured = g_capture.count.load();
        // last ends as one past the final left sample whose magnitude is above 1e-4.
        for (std::size_t i = 0; i < captured; ++i) {
            if (std::fabs(g_capture.frames[i * 2]) > 1e-4f)
                last = i + 1;
        }
        ASSERT_GT(last, 0u);
        // Positive when the sync came after the last sound: at 48000 Hz, 960 frames late is 20 ms.
        const double lateMs = (static_cast<double>(atEnd) - static_cast<double>(last)) * 1000.0 / rate;
        std::printf("end announced %.1f ms after the last frame was heard\n", lateMs);
        // Accepts a sync up to 1 ms before the last audible frame and up to 50 ms after it.
        EXPECT_GE(lateMs, -1.0);
        EXPECT_LE(lateMs, 50.0);
        return;
    }
    GTEST_SKIP() << "every attempt had an underrun";
}

}  // namespace
