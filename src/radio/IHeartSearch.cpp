/*
 * Searches iHeartRadio with up to two requests, both fixed at 20 rows. The liveStations address is
 * asked first, limited to the US country code. The general search is asked only when the first
 * answer has no "hits" member, and whichever answer remains is read by ReadIHeartStations.
 */
#include "net/HttpClient.h"
#include "net/UrlEncode.h"
#include "radio/DirectoryAnswers.h"
#include "radio/DirectoryServers.h"
#include "radio/RadioLimits.h"

namespace {

constexpr const char* kJsonAccept = "Accept: application/json\r\n";

}  // namespace

bool SearchIHeart(const std::string& term, std::vector<DirectoryStation>& results)
{
    results.clear();
    const std::string base = IHeartBaseUrl();
    const std::string encoded = UrlEncodeQuery(term);
    std::string answer = HttpGetText(base + "/api/v2/content/liveStations?countryCode=US&limit=20&q=" + encoded,
                                     kJsonAccept, kMaxDirectoryAnswerBytes);
    // The older address answers with "hits"; without them the general search is asked.
    if (!IHeartAnswerHasHits(answer))
        answer = HttpGetText(base + "/api/v3/search/all?keywords=" + encoded + "&startIndex=0&maxRows=20",
                             kJsonAccept, kMaxDirectoryAnswerBytes);
    // StationArray accepts the layouts of both addresses, so the answer is read the same way
    // whichever request produced it.
    return ReadIHeartStations(answer, results);
}
