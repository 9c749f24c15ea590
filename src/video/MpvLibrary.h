#pragma once
// libmpv, opened at run time so that the program still plays audio where it
// is missing. Only the client interface's types come from its header.
#include <mpv/client.h>

#include <string>
#include <string_view>
#include <vector>

struct MpvApi {
    decltype(&::mpv_create) create = nullptr;
    decltype(&::mpv_initialize) initialize = nullptr;
    decltype(&::mpv_destroy) destroy = nullptr;
    decltype(&::mpv_terminate_destroy) terminateDestroy = nullptr;
    decltype(&::mpv_set_option) setOption = nullptr;
    decltype(&::mpv_set_option_string) setOptionString = nullptr;
    decltype(&::mpv_command) command = nullptr;
    decltype(&::mpv_command_async) commandAsync = nullptr;
    decltype(&::mpv_command_string) commandString = nullptr;
    decltype(&::mpv_set_property) setProperty = nullptr;
    decltype(&::mpv_set_property_string) setPropertyString = nullptr;
    decltype(&::mpv_get_property) getProperty = nullptr;
    decltype(&::mpv_get_property_string) getPropertyString = nullptr;
    decltype(&::mpv_observe_property) observeProperty = nullptr;
    decltype(&::mpv_wait_event) waitEvent = nullptr;
    decltype(&::mpv_free) free = nullptr;
    decltype(&::mpv_free_node_contents) freeNodeContents = nullptr;
    decltype(&::mpv_error_string) errorString = nullptr;
};

// Where the loader looks, in order: each bare name through the system's
// search, then each name inside libDir.
struct MpvSearch {
    std::vector<std::string> names;
    std::string libDir;
    bool systemSearch = true;
};

// The program's search: "libmpv.so.2", "libmpv.so.1", "libmpv.so" by bare
// name, then in the `lib` folder. CORVANE_LIB_DIR replaces that folder and
// CORVANE_MPV_SYSTEM_SEARCH=0 skips the bare names (a machine without it).
MpvSearch DefaultMpvSearch();

// Loads the library on the first call and answers from then on; the steps go
// to the log under "MPV". Any thread, but meant for the UI thread.
bool VideoAvailable();
// The reason the last load failed; empty when it loaded or was not tried.
std::string VideoLoadError();
// The resolved entry points; valid only after VideoAvailable() said true.
const MpvApi& Mpv();
// Tries again when not loaded (StartPlayer); true when loaded.
bool EnsureMpvLoaded();

// One load with an explicit search, for tests; replaces the state above.
bool LoadMpvLibraryFrom(const MpvSearch& search);
// Forgets the loaded library and the answer (tests only).
void ResetMpvLibraryForTests();

// ".mkv", ".avi", ".mov", ".webm", ".flv", ".ts", ".m2ts", ".vob", ".ogv",
// ".3gp", ".mpg", ".mpeg", ".m4v", ".divx", ".rmvb", in any case. (".mp4"
// and ".wmv" play as audio.)
bool HasPlayableVideoExtension(std::string_view path);
// The library is there and the path names a video by its extension.
bool IsVideoFile(std::string_view path);
