// Times the convolution reverb with a 3 s impulse response and the 3D
// renderer (binaural pair, 5.1 with the rear centre) on 20 s of 48 kHz stereo
// noise in 1024-frame blocks, as the mixing thread calls them, and runs
// ffmpeg's afir and sofalizer on the same input for comparison. Prints times
// real time on one core (pin it with taskset for a clean figure).
#include "effects/ConvolutionReverb.h"
#include "effects/EffectParams.h"
#include "effects/SpatialAudio.h"

#include <sndfile.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kRate = 48000;
constexpr int kSeconds = 20;
constexpr int kBlock = 1024;

double Now()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

double TimesRealTime(const std::function<void(float*, int)>& stage, std::vector<float> audio)
{
    const double start = Now();
    for (std::size_t at = 0; at + kBlock * 2 <= audio.size(); at += kBlock * 2)
        stage(&audio[at], kBlock);
    return kSeconds / (Now() - start);
}

bool WriteWav(const std::string& path, const std::vector<float>& samples, int channels)
{
    SF_INFO info{};
    info.samplerate = kRate;
    info.channels = channels;
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!f)
        return false;
    sf_writef_float(f, samples.data(), static_cast<sf_count_t>(samples.size() / channels));
    sf_close(f);
    return true;
}

// Wall time of an ffmpeg run pinned to one core; negative when it fails.
double FfmpegTimesRealTime(const std::string& args)
{
    const std::string command = "taskset -c 0 ffmpeg -nostdin -hide_banner -loglevel error -threads 1 "
                                "-filter_threads 1 " + args + " -f null - >/dev/null 2>&1";
    const double start = Now();
    const int status = std::system(command.c_str());
    const double spent = Now() - start;
    return status == 0 ? kSeconds / spent : -1.0;
}

void Report(const char* name, double value)
{
    if (value < 0)
        std::printf("%-46s failed or not available\n", name);
    else
        std::printf("%-46s %8.1f x real time\n", name, value);
}

}  // namespace

int main()
{
    std::mt19937 random(1);
    std::uniform_real_distribution<float> noise(-0.5f, 0.5f);
    std::vector<float> audio(static_cast<std::size_t>(kRate) * kSeconds * 2);
    for (float& v : audio)
        v = noise(random);
    // 3 s stereo noise tail falling 60 dB over its length.
    ImpulseResponse ir;
    ir.sampleRate = kRate;
    for (int n = 0; n < 3 * kRate; ++n) {
        const float envelope = static_cast<float>(std::pow(10.0, -3.0 * n / (3.0 * kRate)));
        ir.left.push_back(noise(random) * envelope);
        ir.right.push_back(noise(random) * envelope);
    }

    const double buildStart = Now();
    ConvolutionEngine engine(ir);
    std::printf("3 s impulse response: %d partitions of %d frames, built in %.1f ms\n", engine.partitions(),
                ConvolutionEngine::kPartition, (Now() - buildStart) * 1000.0);
    Report("convolution reverb, 3 s IR (ours)", TimesRealTime([&](float* b, int n) { engine.Process(b, n, 0.5f, 1.0f); }, audio));

    const double initStart = Now();
    if (!SpatialInit(kRate)) {
        std::printf("3D audio: %s\n", SpatialErrorText().c_str());
        return 1;
    }
    std::printf("HRTF set at %d Hz loaded and transformed in %.1f ms\n", kRate, (Now() - initStart) * 1000.0);
    SetEffectParam(33, 0.0f);
    Report("3D binaural pair (ours)", TimesRealTime([](float* b, int n) { SpatialProcess(b, n, 1.0f); }, audio));
    SetEffectParam(33, 1.0f);
    SetEffectParam(34, 1.0f);
    Report("3D 5.1 with rear centre (ours)", TimesRealTime([](float* b, int n) { SpatialProcess(b, n, 1.0f); }, audio));

    char folder[] = "/tmp/convbenchXXXXXX";
    if (!mkdtemp(folder))
        return 1;
    const std::string input = std::string(folder) + "/input.wav", response = std::string(folder) + "/ir.wav";
    std::vector<float> irFrames;
    for (std::size_t i = 0; i < ir.left.size(); ++i)
        irFrames.insert(irFrames.end(), {ir.left[i], ir.right[i]});
    if (WriteWav(input, audio, 2) && WriteWav(response, irFrames, 2)) {
        // afir's default gain normalisation is off so its work matches ours.
        Report("ffmpeg afir, 3 s IR", FfmpegTimesRealTime("-i " + input + " -i " + response +
                                                          " -filter_complex '[0:a][1:a]afir=gtype=none:irgain=1'"));
        Report("ffmpeg sofalizer, 5.1 input (upmixed)",
               FfmpegTimesRealTime("-i " + input + " -af 'aformat=channel_layouts=5.1,sofalizer=sofa=/usr/share/"
                                   "libmysofa/default.sofa:type=freq'"));
        Report("ffmpeg decode + null output only", FfmpegTimesRealTime("-i " + input));
    }
    std::remove(input.c_str());
    std::remove(response.c_str());
    rmdir(folder);
    return 0;
}
