#pragma once
// One item of a podcast feed, and what the podcast dialog keeps between
// loads. Text is UTF-8.
#include <cstdint>
#include <string>
#include <vector>

struct Episode {
    std::string title;
    std::string description;     // as found; may hold HTML
    std::string enclosureUrl;
    std::string pubDate;         // as found
    std::int32_t durationSeconds = 0;
    std::string guid;
    std::string chaptersUrl;     // empty when the item names no chapter file
};

struct PodcastSearchResult {
    std::string name;
    std::string feedUrl;
    std::string imageUrl;        // not read; always empty
    std::string artist;
};

// The episodes of the feed loaded last, the podcast search's results and the
// subscription whose episodes were loaded with Enter (-1 for none). UI thread.
extern std::vector<Episode> g_episodes;
extern std::vector<PodcastSearchResult> g_podcastResults;
extern int g_currentSubscription;
