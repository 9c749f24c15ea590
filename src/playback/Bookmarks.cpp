/*
 * Adds, filters and follows playback bookmarks against the global playlist. Paths are compared
 * byte by byte ignoring ASCII case, both when filtering the shown list and when finding a
 * bookmark's file in the playlist. Jumping plays that entry when it is not already current, or
 * replaces the playlist with the bookmarked file, and then seeks.
 */
#include "playback/Bookmarks.h"

#include "i18n/Translations.h"
#include "playback/PlaybackSession.h"
#include "playback/Seeking.h"
#include "playlist/Playlist.h"
#include "speech/AnnouncementQueue.h"

#include <algorithm>
#include <cctype>

namespace {

bool SamePathIgnoringCase(const std::string& a, const std::string& b)
{
    // Lengths are compared first; each byte goes through tolower as unsigned char, which avoids
    // passing a negative char.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

}  // namespace

bool AddBookmarkHere()
{
    const int cur = g_playlist.current;
    // With no valid current entry nothing is added and nothing is announced.
    if (cur < 0 || cur >= static_cast<int>(g_playlist.entries.size()))
        return false;
    // A negative return from AddBookmark is treated as failure and announced.
    if (AddBookmark(g_playlist.entries[cur], CurrentPositionSeconds()) < 0) {
        Announce(TranslateUtf8("Bookmark could not be added"), true);
        return false;
    }
    Announce(TranslateUtf8("Bookmark added"), true);
    return true;
}

std::vector<BookmarkRow> BookmarksToShow(const std::vector<BookmarkRow>& all, const std::string& path, bool allFiles)
{
    if (allFiles)
        return all;
    std::vector<BookmarkRow> shown;
    for (const BookmarkRow& b : all) {
        if (SamePathIgnoringCase(b.path, path))
            shown.push_back(b);
    }
    return shown;
}

void JumpToBookmark(const BookmarkRow& bookmark)
{
    const auto& entries = g_playlist.entries;
    const auto it = std::find_if(entries.begin(), entries.end(),
                                 [&](const std::string& e) { return SamePathIgnoringCase(e, bookmark.path); });
    if (it != entries.end()) {
        const int index = static_cast<int>(it - entries.begin());
        // An entry that is already current is not restarted; only the seek below applies.
        if (index != g_playlist.current)
            PlayIndex(index, true);
    } else {
        // A file absent from the playlist becomes the only entry, with current reset to -1 before
        // index 0 is played.
        g_playlist.entries = {bookmark.path};
        g_playlist.current = -1;
        PlayIndex(0, true);
    }
    // The seek runs after any PlayIndex call, so it applies to the file just chosen.
    SeekTo(bookmark.position);
}
