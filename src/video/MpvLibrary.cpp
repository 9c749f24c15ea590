/*
 * Opens libmpv at run time with dlopen and resolves its client entry points into one MpvApi. The
 * outcome is kept in a single mutex-guarded state that every public call shares. VideoAvailable
 * loads once and then answers from that state, EnsureMpvLoaded retries after a failure, and
 * LoadMpvLibraryFrom always runs a load with the search it is given. A load tries each bare name
 * through the system search, then each name inside libDir, and keeps the first handle that opens.
 * Separately, the file extension decides which paths count as video.
 */
#include "video/MpvLibrary.h"

#include "log/Log.h"
#include "platform/Paths.h"

#include <dlfcn.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace {

// NotTried lasts until the first load. After Failed, VideoAvailable stops trying, but
// EnsureMpvLoaded and LoadMpvLibraryFrom still retry.
enum class LoadState { NotTried, Loaded, Failed };

struct MpvLibraryState {
    std::mutex mutex;
    LoadState state = LoadState::NotTried;
    void* handle = nullptr;
    MpvApi api;
    std::string lastError;
};

MpvLibraryState& State()
{
    // A function-local static, so the state is built on first use whatever order the files'
    // statics are initialised in.
    static MpvLibraryState s;
    return s;
}

constexpr const char* kCategory = "MPV";

// Lower-case and with the leading dot, the same form HasPlayableVideoExtension builds before it
// searches.
constexpr std::array<std::string_view, 15> kVideoExtensions{
    ".mkv", ".avi", ".mov", ".webm", ".flv", ".ts", ".m2ts", ".vob",
    ".ogv", ".3gp", ".mpg", ".mpeg", ".m4v", ".divx", ".rmvb"};

std::string LastDlError()
{
    const char* e = dlerror();
    return e ? e : "unknown error";
}

template <typename Fn>
bool Resolve(void* handle, const char* name, Fn& slot, std::string& error)
{
    // Clears any earlier error so that LastDlError reports this lookup's failure.
    dlerror();
    void* symbol = dlsym(handle, name);
    if (!symbol) {
        const std::string reason = LastDlError();
        error = std::string("dlsym(\"") + name + "\") failed: " + reason;
        LogFormat(kCategory, "dlsym(\"%s\") failed: %s", name, reason.c_str());
        return false;
    }
    slot = reinterpret_cast<Fn>(symbol);
    return true;
}

bool ResolveAll(void* handle, MpvApi& api, std::string& error)
{
    // Stops at the first missing export, so error names only that one and later slots stay null;
    // the caller then throws the whole api away.
    return Resolve(handle, "mpv_create", api.create, error) &&
           Resolve(handle, "mpv_initialize", api.initialize, error) &&
           Resolve(handle, "mpv_destroy", api.destroy, error) &&
           Resolve(handle, "mpv_terminate_destroy", api.terminateDestroy, error) &&
           Resolve(handle, "mpv_set_option", api.setOption, error) &&
           Resolve(handle, "mpv_set_option_string", api.setOptionString, error) &&
           Resolve(handle, "mpv_command", api.command, error) &&
           Resolve(handle, "mpv_command_async", api.commandAsync, error) &&
           Resolve(handle, "mpv_command_string", api.commandString, error) &&
           Resolve(handle, "mpv_set_property", api.setProperty, error) &&
           Resolve(handle, "mpv_set_property_string", api.setPropertyString, error) &&
           Resolve(handle, "mpv_get_property", api.getProperty, error) &&
           Resolve(handle, "mpv_get_property_string", api.getPropertyString, error) &&
           Resolve(handle, "mpv_observe_property", api.observeProperty, error) &&
           Resolve(handle, "mpv_wait_event", api.waitEvent, error) &&
           Resolve(handle, "mpv_free", api.free, error) &&
           Resolve(handle, "mpv_free_node_contents", api.freeNodeContents, error) &&
           Resolve(handle, "mpv_error_string", api.errorString, error);
}

void* TryOpen(const std::string& what, std::string& error)
{
    // RTLD_NOW resolves the library's own dependencies at open, so a broken install fails here
    // rather than on a later call. RTLD_LOCAL keeps its symbols out of the global namespace.
    void* handle = dlopen(what.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle) {
        Log(kCategory, "  -> loaded OK");
        return handle;
    }
    const std::string reason = LastDlError();
    error = "dlopen(\"" + what + "\") failed: " + reason;
    LogFormat(kCategory, "  -> failed: %s", reason.c_str());
    return nullptr;
}

// Caller holds the state's mutex.
bool LoadLocked(MpvLibraryState& s, const MpvSearch& search)
{
    // A library left open by an earlier successful load is kept as it is; only the state is set
    // again.
    if (s.handle) {
        s.state = LoadState::Loaded;
        return true;
    }
    s.lastError.clear();
    std::string error;
    void* handle = nullptr;
    if (search.systemSearch) {
        for (const std::string& name : search.names) {
            LogFormat(kCategory, "Trying dlopen (bare): %s", name.c_str());
            // Each failed attempt overwrites error, so only the last attempt's reason survives.
            if ((handle = TryOpen(name, error)))
                break;
        }
    }
    if (!handle && !search.libDir.empty()) {
        for (const std::string& name : search.names) {
            const std::string path = search.libDir + "/" + name;
            LogFormat(kCategory, "Trying dlopen: %s", path.c_str());
            // A missing file is skipped before dlopen, so the log and the error say plainly that
            // it is absent.
            if (!PathExists(path)) {
                Log(kCategory, "  -> file not present at this path");
                error = "File not found: " + path;
                continue;
            }
            if ((handle = TryOpen(path, error)))
                break;
        }
    }
    if (!handle) {
        // error is empty only when no attempt ran, for example with the system search off and
        // libDir empty, or with no names.
        s.lastError = error.empty() ? "libmpv.so.2 not found" : error;
        LogFormat(kCategory, "All load attempts failed. Last error: %s", s.lastError.c_str());
        s.state = LoadState::Failed;
        return false;
    }
    Log(kCategory, "Library loaded, resolving exports...");
    MpvApi api;
    // A library that lacks any export is closed again and counts as failed, so a partly filled api
    // is never stored.
    if (!ResolveAll(handle, api, error)) {
        dlclose(handle);
        s.lastError = error;
        s.state = LoadState::Failed;
        return false;
    }
    s.handle = handle;
    s.api = api;
    s.state = LoadState::Loaded;
    return true;
}

}  // namespace

MpvSearch DefaultMpvSearch()
{
    MpvSearch search;
    search.names = {"libmpv.so.2", "libmpv.so.1", "libmpv.so"};
    const char* dir = std::getenv("CORVANE_LIB_DIR");
    // An empty CORVANE_LIB_DIR counts as unset.
    search.libDir = dir && *dir ? std::string(dir) : ResourceDir() + "/lib";
    const char* system = std::getenv("CORVANE_MPV_SYSTEM_SEARCH");
    // With no variable, or any value but exactly "0", the system search stays on.
    search.systemSearch = !(system && std::strcmp(system, "0") == 0);
    return search;
}

bool VideoAvailable()
{
    MpvLibraryState& s = State();
    std::lock_guard lock(s.mutex);
    // Only the first call loads. After a failure the answer stays false until EnsureMpvLoaded or a
    // test load tries again.
    if (s.state == LoadState::NotTried)
        LoadLocked(s, DefaultMpvSearch());
    return s.state == LoadState::Loaded;
}

bool EnsureMpvLoaded()
{
    MpvLibraryState& s = State();
    std::lock_guard lock(s.mutex);
    if (s.state == LoadState::Loaded)
        return true;
    // Unlike VideoAvailable, this also retries from the Failed state.
    return LoadLocked(s, DefaultMpvSearch());
}

std::string VideoLoadError()
{
    MpvLibraryState& s = State();
    std::lock_guard lock(s.mutex);
    return s.lastError;
}

const MpvApi& Mpv()
{
    // Read without the lock. The stored api is all nulls until a load succeeds.
    return State().api;
}

bool LoadMpvLibraryFrom(const MpvSearch& search)
{
    MpvLibraryState& s = State();
    std::lock_guard lock(s.mutex);
    return LoadLocked(s, search);
}

void ResetMpvLibraryForTests()
{
    MpvLibraryState& s = State();
    std::lock_guard lock(s.mutex);
    // The handle stays open: a player made from it may still be alive.
    s.handle = nullptr;
    s.api = MpvApi{};
    s.state = LoadState::NotTried;
    s.lastError.clear();
}

bool HasPlayableVideoExtension(std::string_view path)
{
    // Only the last path component is examined, so a dot in a folder name does not count:
    // "a.mkv/file" has no extension.
    const size_t slash = path.find_last_of('/');
    const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    const size_t dot = name.find_last_of('.');
    if (dot == std::string_view::npos)
        return false;
    // The extension keeps its dot and is lowered, so "Film.MKV" gives ".mkv" and matches.
    std::string ext(name.substr(dot));
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    return std::find(kVideoExtensions.begin(), kVideoExtensions.end(), ext) != kVideoExtensions.end();
}

bool IsVideoFile(std::string_view path)
{
    // The extension test runs first, so a non-video path never triggers a library load.
    return HasPlayableVideoExtension(path) && VideoAvailable();
}
