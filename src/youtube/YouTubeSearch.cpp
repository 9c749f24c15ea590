/*
 * Finds videos through the Data API when a key is given, and otherwise by running the extractor.
 * It also lists playlists and reads ids out of links. YouTubeSearch picks the method for each
 * page: the API handles pages with its own tokens, and the extractor handles first pages and pages
 * whose token is kExtractorPageToken. The extractor cannot resume where it stopped, so each later
 * page runs it again with a larger count. Results whose ids are already in paging.shown are then
 * dropped. For this to work, the caller must keep paging.shown current and pass the same
 * SearchPaging on every call.
 */
#include "youtube/YouTubeSearch.h"

#include "net/HttpClient.h"
#include "net/ServiceAddress.h"
#include "net/UrlEncode.h"
#include "radio/RadioLimits.h"
#include "youtube/Extractor.h"

#include <cstdlib>
#include <unordered_set>

namespace {

constexpr const char* kWebDomain = "youtube.com";
constexpr const char* kShortDomain = "youtu.be/";

const char* YesNo(bool b) { return b ? "yes" : "no"; }

// The id runs from `start` to the first of `stops` (or the end).
std::string IdUntil(const std::string& text, std::size_t start, const char* stops)
{
    // When none of the stops follows, the id runs to the end of the text; for "v=abc&t=1" with
    // start after "v=", the result is "abc".
    const std::size_t end = text.find_first_of(stops, start);
    return text.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

}  // namespace

std::string YouTubeApiBase()
{
    return ServiceBaseUrl("CORVANE_YOUTUBE_API_URL", "https://www.googleapis.com");
}

bool SearchWithApi(const std::string& query, const std::string& apiKey, std::vector<SearchResult>& results,
                   std::string& nextToken, std::string pageToken)
{
    results.clear();
    nextToken.clear();
    // With no key, no request is sent; the outputs are already cleared.
    if (apiKey.empty())
        return false;
    // The query is sanitized before strict encoding, and the API returns at most 25 videos per
    // page.
    std::string url = YouTubeApiBase() + "/youtube/v3/search?part=snippet&type=video&maxResults=25&q=" +
                      UrlEncodeStrict(SanitizeArgument(query)) + "&key=" + UrlEncodeStrict(apiKey);
    if (!pageToken.empty())
        url += "&pageToken=" + UrlEncodeStrict(pageToken);
    const std::string body = HttpGetText(url, {}, kMaxDirectoryAnswerBytes);
    // An empty body covers both a failed request and an empty answer.
    if (body.empty())
        return false;
    return ReadApiAnswer(body, results, nextToken);
}

bool SearchWithExtractor(const std::string& query, std::vector<SearchResult>& results, int count)
{
    results.clear();
    const std::vector<std::string> args = SearchArguments(query, count);
    std::string shown;
    for (const std::string& a : args)
        shown += " " + a;
    ExtractorDebug("[YT] Running: " + ExtractorPath() + shown + "\n");
    const std::string output = RunExtractor(args);
    ExtractorDebug("[YT] Output length: " + std::to_string(output.size()) + "\n");
    // Only short output is dumped whole, to keep long result lists out of the log.
    if (output.size() < 500)
        ExtractorDebug("[YT] Output: " + output + "\n");
    if (output.empty())
        return false;
    results = ReadExtractorLines(output);
    return !results.empty();
}

bool YouTubeSearch(const std::string& query, const std::string& apiKey, std::vector<SearchResult>& results,
                   std::string& nextToken, std::string pageToken, SearchPaging& paging)
{
    results.clear();
    nextToken.clear();
    const bool available = IsYtdlpAvailable();
    ExtractorDebug("[YT] YouTubeSearch called\n");
    ExtractorDebug(std::string("[YT] HasApiKey: ") + YesNo(!apiKey.empty()) + "\n");
    ExtractorDebug(std::string("[YT] IsYtdlpAvailable: ") + YesNo(available) + "\n");

    // A failed API call does not end the search; control falls through to the extractor below.
    if (!apiKey.empty() && pageToken != kExtractorPageToken &&
        SearchWithApi(query, apiKey, results, nextToken, pageToken)) {
        ExtractorDebug("[YT] API search succeeded\n");
        return true;
    }
    // An API page token cannot be continued by the extractor, so a later API page that failed
    // returns false.
    if (!available || (!pageToken.empty() && pageToken != kExtractorPageToken)) {
        ExtractorDebug("[YT] No search method available\n");
        return false;
    }
    ExtractorDebug("[YT] Trying yt-dlp search\n");

    // A first page resets the count, so results from an earlier query are not carried over.
    if (pageToken.empty()) {
        paging.extractorCount = 0;
        if (!SearchWithExtractor(query, results, kExtractorPageSize))
            return false;
        paging.extractorCount = static_cast<int>(results.size());
        // Only a full page of 50 suggests more; a shorter answer leaves nextToken empty and ends
        // paging.
        if (results.size() >= static_cast<std::size_t>(kExtractorPageSize))
            nextToken = kExtractorPageToken;
        return !results.empty();
    }

    // The extractor answers from the first result again: keep what is new.
    const int count = paging.extractorCount + kExtractorPageSize;
    // For example, after a first page of 50, the second call asks for 100 and keeps those not
    // already in paging.shown.
    std::vector<SearchResult> all;
    if (!SearchWithExtractor(query, all, count))
        return false;
    std::unordered_set<std::string> seen;
    for (const SearchResult& r : paging.shown)
        seen.insert(r.id);
    for (SearchResult& r : all) {
        // insert(...).second is true only for an unseen id, which also drops duplicates within
        // `all`.
        if (seen.insert(r.id).second)
            results.push_back(std::move(r));
    }
    paging.extractorCount = count;
    // When nothing new arrives, the call still succeeds with empty results, but no next token is
    // given, so paging stops.
    if (!results.empty())
        nextToken = kExtractorPageToken;
    return true;
}

bool ListPlaylist(const std::string& playlistId, std::vector<SearchResult>& results, std::string& nextToken)
{
    results.clear();
    nextToken.clear();
    if (!IsYtdlpAvailable())
        return false;
    const std::string output = RunExtractor(PlaylistArguments(playlistId));
    if (output.empty())
        return false;
    results = ReadExtractorLines(output);
    return !results.empty();
}

bool ParseYouTubeUrl(const std::string& url, ParsedLink& link)
{
    link = ParsedLink{};
    // "list=" is checked first, so "watch?v=abc&list=PLx" gives the playlist "PLx" rather than the
    // video.
    if (const std::size_t at = url.find("list="); at != std::string::npos) {
        link.id = IdUntil(url, at + 5, "&# ");
        link.isPlaylist = true;
    } else if (const std::size_t channel = url.find("/channel/"), handle = url.find("/@");
               channel != std::string::npos || handle != std::string::npos) {
        link.isChannel = true;
        // "/channel/" takes precedence over "/@"; the offsets 9 and 2 skip those markers.
        link.id = channel != std::string::npos ? IdUntil(url, channel + 9, "/?# ") : IdUntil(url, handle + 2, "/?# ");
    } else if (const std::size_t v = url.find("v="); v != std::string::npos) {
        link.id = IdUntil(url, v + 2, "&# ");
    } else if (const std::size_t s = url.find(kShortDomain); s != std::string::npos) {
        // For example, "youtu.be/abc?t=5" gives "abc".
        link.id = IdUntil(url, s + std::char_traits<char>::length(kShortDomain), "?# ");
    } else {
        return false;
    }
    // A marker followed directly by a stop, as in "list=&x", gives an empty id and false.
    return !link.id.empty();
}

bool MentionsYouTube(const std::string& text)
{
    // The length test applies only to the web domain; the short-link domain matches in any text.
    return (text.size() > 10 && text.find(kWebDomain) != std::string::npos) ||
           text.find("youtu.be") != std::string::npos;
}
