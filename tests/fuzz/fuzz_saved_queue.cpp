// The remembered queue (State and Playlist sections): whatever the file
// says, the restored queue is consistent and the current index valid.
#include "playlist/Playlist.h"
#include "storage/IniDocument.h"
#include "storage/PlaylistState.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const IniDocument doc = IniParse(std::string(reinterpret_cast<const char*>(data), size));
    g_playlist = {};
    const PlaylistRestore r = RestorePlaylistFromDocument(doc);
    if (r.open) {
        if (r.index < 0 || r.index >= static_cast<int>(g_playlist.entries.size()))
            abort();
        if (g_playlist.current != r.index || !(r.positionSeconds >= 0))
            abort();
    } else if (g_playlist.current >= static_cast<int>(g_playlist.entries.size())) {
        abort();
    }
    for (const std::string& e : g_playlist.entries)
        if (e.empty() || e.find('\n') != std::string::npos)
            abort();
    return 0;
}
