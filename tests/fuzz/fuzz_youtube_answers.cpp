// Any bytes as extractor output, a Data API answer, a pasted link or a video
// title: no faults; what is read is complete and one line; names made from
// it never leave their folder.
#include "youtube/YouTubeCache.h"
#include "youtube/YouTubeDownloads.h"
#include "youtube/YouTubeSearch.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

void Check(bool ok)
{
    if (!ok)
        __builtin_trap();
}

bool OneLine(const std::string& text)
{
    for (char c : text) {
        if (static_cast<unsigned char>(c) < 32)
            return false;
    }
    return true;
}

void CheckResults(const std::vector<SearchResult>& results)
{
    for (const SearchResult& r : results) {
        Check(!r.id.empty() && !r.title.empty());
        Check(OneLine(r.id) && OneLine(r.title) && OneLine(r.channel) && OneLine(r.duration));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);

    CheckResults(ReadExtractorLines(text));
    std::vector<SearchResult> results;
    std::string token;
    Check(ReadApiAnswer(text, results, token) == !results.empty());
    CheckResults(results);

    ParsedLink link;
    if (ParseYouTubeUrl(text, link))
        Check(!link.id.empty() && !(link.isPlaylist && link.isChannel));

    const std::string name = FileNameFromTitle(text);
    Check(!name.empty() && name.size() <= 150 && name.find('/') == std::string::npos && name != "." && name != "..");
    const std::string id = CacheId(text);
    Check(id.find('/') == std::string::npos && id.find('.') == std::string::npos);
    const std::string video = VideoIdOf(text);
    Check(video == CacheId(video));
    return 0;
}
