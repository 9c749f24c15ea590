// Any bytes as a podcast feed: no faults, bounded time, and every episode
// kept has a title and an audio URL in valid UTF-8; the line and description
// texts built from it hold up too.
#include "platform/TextEncoding.h"
#include "podcasts/FeedReader.h"
#include "podcasts/FeedText.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const FeedContent feed = ReadFeed(text);
    if (feed.itemTagCount < static_cast<int>(feed.episodes.size()))
        __builtin_trap();
    if (!IsValidUtf8(feed.channelTitle))
        __builtin_trap();
    for (const Episode& e : feed.episodes) {
        if (e.title.empty() || e.enclosureUrl.empty())
            __builtin_trap();
        for (const std::string* s : {&e.title, &e.description, &e.enclosureUrl, &e.pubDate, &e.guid, &e.chaptersUrl}) {
            if (!IsValidUtf8(*s))
                __builtin_trap();
        }
        DescriptionToText(e.description);
        EpisodeLine(e);
    }
    DurationSeconds(text);
    DescriptionToText(text);
    return 0;
}
