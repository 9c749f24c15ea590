// Podcasting 2.0 chapter files.
#include "podcasts/ChapterFile.h"
#include "unit/net/NetTestSupport.h"

#include <gtest/gtest.h>

using namespace nettest;

namespace {

// Reduces chapters to (start, title) pairs so results compare directly with EXPECT_EQ; other
// fields are ignored.
std::vector<std::pair<double, std::string>> Flat(const std::vector<Chapter>& chapters)
{
    std::vector<std::pair<double, std::string>> out;
    for (const Chapter& c : chapters)
        out.emplace_back(c.start, c.title);
    return out;
}

}  // namespace

TEST(ChapterFile, ReadsEveryChapterObjectInOrder)
{
    using Flat_ = std::vector<std::pair<double, std::string>>;
    struct Case { const char* name; const char* json; Flat_ chapters; };
    // A text startTime such as "12" reads as 0, a missing one as 0, a missing title as empty;
    // escaped quotes are decoded, non-objects skipped, and a missing key, a non-list value,
    // malformed JSON or empty input give no chapters.
    const Case cases[] = {
        {"three, one untitled",
         R"({"version":"1.2.0","chapters":[{"startTime":0,"title":"Intro"},{"startTime":62.5},
            {"startTime":120,"title":"Say \"hi\"","img":"x.png"}]})",
         {{0, "Intro"}, {62.5, ""}, {120, "Say \"hi\""}}},
        {"start as text reads 0", R"({"chapters":[{"startTime":"12","title":"T"}]})", {{0, "T"}}},
        {"non-objects skipped", R"({"chapters":[1,"x",{"title":"Only"}]})", {{0, "Only"}}},
        {"no chapters key", R"({"chapter":[{"startTime":1}]})", {}},
        {"chapters not a list", R"({"chapters":{"startTime":1}})", {}},
        {"malformed", R"({"chapters":[{"startTime":1,]})", {}},
        {"empty", "", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Flat(ReadChapterFile(c.json)), c.chapters) << c.name;

    std::string deep = "{\"chapters\":";
    deep.append(100000, '[');
    // 100000 unclosed brackets must still come back as an empty list.
    EXPECT_TRUE(ReadChapterFile(deep).empty());
}

class ChapterFetch : public NetTest {};

TEST_F(ChapterFetch, LoadsOverHttp)
{
    LocalHttpServer server([](const SeenRequest& r, ServerConnection& c) {
        if (r.target == "/ch.json")
            c.Send(HttpResponse(200, R"({"chapters":[{"startTime":5,"title":"Five"}]})"));
        else
            c.Send(HttpResponse(404, "{}"));
    });
    // Starts with three placeholder chapters: a successful load replaces them with the one read,
    // and a 404 returns false and leaves the vector empty.
    std::vector<Chapter> chapters(3);
    EXPECT_TRUE(LoadChapters(server.Url("/ch.json"), chapters));
    EXPECT_EQ(Flat(chapters), (std::vector<std::pair<double, std::string>>{{5, "Five"}}));
    EXPECT_FALSE(LoadChapters(server.Url("/missing.json"), chapters));
    EXPECT_TRUE(chapters.empty());
    EXPECT_FALSE(LoadChapters("", chapters));
}
