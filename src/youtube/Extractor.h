#pragma once
// The extractor program: where it is, how it is run and every command line
// it is given. It runs as a child process with an argument vector (never
// through a shell); its output is captured and read as UTF-8.
#include <functional>
#include <string>
#include <vector>

// The process-wide extractor path; empty when none was found. Safe to read
// and change from any thread (the self-update worker switches it).
std::string ExtractorPath();
void SetExtractorPath(const std::string& path);

// The per-user copy: $XDG_STATE_HOME/Corvane/yt-dlp (the self-update target).
std::string PerUserExtractorPath();

// Looks in order at the per-user copy, lib/yt-dlp and yt-dlp beside the
// program, then yt-dlp on PATH; sets and returns the path (empty: none).
std::string LocateExtractor();

// The path is set and names an existing file.
bool IsYtdlpAvailable();

// Without ", %, &, <, >, ^ and |.
std::string SanitizeArgument(const std::string& text);

// https://www.youtube.com/watch?v=<id> and .../playlist?list=<id>; the ids
// are sanitized here.
std::string WatchUrl(const std::string& id);
std::string PlaylistUrl(const std::string& playlistId);

// Time given to the extractor: a search or a listing, a download.
constexpr int kExtractorQueryMs = 120000;
constexpr int kExtractorDownloadMs = 3600000;

// Runs the extractor with `arguments` and returns what it printed (standard
// output and error), converted from UTF-8; empty when there is no extractor
// or it cannot be started. The program is killed after `limitMs`.
std::string RunExtractor(const std::vector<std::string>& arguments, int limitMs = kExtractorQueryMs);

// At exit: every running and later extractor run is stopped at once.
// Allow undoes it (tests).
void CancelExtractorRuns();
void AllowExtractorRuns();
bool ExtractorRunsCancelled();

// The argument vectors (without the program itself).
std::vector<std::string> SearchArguments(const std::string& query, int count);
std::vector<std::string> PlaylistArguments(const std::string& playlistId);
enum class ExtractorDownload { Cache, Refresh, UserFolder };
std::vector<std::string> DownloadArguments(ExtractorDownload kind, const std::string& outputTemplate,
                                           const std::string& id);

// "--version" with its own limits (10 s, 256-byte reads); `started` tells
// whether the program ran, the text has trailing blanks and line ends removed.
struct ExtractorVersionResult {
    bool started = false;
    int exitStatus = -1;
    std::string version;
};
ExtractorVersionResult ExtractorVersion();
ExtractorVersionResult ExtractorVersionOf(const std::string& program);

// Diagnostics of searches ("[YT] ..." lines). They go to standard error;
// tests may catch them instead. Pass nullptr to restore.
using ExtractorDebugSink = std::function<void(const std::string&)>;
void SetExtractorDebugSink(ExtractorDebugSink sink);
void ExtractorDebug(const std::string& text);
