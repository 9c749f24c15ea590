#pragma once
// Finding videos: by the Data API when a key is set, else by the extractor;
// paging through the results, listing playlists and reading links.
#include <string>
#include <vector>

struct SearchResult {
    std::string id;
    std::string title;
    std::string channel;   // may be empty
    std::string duration;  // as delivered ("3:25"), may be empty
};

// What the search remembers between pages (owned by the YouTube dialog).
// "ytdlp" as the next token means the extractor can deliver more.
struct SearchPaging {
    int extractorCount = 0;             // extractor results fetched so far
    std::vector<SearchResult> shown;    // what the list already holds
};

constexpr const char* kExtractorPageToken = "ytdlp";
constexpr int kExtractorPageSize = 50;

// The extractor's one-JSON-object-per-line output: lines that are not a JSON
// object, or lack an id or a title, are skipped.
std::vector<SearchResult> ReadExtractorLines(const std::string& output);

// The Data API's answer; `nextToken` gets its "nextPageToken". False when
// the body is not an answer with at least one usable video.
bool ReadApiAnswer(const std::string& body, std::vector<SearchResult>& results, std::string& nextToken);

// Base of the Data API (CORVANE_YOUTUBE_API_URL replaces it).
std::string YouTubeApiBase();

bool SearchWithApi(const std::string& query, const std::string& apiKey, std::vector<SearchResult>& results,
                   std::string& nextToken, std::string pageToken);
bool SearchWithExtractor(const std::string& query, std::vector<SearchResult>& results, int count);

// One page of results for `query`; an empty pageToken asks for the first.
// `results` and `nextToken` are cleared first (the token is taken by value,
// so the caller's next token may be passed as both).
bool YouTubeSearch(const std::string& query, const std::string& apiKey, std::vector<SearchResult>& results,
                   std::string& nextToken, std::string pageToken, SearchPaging& paging);

// Every entry of a playlist; never paged (nextToken is always cleared).
bool ListPlaylist(const std::string& playlistId, std::vector<SearchResult>& results, std::string& nextToken);

// Reads a video, playlist or channel link. False when no id was found, and
// for a link that names none of the three.
struct ParsedLink {
    std::string id;
    bool isPlaylist = false;
    bool isChannel = false;
};
bool ParseYouTubeUrl(const std::string& url, ParsedLink& link);

// The text names the site (its web domain, looked for only in texts longer
// than 10 characters, or its short-link domain).
bool MentionsYouTube(const std::string& text);

// A list line: title, " - channel", " [duration]".
std::string ResultLine(const SearchResult& r);
