// iHeartRadio search against a local server: the two addresses and when the
// second is asked, where the stations are found, and the call letters.
#include "RadioTestSupport.h"

using namespace radiotest;

namespace {

// First address asked. The term "z 100" must arrive as "z+100", because the local server answers
// only an exact path and query.
const std::string kLivePath = "/api/v2/content/liveStations?countryCode=US&limit=20&q=z+100";
// Second address. The tests expect it to be asked only when the first answer has no readable hits
// array.
const std::string kSearchPath = "/api/v3/search/all?keywords=z+100&startIndex=0&maxRows=20";

// Station objects shared by both answer shapes, and each test wraps them in its own array. The
// entries with no id, a null id or a boolean id are expected to be dropped, as is the bare string,
// so these eight elements give four stations.
const std::string kStationObjects = R"(
 {"id":1469,"name":"Z100","description":"New York's #1 Hit Music Station","callLetters":"WHTZ-FM",
  "city":"New York","state":"NY","streams":{"shoutcast_stream":"http://s.invalid/z100"}},
 {"id":"6327","name":"WHTZ-FM Throwbacks","callLetters":"WHTZ-FM","city":"","state":"NJ"},
 {"id":77,"name":"","description":"Desc Only","callLetters":"","city":"Boston","state":""},
 {"name":"No id","callLetters":"WXXX","city":"Nowhere"},
 {"id":null,"name":"Null id"},
 {"id":true,"name":"Bool id"},
 {"id":88,"name":"Caf\u00e9 Radio","callLetters":"KCAF","state":"CA"},
 "not an object")";

// Builds an expected iHeart station. The url stays empty, so the streams object on the first entry
// must not fill it.
DirectoryStation IH(std::string name, std::string id, std::string location)
{
    DirectoryStation s;
    s.name = std::move(name);
    s.stationId = std::move(id);
    s.location = std::move(location);
    s.source = kSourceIHeart;
    return s;
}

// Call letters go before the name with " - ", but not before a name that already starts with them.
// A blank name falls back to the description, an id may be a number or a string, and city and
// state join with ", ", leaving out blank parts.
const std::vector<DirectoryStation> kExpected{
    IH("WHTZ-FM - Z100", "1469", "New York, NY"),
    IH("WHTZ-FM Throwbacks", "6327", "NJ"),
    IH("Desc Only", "77", "Boston"),
    IH("KCAF - Caf\xC3\xA9 Radio", "88", "CA"),
};

}  // namespace

class IHeartSearch : public RadioTest {};

TEST_F(IHeartSearch, HitsOfTheLiveStationsAddressAreReadWithCallLetters)
{
    LocalHttpServer server(Routes({{kLivePath, R"({"total":8,"hits":[)" + kStationObjects + "]}"}}));
    UseIHeart(server);
    // Seeded with a stale entry, so the check shows that the search replaces the vector rather
    // than appending to it.
    std::vector<DirectoryStation> results{IH("stale", "1", "")};
    ASSERT_TRUE(SearchIHeart("z 100", results));
    ExpectStations(results, kExpected);

    ASSERT_EQ(Targets(server), std::vector<std::string>{kLivePath});
    EXPECT_EQ(server.Requests()[0].All("Accept"), (std::vector<std::string>{"*/*", "application/json"}));
}

TEST_F(IHeartSearch, WithoutHitsTheGeneralSearchIsAskedAndItsStationsRead)
{
    struct Case {
        const char* what;
        std::string first;
        std::string second;
    };
    // Each first answer lacks usable hits: an error object, an empty body, or JSON cut off
    // mid-object. The second answer keeps its stations under results or at the top level, and a
    // bestMatch.stations that is not an array is passed over.
    const Case cases[] = {
        {"results.stations", R"({"error":"deprecated"})",
         R"({"bestMatch":{"stations":"not here"},"results":{"artists":[],"stations":[)" + kStationObjects + "]}}"},
        {"stations at the top", "", R"({"stations":[)" + kStationObjects + "]}"},
        {"first answer malformed", R"({"hits":[{"id":1,"name":"cut)", R"({"stations":[)" + kStationObjects + "]}"},
    };
    for (const Case& c : cases) {
        LocalHttpServer server(Routes({{kLivePath, c.first}, {kSearchPath, c.second}}));
        UseIHeart(server);
        std::vector<DirectoryStation> results;
        ASSERT_TRUE(SearchIHeart("z 100", results)) << c.what;
        ExpectStations(results, kExpected);
        EXPECT_EQ(Targets(server), (std::vector<std::string>{kLivePath, kSearchPath})) << c.what;
        EXPECT_EQ(server.Requests()[1].All("Accept"), (std::vector<std::string>{"*/*", "application/json"}));
    }
}

TEST_F(IHeartSearch, EmptyHitsEndTheSearchWithoutTheSecondAddress)
{
    LocalHttpServer server(Routes({{kLivePath, R"({"total":0,"hits":[]})"},
                                   {kSearchPath, R"({"stations":[)" + kStationObjects + "]}"}}));
    UseIHeart(server);
    std::vector<DirectoryStation> results;
    // An empty hits array counts as a complete answer, so nothing is found and the second address
    // is never asked.
    EXPECT_FALSE(SearchIHeart("z 100", results));
    EXPECT_TRUE(results.empty());
    EXPECT_EQ(Targets(server), std::vector<std::string>{kLivePath});
}

TEST_F(IHeartSearch, AnswersWithoutAStationArrayFindNothing)
{
    const std::string cases[] = {
        R"({"results":{"stations":{"id":1,"name":"object, not array"}}})",
        R"({"results":[],"artists":[{"id":1,"name":"An artist"}]})",
        R"([{"id":1,"name":"bare array"}])",
        "null",
    };
    for (const std::string& second : cases) {
        // The first answer "{}" has no hits, so the second address is asked. The request count
        // confirms both requests were made even though nothing is found.
        LocalHttpServer server(Routes({{kLivePath, "{}"}, {kSearchPath, second}}));
        UseIHeart(server);
        std::vector<DirectoryStation> results;
        EXPECT_FALSE(SearchIHeart("z 100", results)) << second;
        EXPECT_EQ(server.Requests().size(), 2u) << second;
    }
}
