// Every sample rate the player may meet, through every tempo processor: low
// telephone rates, studio rates above 192 kHz that the stretchers cannot
// take as they are, and a DSD file (DSF container written here).
#include <chrono>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <thread>

#include "ProcessorTestSupport.h"
#include "TempoSignals.h"

using namespace audio;
using namespace tempo_test;

namespace {

// A stereo DSD64 DSF file holding a 1 kHz sine at half scale, made by a
// second-order sigma-delta modulator.
bool WriteDsd64Sine(const std::string& path, double seconds)
{
    constexpr std::uint32_t kDsdRate = 2822400;
    constexpr std::uint32_t kBlock = 4096;  // bytes per channel and block
    const auto samples = static_cast<std::uint64_t>(seconds * kDsdRate) / (kBlock * 8) * (kBlock * 8);
    const std::uint64_t bytesPerChannel = samples / 8;
    std::vector<std::uint8_t> bits(bytesPerChannel, 0);
    double i1 = 0.0, i2 = 0.0, y = 0.0;
    for (std::uint64_t n = 0; n < samples; ++n) {
        const double x = 0.5 * std::sin(2.0 * M_PI * 1000.0 * static_cast<double>(n) / kDsdRate);
        i1 += x - y;
        i2 += i1 - y;
        y = i2 >= 0.0 ? 1.0 : -1.0;
        if (y > 0.0)
            bits[n / 8] |= static_cast<std::uint8_t>(1u << (n % 8));  // least significant bit first
    }
    std::ofstream f(path, std::ios::binary);
    auto u32 = [&](std::uint32_t v) { f.write(reinterpret_cast<const char*>(&v), 4); };
    auto u64 = [&](std::uint64_t v) { f.write(reinterpret_cast<const char*>(&v), 8); };
    const std::uint64_t dataSize = 12 + bytesPerChannel * 2;
    f.write("DSD ", 4);
    u64(28);
    u64(28 + 52 + dataSize);
    u64(0);
    f.write("fmt ", 4);
    u64(52);
    u32(1);         // format version
    u32(0);         // DSD raw
    u32(2);         // stereo
    u32(2);         // channels
    u32(kDsdRate);
    u32(1);         // bits per sample: LSB first
    u64(samples);
    u32(kBlock);
    u32(0);
    f.write("data", 4);
    u64(dataSize);
    for (std::uint64_t at = 0; at < bytesPerChannel; at += kBlock) {
        for (int c = 0; c < 2; ++c)
            f.write(reinterpret_cast<const char*>(&bits[at]), kBlock);
    }
    return static_cast<bool>(f);
}

struct RateCase {
    const char* name;
    int rate;
    int expectedChannelRate;  // what the decode stream reports
    bool dsd;
};

const RateCase kRateCases[] = {
    {"8 kHz", 8000, 8000, false},
    {"11.025 kHz", 11025, 11025, false},
    {"22.05 kHz", 22050, 22050, false},
    {"44.1 kHz", 44100, 44100, false},
    {"48 kHz", 48000, 48000, false},
    {"96 kHz", 96000, 96000, false},
    {"192 kHz", 192000, 192000, false},
    {"352.8 kHz", 352800, 176400, false},
    {"384 kHz", 384000, 192000, false},
    {"DSD64", 2822400, 176400, true},
};

TEST_F(ProcessorTest, EveryRateAndDsdPlaysThroughEveryProcessor)
{
    for (const RateCase& rc : kRateCases) {
        SCOPED_TRACE(rc.name);
        const std::string path = File(std::string("tone") + (rc.dsd ? ".dsf" : ".wav"));
        if (rc.dsd)
            ASSERT_TRUE(WriteDsd64Sine(path, 1.0));
        else
            ASSERT_TRUE(WriteFloatWav(path, Sine(1000.0, rc.rate, 2, rc.rate), rc.rate, 2));

        for (const ProcessorKind& kind : kProcessorKinds) {
            SCOPED_TRACE(kind.name);
            const Handle source = OpenDecode(path);
            ASSERT_NE(source, 0u) << AudioErrorCode();
            ChannelInfo info;
            ASSERT_TRUE(ChannelGetInfo(source, &info));
            EXPECT_EQ(info.freq, rc.expectedChannelRate);
            EXPECT_NEAR(ChannelBytes2Seconds(source, ChannelGetLength(source)), 1.0, 0.05);

            auto processor = kind.makeDecoding();
            const Handle output = processor->create(source, static_cast<float>(info.freq));
            ASSERT_NE(output, 0u) << AudioErrorCode();
            const std::vector<float> out = Pull(output, 2);
            const long frames = static_cast<long>(out.size() / 2);
            EXPECT_NEAR(static_cast<double>(frames) / info.freq, 1.0, 0.15);
            // The middle half second is the tone, near its level (the
            // stretchers' own windows cost up to a couple of dB at low rates).
            ASSERT_GT(frames, info.freq * 3 / 4);
            const std::vector<float> left = Channel(out, 2, 0);
            const double level = ToneAmplitude(left.data() + info.freq / 4, info.freq / 2, 1000.0, info.freq);
            EXPECT_GT(level, 0.35);
            EXPECT_LT(level, 0.6);
            processor->release();
        }
    }
}

// A real-time play of the highest rate: the rate-limited stages are behind
// the conversion, so nothing throws out of the mixing thread.
TEST_F(ProcessorTest, HighestRatePlaysInRealTimeWithSoundTouch)
{
    ASSERT_TRUE(WriteFloatWav(File("high.wav"), Sine(1000.0, 384000, 2, 384000 / 2), 384000, 2));
    const Handle source = OpenDecode(File("high.wav"));
    ASSERT_NE(source, 0u);
    const Handle output = BuildTempoOutput(source, 192000.0f, kTempoSoundTouch, 50.0f, 0.0f);
    ASSERT_NE(output, 0u) << AudioErrorCode();
    ASSERT_TRUE(ChannelPlay(output, false));
    const auto start = std::chrono::steady_clock::now();
    while (ChannelIsActive(output) != kStateStopped &&
           std::chrono::steady_clock::now() - start < std::chrono::seconds(5))
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(ChannelIsActive(output), kStateStopped);
    EXPECT_NEAR(CurrentTempoProcessor()->positionSeconds(), 0.5, 0.05);
}

}  // namespace
