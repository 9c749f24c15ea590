// user-dirs.dirs is a file other programs write: the music folder taken
// from it is always an absolute path.
#include "platform/Paths.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::string dir = MusicDirFromUserDirs(text, "/home/someone");
    if (dir.empty() || dir[0] != '/')
        abort();
    return 0;
}
