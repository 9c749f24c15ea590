// Stream servers' reply headers, HTTP lines from curl or an ICY block at the
// start of the body, then read back the way the tag reader does.
#include "audio/ReplyHeaders.h"
#include "playback/TagBlocks.h"
#include "playback/TagReader.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string bytes(reinterpret_cast<const char*>(data), size);

    std::vector<std::string> lines;
    bool icyReply = false;
    std::size_t metaInt = 0;
    int bitrate = 0;
    const audio::ReplyHeaderFields fields{lines, icyReply, metaInt, bitrate};

    // As curl hands them over: one line at a time.
    std::size_t at = 0;
    while (at < bytes.size()) {
        const std::size_t nl = bytes.find('\n', at);
        const std::size_t end = nl == std::string::npos ? bytes.size() : nl + 1;
        audio::AddReplyHeaderLine(bytes.substr(at, end - at), fields);
        at = end;
    }

    // As an HTTP/0.9 body that may start with an ICY header block.
    std::vector<std::string> icyLines;
    std::size_t bodyAt = 0;
    if (audio::ScanIcyHead(bytes, icyLines, bodyAt) == audio::IcyHeadScan::Complete) {
        if (bodyAt > bytes.size())
            abort();
        for (const std::string& l : icyLines)
            audio::AddReplyHeaderLine(l, fields);
    }

    // The tag reader's view of the same headers.
    TagBlocks blocks;
    for (const std::string& l : lines)
        (icyReply ? blocks.icy : blocks.http) += l + '\0';
    blocks.meta = bytes.substr(0, 4096);
    StationName(blocks);
    HeaderBitrate(blocks);
    for (const char* name : {"TITLE", "ARTIST", "GENRE", "ALBUM"})
        GetTag(blocks, name);
    HeaderValue(bytes, "icy-name");
    return 0;
}
