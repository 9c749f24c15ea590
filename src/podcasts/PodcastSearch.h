#pragma once
// The podcast directory search (the iTunes Search API). Its host can be
// replaced through the environment with scheme://host:port, which is how the
// tests reach a local server: CORVANE_PODCAST_SEARCH_URL.
#include "podcasts/Episode.h"

#include <string>
#include <string_view>
#include <vector>

std::string PodcastSearchBaseUrl();

// Results with both a name and a feed URL, in answer order.
std::vector<PodcastSearchResult> ReadPodcastSearchAnswer(std::string_view text);

// `results` is cleared first; true when at least one result was found.
bool SearchPodcasts(const std::string& term, std::vector<PodcastSearchResult>& results);
