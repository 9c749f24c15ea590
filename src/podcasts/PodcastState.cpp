/*
 * Podcast state shared between files; -1 means no subscription is selected.
 */
#include "podcasts/Episode.h"

std::vector<Episode> g_episodes;
std::vector<PodcastSearchResult> g_podcastResults;
int g_currentSubscription = -1;
