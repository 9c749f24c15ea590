/*
 * Queries the podcast directory's search endpoint and turns its JSON answer into
 * PodcastSearchResult entries. SearchPodcasts builds the query URL, fetches it and hands the body
 * to ReadPodcastSearchAnswer. That reader can also be fed any text directly, and returns nothing
 * for text that does not parse.
 */
#include "podcasts/PodcastSearch.h"

#include "net/HttpClient.h"
#include "net/ServiceAddress.h"
#include "net/UrlEncode.h"
#include "radio/JsonAnswer.h"

#include <cstdlib>

std::string PodcastSearchBaseUrl()
{
    return ServiceBaseUrl("CORVANE_PODCAST_SEARCH_URL", "https://itunes.apple.com");
}

std::vector<PodcastSearchResult> ReadPodcastSearchAnswer(std::string_view text)
{
    std::vector<PodcastSearchResult> results;
    AnswerJson doc;
    if (!ParseJsonAnswer(text, doc) || !doc.is_object())
        return results;
    const auto list = doc.find("results");
    if (list == doc.end() || !list->is_array())
        return results;
    for (const AnswerJson& item : *list) {
        PodcastSearchResult r;
        r.name = JsonText(item, "collectionName");
        r.feedUrl = JsonText(item, "feedUrl");
        r.artist = JsonText(item, "artistName");
        // An entry missing either field is skipped rather than failing the whole answer, and
        // JsonText gives empty for non-string members, so a numeric feedUrl drops the entry too.
        if (!r.name.empty() && !r.feedUrl.empty())
            results.push_back(std::move(r));
    }
    return results;
}

bool SearchPodcasts(const std::string& term, std::vector<PodcastSearchResult>& results)
{
    // The term is URL-encoded so spaces or "&" in it cannot split the query; limit=25 caps the
    // count on the server side.
    const std::string url = PodcastSearchBaseUrl() + "/search?term=" + UrlEncodeQuery(term) +
                            "&media=podcast&limit=25";
    // Assigning replaces whatever `results` held. An empty or non-JSON body fails ParseJsonAnswer,
    // which leaves the list empty and makes the function return false.
    results = ReadPodcastSearchAnswer(HttpGetDiagnosedWithLogin(url, {}, {}, nullptr, kMaxDirectoryAnswerBytes));
    return !results.empty();
}
