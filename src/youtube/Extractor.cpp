/*
 * Holds the process-wide extractor path behind a lock and runs the program as a child with a time
 * limit and a shared cancel flag. It also builds the argument vectors for searches, playlist
 * listings, downloads and version checks. LocateExtractor stores the detected path. RunExtractor
 * and ExtractorVersion read the path afresh on each call, so a path switched by another thread
 * applies to the next run. Captured output is returned after a round trip through UTF-16.
 * Diagnostics go to an optional sink, or to standard error.
 */
#include "youtube/Extractor.h"

#include "platform/Paths.h"
#include "platform/TextEncoding.h"
#include "storage/Settings.h"
#include "platform/ChildProcess.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <mutex>

namespace {

constexpr const char* kWatchBase = "https://www.youtube.com/watch?v=";
constexpr const char* kPlaylistBase = "https://www.youtube.com/playlist?list=";
constexpr const char* kAudioFormats = "bestaudio[ext=m4a]/bestaudio[acodec=aac]/140";

// Left alive through exit: the self-update worker may still switch it.
std::mutex& PathLock()
{
    // Heap objects that are never deleted run no destructor at exit, so a late call from another
    // thread still finds the lock and the path.
    static auto* lock = new std::mutex;
    return *lock;
}
std::string& PathValue()
{
    static auto* path = new std::string;
    return *path;
}

// One flag for all runs. RunExtractor hands its address to each child run as the cancel flag, and
// AllowExtractorRuns clears it.
std::atomic<bool> g_cancelRuns{false};

std::mutex g_debugLock;
ExtractorDebugSink g_debugSink;

// Output is UTF-8 from the program; broken sequences must not reach the UI.
std::string CleanUtf8(const std::string& bytes)
{
    return Utf16ToUtf8(Utf8ToUtf16(bytes));
}

}  // namespace

std::string ExtractorPath()
{
    std::lock_guard lock(PathLock());
    return PathValue();
}

void SetExtractorPath(const std::string& path)
{
    std::lock_guard lock(PathLock());
    PathValue() = path;
}

std::string PerUserExtractorPath()
{
    return XdgStateHome() + "/Corvane/yt-dlp";
}

std::string LocateExtractor()
{
    // Detection runs once here; later ExtractorPath calls read the stored result without searching
    // again.
    const std::string found = DetectExtractorPath();
    SetExtractorPath(found);
    return found;
}

bool IsYtdlpAvailable()
{
    const std::string path = ExtractorPath();
    // Existence is checked at call time, so a path set earlier but since removed reads as
    // unavailable.
    return !path.empty() && PathExists(path);
}

std::string SanitizeArgument(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        // Characters are removed, not escaped: "a&b|c" becomes "abc". Everything else, spaces
        // included, passes through.
        if (c != '"' && c != '%' && c != '&' && c != '<' && c != '>' && c != '^' && c != '|')
            out += c;
    }
    return out;
}

std::string WatchUrl(const std::string& id)
{
    return kWatchBase + SanitizeArgument(id);
}

std::string PlaylistUrl(const std::string& playlistId)
{
    return kPlaylistBase + SanitizeArgument(playlistId);
}

std::string RunExtractor(const std::vector<std::string>& arguments, int limitMs)
{
    const std::string path = ExtractorPath();
    if (path.empty())
        return {};
    // The program is argv[0] and the arguments follow unchanged.
    std::vector<std::string> argv{path};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    ChildRunLimits limits;
    limits.totalMs = limitMs;
    limits.cancel = &g_cancelRuns;
    const ChildRunResult r = RunChild(argv, limits);
    // Only a failed start gives an empty string. A run that started but failed or was killed still
    // returns what it printed.
    if (!r.started)
        return {};
    return CleanUtf8(r.output);
}

void CancelExtractorRuns() { g_cancelRuns = true; }
void AllowExtractorRuns() { g_cancelRuns = false; }
bool ExtractorRunsCancelled() { return g_cancelRuns.load(); }

std::vector<std::string> SearchArguments(const std::string& query, int count)
{
    char prefix[32];
    // A count of 20 gives "ytsearch20:". The sanitized query follows it in the same argument.
    std::snprintf(prefix, sizeof prefix, "ytsearch%d:", count);
    return {"--flat-playlist", "--dump-json", prefix + SanitizeArgument(query)};
}

std::vector<std::string> PlaylistArguments(const std::string& playlistId)
{
    return {"--flat-playlist", "--dump-json", PlaylistUrl(playlistId)};
}

std::vector<std::string> DownloadArguments(ExtractorDownload kind, const std::string& outputTemplate,
                                           const std::string& id)
{
    // Every download uses the audio format list and runs quietly. The kind only adds chapter
    // embedding and, for Refresh and UserFolder, --no-overwrites.
    std::vector<std::string> a{"-f", kAudioFormats, "--no-playlist", "--no-progress", "--no-warnings", "--quiet"};
    switch (kind) {
    case ExtractorDownload::Cache: a.push_back("--embed-chapters"); break;
    case ExtractorDownload::Refresh: a.insert(a.end(), {"--embed-chapters", "--no-overwrites"}); break;
    case ExtractorDownload::UserFolder: a.insert(a.end(), {"--no-overwrites", "--embed-chapters"}); break;
    }
    // The output template and the watch link always come last.
    a.insert(a.end(), {"-o", outputTemplate, WatchUrl(id)});
    return a;
}

ExtractorVersionResult ExtractorVersionOf(const std::string& program)
{
    ExtractorVersionResult result;
    if (program.empty())
        return result;
    ChildRunLimits limits;
    // Limits of its own instead of RunExtractor's, with a 10 s exit wait and a 64 KiB output cap
    // besides.
    limits.totalMs = 10000;
    limits.exitWaitMs = 10000;
    limits.chunkBytes = 256;
    limits.maxOutputBytes = 64u << 10;
    const ChildRunResult r = RunChild({program, "--version"}, limits);
    result.started = r.started;
    result.exitStatus = r.exitStatus;
    std::string text = r.output;
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' '))
        text.pop_back();
    result.version = CleanUtf8(text);
    return result;
}

ExtractorVersionResult ExtractorVersion()
{
    return ExtractorVersionOf(ExtractorPath());
}

void SetExtractorDebugSink(ExtractorDebugSink sink)
{
    std::lock_guard lock(g_debugLock);
    g_debugSink = std::move(sink);
}

void ExtractorDebug(const std::string& text)
{
    // The lock is held while the sink runs. A sink must not call SetExtractorDebugSink or
    // ExtractorDebug, because std::mutex is not recursive.
    std::lock_guard lock(g_debugLock);
    if (g_debugSink) {
        g_debugSink(text);
        return;
    }
    // Without a sink the text goes to stderr exactly as given, with no newline added.
    std::fputs(text.c_str(), stderr);
}
