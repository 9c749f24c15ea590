#pragma once
// Reading a podcast feed: RSS 2.0 items (with the iTunes and Podcasting 2.0
// tags the player uses) and Atom entries.
#include "net/HttpClient.h"
#include "podcasts/Episode.h"

#include <string>
#include <string_view>
#include <vector>

// Larger feeds are refused; the transfer stops at the bound.
constexpr std::size_t kMaxFeedBytes = 32u << 20;

struct FeedContent {
    std::string channelTitle;       // empty when the feed names none
    std::vector<Episode> episodes;  // items with both a title and an audio URL, in feed order
    int itemTagCount = 0;           // every item or entry, kept or not
};

// Never fails: hostile or broken text gives what could be read, often nothing.
FeedContent ReadFeed(std::string_view text);

// Fetches and reads a feed; with user and password both empty no login is
// offered. `episodes` is cleared first; `channelTitle` is written only when
// the feed names one; diagnostics (optional) also get the item and episode
// counts. True when at least one episode was found.
bool FetchFeed(const std::string& url, const std::string& user, const std::string& password,
               std::string& channelTitle, std::vector<Episode>& episodes, FetchDiagnostics* diagnostics);

// itunes:duration text in seconds: "1:02:03", "62:03" or "3723"; 0 when unreadable.
std::int32_t DurationSeconds(std::string_view text);
