/*
 * Follows playlists that point at further playlists for at most three fetches, returning the first
 * non-playlist address or an empty string when a fetch yields nothing; after a.pls → b.m3u → c.pls
 * → d.m3u it returns d.m3u unfetched.
 */
#include "net/HttpClient.h"
#include "radio/RadioLimits.h"
#include "radio/StationDirectories.h"

std::string ResolvePlaylistUrl(const std::string& url)
{
    constexpr int kRounds = 3;
    std::string current = url;
    for (int round = 0; round < kRounds; ++round) {
        const std::string body = HttpGetText(current, {}, kMaxPlaylistBodyBytes);
        if (body.empty())
            return {};
        std::string next = FirstStreamInPlaylist(body);
        if (next.empty() || !IsPlaylistUrl(next))
            return next;
        current = std::move(next);
    }
    // Longer chains are handed to playback as they stand.
    return current;
}
