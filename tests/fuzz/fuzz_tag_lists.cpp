// Tag lists as the decoders hand them over (Vorbis comments, APE, MP4, WMA,
// RIFF INFO, Media Foundation): NUL-separated key=value texts, any bytes.
#include "playback/TagBlocks.h"
#include "playback/TagReader.h"

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    // The first byte picks which blocks the rest goes to, so that the search
    // order between blocks is covered too.
    const unsigned which = data[0];
    const std::string list(reinterpret_cast<const char*>(data + 1), size - 1);
    TagBlocks blocks;
    std::string* targets[] = {&blocks.vorbis, &blocks.ape,      &blocks.mp4,
                              &blocks.wma,    &blocks.riffInfo, &blocks.mediaFoundation};
    for (unsigned i = 0; i < 6; ++i)
        if (which & (1u << i))
            *targets[i] = list;
    if (which & 0x40)
        blocks.id3v2 = list;
    if (which & 0x80)
        blocks.id3v1 = list.substr(0, 128);

    for (const char* name : {"TITLE", "ARTIST", "ALBUM", "DATE", "GENRE", "TRACKNUMBER", "COMMENT", "COMPOSER"})
        GetTag(blocks, name);
    ListValue(list, "TITLE");
    std::size_t texts = 0;
    ForEachListText(list, [&](std::string_view) { return ++texts < 100000; });
    return 0;
}
