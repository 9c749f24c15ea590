/*
 * Builds the audio test inputs and checks for the engine tests. Media files come from two routes:
 * the ffmpeg tool run through RunShell (MakeSineFile), or bytes assembled in memory and stored by
 * WriteFile (WriteFloatWav, TwoNoteSmf and RmidFile). Decoded output is collected by DecodeAll as
 * interleaved floats and then measured on its first channel by ZeroCrossingFrequency,
 * PeakFrequency or Rms. EngineTest starts the engine before each test, and its TempDir member
 * gives each test a private folder that is deleted afterwards.
 */
#include "AudioTestSupport.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <random>

namespace audiotest {

TempDir::TempDir()
{
    // The folder name joins a random_device draw and the current time in seconds, so runs that
    // start in the same second still differ by the random part.
    std::random_device rd;
    path = std::string(CORVANE_BINARY_DIR) + "/test-audio-" + std::to_string(rd()) + std::to_string(::time(nullptr));
    std::filesystem::create_directories(path);
}

TempDir::~TempDir()
{
    // The error_code overload keeps the destructor from throwing when the folder is already gone
    // or cannot be removed.
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
}

bool RunShell(const std::string& command)
{
    // The braces group the whole command, so the redirection silences every part of it, pipelines
    // included, and not only the last program.
    return std::system(("{ " + command + "; } >/dev/null 2>&1").c_str()) == 0;
}

bool MakeSineFile(const std::string& path, double seconds, int freq, const std::string& encoderArgs, int rate,
                  int channels)
{
    char cmd[1024];
    // The output path is wrapped in single quotes for the shell. Any options in `encoderArgs` go
    // right before it, so they apply to the output file.
    std::snprintf(cmd, sizeof cmd,
                  "ffmpeg -nostdin -y -f lavfi -i 'sine=frequency=%d:sample_rate=%d:duration=%.3f' "
                  "-ac %d %s '%s'",
                  freq, rate, seconds, channels, encoderArgs.c_str(), path.c_str());
    return RunShell(cmd);
}

bool WriteFile(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // The stream state after the write is the result; an empty `bytes` still produces an empty
    // file, which tests use as a broken input.
    return static_cast<bool>(out);
}

bool WriteFloatWav(const std::string& path, const std::vector<float>& samples, int rate, int channels)
{
    auto le32 = [](std::string& s, std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            s += static_cast<char>((v >> (8 * i)) & 0xFF);
    };
    auto le16 = [](std::string& s, std::uint16_t v) {
        s += static_cast<char>(v & 0xFF);
        s += static_cast<char>(v >> 8);
    };
    // Each interleaved sample takes 4 bytes. For example, one second of 44100 Hz stereo is 88200
    // samples, which gives 352800 data bytes.
    const auto dataBytes = static_cast<std::uint32_t>(samples.size() * 4);
    std::string s = "RIFF";
    // The RIFF size counts every byte after this field: "WAVE" (4), the fmt chunk with its header
    // (8 + 16) and the data chunk header (8), which is 36 bytes plus the data.
    le32(s, 36 + dataBytes);
    s += "WAVEfmt ";
    le32(s, 16);
    le16(s, 3);  // IEEE float
    le16(s, static_cast<std::uint16_t>(channels));
    le32(s, static_cast<std::uint32_t>(rate));
    // Byte rate and block align follow from 4 bytes per sample: rate * channels * 4 and channels *
    // 4.
    le32(s, static_cast<std::uint32_t>(rate * channels * 4));
    le16(s, static_cast<std::uint16_t>(channels * 4));
    le16(s, 32);
    s += "data";
    le32(s, dataBytes);
    // The floats are copied as their in-memory bytes, with no per-sample conversion.
    s.append(reinterpret_cast<const char*>(samples.data()), dataBytes);
    return WriteFile(path, s);
}

namespace {

std::string Be32(std::uint32_t v)
{
    // Big-endian, as SMF chunk lengths are stored; Le32 below gives the little-endian order that
    // RIFF uses.
    return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8), static_cast<char>(v)};
}

std::string Le32(std::uint32_t v)
{
    return {static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16), static_cast<char>(v >> 24)};
}

}  // namespace

std::string TwoNoteSmf()
{
    const unsigned char events[] = {
        0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20,  // tempo 500000 us per quarter
        0x00, 0xC0, 79,                            // program: ocarina
        0x00, 0x90, 69, 100,                       // A4 on
        0x87, 0x40, 0x80, 69, 0,                   // +960: off
        0x00, 0xFF, 0x51, 0x03, 0x03, 0xD0, 0x90,  // tempo 250000
        0x00, 0x90, 69, 100,                       // on
        0x87, 0x40, 0x80, 69, 0,                   // +960: off
        0x00, 0xFF, 0x2F, 0x00,
    };
    std::string track(reinterpret_cast<const char*>(events), sizeof events);
    // The MThd chunk has length 6 and is followed by exactly six header bytes; the explicit length
    // keeps the embedded zero bytes.
    std::string smf = "MThd" + Be32(6) + std::string("\x00\x00\x00\x01\x01\xE0", 6);
    smf += "MTrk" + Be32(static_cast<std::uint32_t>(track.size())) + track;
    return smf;
}

std::string RmidFile(const std::string& smf)
{
    const auto n = static_cast<std::uint32_t>(smf.size());
    std::string body = "RMIDdata" + Le32(n) + smf;
    // RIFF chunks are padded to an even length. The "data" size keeps the odd `n`, while the outer
    // size counts the pad byte: for a 37-byte `smf` the body is 8 + 4 + 37 + 1 = 50 bytes.
    if (n & 1)
        body += '\0';
    return "RIFF" + Le32(static_cast<std::uint32_t>(body.size())) + body;
}

void ExpectTwoNoteRendering(const std::vector<float>& pcm, int rate)
{
    // Treats `pcm` as stereo, so frames are half the sample count.
    const double seconds = static_cast<double>(pcm.size()) / 2.0 / rate;
    EXPECT_GE(seconds, 1.5);
    EXPECT_LT(seconds, 4.5);  // the release tail, not seconds of silence
    // Stops here so that the slice below, which reaches to 0.9 s, never runs past the end of a
    // short rendering.
    if (seconds < 0.9)
        return;
    // 0.1 s to 0.9 s: inside the first note, clear of its attack and release.
    const std::vector<float> firstNote(pcm.begin() + static_cast<long>(rate / 10) * 2,
                                       pcm.begin() + static_cast<long>(rate * 9 / 10) * 2);
    // At 44100 Hz, the slice takes samples 8820 to 79380, which are frames 4410 to 39690.
    EXPECT_GT(Rms(firstNote), 0.01);
    EXPECT_NEAR(PeakFrequency(firstNote, 2, rate, 200, 1000), 440.0, 3.0);
}

std::vector<float> DecodeAll(audio::Handle channel)
{
    std::vector<float> out;
    std::vector<float> buf(8192);
    while (true) {
        // The request is in bytes: 8192 floats make 32768 bytes, ORed with the float-data flag.
        // `got` is also in bytes, so got / 4 floats are appended.
        const int got = audio::ChannelGetData(channel, buf.data(),
                                              static_cast<std::uint32_t>(buf.size() * 4) | audio::kDataFloat);
        // The loop ends on 0 or a negative value, so a stream that ends and a stream that fails
        // both stop the collection.
        if (got <= 0)
            break;
        out.insert(out.end(), buf.begin(), buf.begin() + got / 4);
    }
    return out;
}

double ZeroCrossingFrequency(const std::vector<float>& x, int channels, int rate)
{
    // Rising crossings with hysteresis, so that codec noise around silence
    // (priming, padding) does not count as cycles.
    float peak = 0.0f;
    for (std::size_t i = 0; i < x.size(); i += static_cast<std::size_t>(channels))
        peak = std::max(peak, std::fabs(x[i]));
    // The wave must dip below -30% of the first-channel peak before the next rise through zero
    // counts. For all-zero input the threshold is -0, nothing ever arms, and the result is 0.0.
    const float arm = -0.3f * peak;
    long first = -1, last = -1, crossings = 0;
    bool armed = false;
    const long frames = static_cast<long>(x.size()) / channels;
    for (long i = 0; i < frames; ++i) {
        const float v = x[i * channels];
        if (v < arm) {
            armed = true;
        } else if (armed && v >= 0.0f) {
            armed = false;
            if (first < 0)
                first = i;
            last = i;
            ++crossings;
        }
    }
    if (crossings < 2)
        return 0.0;
    // Counts whole cycles between the first and last crossings. For example, 881 crossings
    // spanning 88000 frames at 44100 Hz give 880 * 44100 / 88000 = 441 Hz.
    return static_cast<double>(crossings - 1) * rate / static_cast<double>(last - first);
}

double Rms(const std::vector<float>& x)
{
    double sum = 0.0;
    for (float v : x)
        sum += static_cast<double>(v) * v;
    // Returns 0.0 for an empty vector instead of dividing by zero.
    return x.empty() ? 0.0 : std::sqrt(sum / static_cast<double>(x.size()));
}

double PeakFrequency(const std::vector<float>& x, int channels, int rate, double lo, double hi)
{
    const std::size_t frames = x.size() / static_cast<std::size_t>(channels);
    double best = 0.0, bestPower = -1.0;
    // Each 1 Hz step reruns the filter over every frame. If `lo` is above `hi`, no step runs and
    // 0.0 is returned.
    for (double f = lo; f <= hi; f += 1.0) {
        // Goertzel filter at f.
        const double coeff = 2.0 * std::cos(2.0 * M_PI * f / rate);
        double s1 = 0.0, s2 = 0.0;
        for (std::size_t i = 0; i < frames; ++i) {
            const double s = x[i * channels] + coeff * s1 - s2;
            s2 = s1;
            s1 = s;
        }
        // Squared magnitude at `f` from the last two filter states. Because the comparison is
        // strict, a tie keeps the lower frequency.
        const double power = s1 * s1 + s2 * s2 - coeff * s1 * s2;
        if (power > bestPower) {
            bestPower = power;
            best = f;
        }
    }
    return best;
}

// Each test gets a fresh engine on the no-sound device at 44100 Hz. If that fails, the engine's
// error code is printed with the failure.
void EngineTest::SetUp() { ASSERT_TRUE(audio::AudioInit(audio::kDeviceNoSound, 44100)) << audio::AudioErrorCode(); }

void EngineTest::TearDown() { audio::AudioFree(); }

std::string CaseNameOfFile(std::string file)
{
    // For example, "alac.m4a" becomes "alac_m4a". gtest accepts only letters, digits and '_' in
    // parameter names.
    for (char& ch : file)
        if (!std::isalnum(static_cast<unsigned char>(ch)))
            ch = '_';
    return file;
}

double NowSeconds()
{
    timespec ts{};
    // A monotonic clock, so changes to the wall clock cannot stretch or cut short a WaitFor
    // deadline.
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) + ts.tv_nsec / 1e9;
}

}  // namespace audiotest
