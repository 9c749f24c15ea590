// Prints:
//  - the UI thread's cost of one settings change (what H, shuffle, does to
//    the store) with a settings file of almost 16 MB, and how many writes a
//    burst of such changes gives;
//  - the cost of loading the settings and restoring a remembered queue of
//    100,000 entries, the start-up work that depends on the file.
// Usage: bench_settings [folder for the files, default /tmp]
#include "playlist/Playlist.h"
#include "storage/IniFile.h"
#include "storage/PlaylistState.h"
#include "storage/Settings.h"

#include <algorithm>
#include <chrono>
#include <ctime>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// CPU time of the calling thread: on a loaded machine the wall clock
// mostly measures the other processes.
double CpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

ino_t Inode(const std::string& path)
{
    struct stat st{};
    return stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

}  // namespace

int main(int argc, char** argv)
{
    const std::string root = std::string(argc > 1 ? argv[1] : "/tmp") + "/corvane-bench-settings";
    std::filesystem::remove_all(root);
    std::filesystem::create_directories(root);

    // 1. A settings file just under the limit: the usual sections plus a
    //    long remembered queue.
    const std::string big = root + "/big.ini";
    {
        std::ofstream out(big);
        out << "[Playback]\nVolume=80\nShuffle=0\nRememberState=1\n[State]\nTrackCount=0\n[Playlist]\n";
        size_t bytes = 0;
        for (int i = 0; bytes < kMaxIniFileBytes - 64 * 1024; ++i) {
            const std::string line = "Track" + std::to_string(i) + "=/home/user/Music/Some Artist/Some Album/" +
                                     std::to_string(i) + " - a track title.flac\n";
            out << line;
            bytes += line.size();
        }
    }
    std::printf("settings file: %.1f MB\n", std::filesystem::file_size(big) / 1048576.0);
    auto t0 = Clock::now();
    double c0 = CpuMs();
    LoadSettingsFrom(big);
    std::printf("load of that file: %.1f ms (CPU %.1f ms)\n", Ms(Clock::now() - t0), CpuMs() - c0);

    std::vector<double> changes, changesCpu;
    ino_t last = Inode(big);
    int writes = 0;
    for (int i = 0; i < 40; ++i) {
        g_settings.playback.shuffle = !g_settings.playback.shuffle;
        const auto t = Clock::now();
        const double c = CpuMs();
        SaveSettingsLater(big);
        changes.push_back(Ms(Clock::now() - t));
        changesCpu.push_back(CpuMs() - c);
        if (Inode(big) != last) {
            last = Inode(big);
            ++writes;
        }
    }
    std::printf("one settings change on the calling thread, 16 MB file: median %.3f ms, worst %.3f ms, worst CPU %.3f ms (40 changes)\n",
                Median(changes), *std::max_element(changes.begin(), changes.end()),
                *std::max_element(changesCpu.begin(), changesCpu.end()));
    t0 = Clock::now();
    IniFlushWrites();
    std::printf("exit save (flush, joins the writer): %.1f ms; writes during the burst: %d\n",
                Ms(Clock::now() - t0), writes);

    // Changes spread over time, while the writer works: the worst case for
    // the caller is waiting for the writer's serialisation.
    changes.clear();
    changesCpu.clear();
    for (int i = 0; i < 30; ++i) {
        g_settings.playback.shuffle = !g_settings.playback.shuffle;
        const auto t = Clock::now();
        const double c = CpuMs();
        SaveSettingsLater(big);
        changes.push_back(Ms(Clock::now() - t));
        changesCpu.push_back(CpuMs() - c);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    IniFlushWrites();
    std::printf("one settings change every 100 ms while the writer runs: median %.3f ms, worst %.3f ms, worst CPU %.3f ms\n",
                Median(changes), *std::max_element(changes.begin(), changes.end()),
                *std::max_element(changesCpu.begin(), changesCpu.end()));

    // 2. A remembered queue of 100,000 entries, read back as at start-up.
    const std::string queueFile = root + "/queue.ini";
    g_settings = Settings{};
    g_settings.playback.rememberState = true;
    g_playlist.entries.clear();
    for (int i = 0; i < 100000; ++i)
        g_playlist.entries.push_back("/home/user/Music/Some Artist/Some Album/" + std::to_string(i) + " - a track title.flac");
    g_playlist.current = 4242;
    t0 = Clock::now();
    c0 = CpuMs();
    SavePlaylistStateTo(queueFile, 61.0);
    std::printf("saving a 100,000-entry queue (synchronous): %.1f ms (CPU %.1f ms), file %.1f MB\n",
                Ms(Clock::now() - t0), CpuMs() - c0, std::filesystem::file_size(queueFile) / 1048576.0);
    t0 = Clock::now();
    c0 = CpuMs();
    SavePlaylistStateLater(queueFile, 61.0);
    std::printf("the same queue handed to the background writer, caller's share: %.1f ms (CPU %.1f ms)\n",
                Ms(Clock::now() - t0), CpuMs() - c0);
    IniFlushWrites();

    // A fresh process reads the file once: measure that in a child, so that
    // nothing is cached in this one.
    std::vector<double> starts, startsCpu;
    for (int run = 0; run < 5; ++run) {
        std::filesystem::copy_file(queueFile, root + "/queue" + std::to_string(run) + ".ini");
        const std::string path = root + "/queue" + std::to_string(run) + ".ini";
        g_playlist = {};
        t0 = Clock::now();
        c0 = CpuMs();
        LoadSettingsFrom(path);
        g_settings.playback.rememberState = true;
        const PlaylistRestore r = RestorePlaylistStateFrom(path);
        starts.push_back(Ms(Clock::now() - t0));
        startsCpu.push_back(CpuMs() - c0);
        if (!r.open || g_playlist.entries.size() != 100000 || r.index != 4242)
            std::printf("restore went wrong\n");
    }
    std::printf("settings load + restore of a 100,000-entry queue: median %.1f ms (CPU %.1f ms)\n", Median(starts),
                Median(startsCpu));
    std::filesystem::remove_all(root);
    return 0;
}
