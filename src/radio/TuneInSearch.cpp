/*
 * Builds TuneIn's search URL from the query-encoded term and reads the answer's audio outlines
 * into the cleared results.
 */
#include "net/HttpClient.h"
#include "net/UrlEncode.h"
#include "radio/DirectoryAnswers.h"
#include "radio/DirectoryServers.h"
#include "radio/RadioLimits.h"

bool SearchTuneIn(const std::string& term, std::vector<DirectoryStation>& results)
{
    results.clear();
    const std::string url = TuneInBaseUrl() + "/Search.ashx?query=" + UrlEncodeQuery(term);
    return ReadTuneInOutlines(HttpGetText(url, {}, kMaxDirectoryAnswerBytes), results);
}
