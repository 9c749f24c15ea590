// Answers no directory should send: cut short, malformed, oversized, slow,
// deeply nested, or built to blow up an XML parser. Each search must return
// promptly with nothing found, and nothing else may be fetched.
#include "RadioTestSupport.h"

#include <atomic>
#include <functional>

using namespace radiotest;
using namespace std::chrono_literals;

namespace {

using Search = std::function<bool(std::vector<DirectoryStation>&)>;

// One directory service: its name, the variable that points it at a test server, a call that runs
// a search, and the pieces for building answers in its format.
struct Directory {
    const char* name;
    const char* variable;
    Search search;
    std::string head, item, separator, tail;   // an answer is head, items joined by separator, tail

    // For example, Answer(3) is head, item, separator, item, separator, item, tail, and Answer(0)
    // is just head plus tail.
    std::string Answer(std::size_t items) const
    {
        std::string text = head;
        for (std::size_t i = 0; i < items; ++i)
            text += (i ? separator : "") + item;
        return text + tail;
    }
    // Enough items to make the answer at least `bytes` long.
    std::string AnswerOfSize(std::size_t bytes) const { return Answer(bytes / (item.size() + separator.size()) + 1); }
};

// A JSON array, an OPML document with one outline per station, and a JSON object whose hits array
// holds the stations. Every item names a station "Jazz", which the read test checks.
const Directory kDirectories[] = {
    {"RadioBrowser", "CORVANE_RADIOBROWSER_URL",
     [](std::vector<DirectoryStation>& r) { return SearchRadioBrowser("jazz", "", r); },
     "[", R"({"name":"Jazz","url":"http://jazz.invalid/","bitrate":128})", ",", "]"},
    {"TuneIn", "CORVANE_TUNEIN_URL", [](std::vector<DirectoryStation>& r) { return SearchTuneIn("jazz", r); },
     R"(<?xml version="1.0" encoding="UTF-8"?><opml version="1"><body>)",
     R"(<outline type="audio" text="Jazz" URL="http://jazz.invalid/" bitrate="128"/>)", "\n", "</body></opml>"},
    {"iHeartRadio", "CORVANE_IHEART_URL", [](std::vector<DirectoryStation>& r) { return SearchIHeart("jazz", r); },
     R"({"total":1,"hits":[)", R"({"id":1,"name":"Jazz","city":"Chicago"})", ",", "]}"},
};

// Runs the directory's search against a server with this handler; false
// when anything was found. Also checks the time it took.
bool FindsNothing(const Directory& d, RequestHandler handler, double limitSeconds = 10.0)
{
    // The server lives only for this call, and the variable points the search at it before the
    // search runs.
    LocalHttpServer server(std::move(handler));
    setenv(d.variable, server.Url("").c_str(), 1);
    std::vector<DirectoryStation> results;
    const auto start = std::chrono::steady_clock::now();
    const bool found = d.search(results);
    EXPECT_LT(SecondsSince(start), limitSeconds) << d.name;
    // In every case, the result must match whether anything was returned, not only on failure.
    EXPECT_EQ(found, !results.empty()) << d.name;
    // True only when the search reported failure and left results empty.
    return !found && results.empty();
}

}  // namespace

class HostileAnswer : public RadioTest {};

TEST_F(HostileAnswer, WellFormedAnswersUpToTheLimitAreRead)
{
    for (const Directory& d : kDirectories) {
        // For 0 bytes, AnswerOfSize gives one item, since 0 / n + 1 is 1. 6 MiB stays below the 8
        // MiB answers refused in the next test.
        for (const std::size_t bytes : {std::size_t{0}, std::size_t{6} << 20}) {
            const std::string body = d.AnswerOfSize(bytes);
            LocalHttpServer server(Always(body));
            setenv(d.variable, server.Url("").c_str(), 1);
            std::vector<DirectoryStation> results;
            ASSERT_TRUE(d.search(results)) << d.name << " " << body.size();
            EXPECT_EQ(results.front().name, "Jazz") << d.name;
            // Each station costs its item length plus a one-byte separator in all three formats,
            // so bytes / (item length + 1) is a lower bound on the count.
            EXPECT_GE(results.size(), bytes / (d.item.size() + 1)) << d.name;
        }
    }
}

TEST_F(HostileAnswer, AnswersOverTheLimitFindNothing)
{
    for (const Directory& d : kDirectories) {
        // The answer is one byte past 8 MiB, rounded up to a whole item. It is served once through
        // Always, and once after headers with no length and a close, where only counting bytes can
        // stop the read.
        const std::string body = d.AnswerOfSize((8u << 20) + 1);
        EXPECT_TRUE(FindsNothing(d, Always(body))) << d.name;
        // Also when the length is not announced.
        EXPECT_TRUE(FindsNothing(d, [&body](const SeenRequest&, ServerConnection& c) {
            c.Send("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + body);
        })) << d.name;
    }
}

TEST_F(HostileAnswer, MalformedAnswersFindNothingEvenWithGoodStationsBeforeTheFault)
{
    for (const Directory& d : kDirectories) {
        const std::string good = d.Answer(3);
        // Four faults in otherwise good answers. Stations before each fault must not be returned
        // either. With two one-byte separators, the second cut lands eight bytes into the third
        // item.
        const std::string cases[] = {
            good.substr(0, good.size() - 1),                          // last closing mark missing
            good.substr(0, d.head.size() + 2 * d.item.size() + 10),    // cut inside the third station
            good + good,                                              // two documents
            d.head + d.item + d.separator + "<{" + d.tail,               // a stray token
        };
        for (const std::string& body : cases)
            EXPECT_TRUE(FindsNothing(d, Always(body))) << d.name << ": " << body;
    }
}

TEST_F(HostileAnswer, AConnectionCutMidAnswerFindsNothing)
{
    for (const Directory& d : kDirectories) {
        const std::string good = d.Answer(3);
        EXPECT_TRUE(FindsNothing(d, [&good](const SeenRequest&, ServerConnection& c) {
            // The Content-Length promises the whole answer, but only half is sent before the
            // connection closes.
            c.Send("HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(good.size()) +
                   "\r\nConnection: close\r\n\r\n" + good.substr(0, good.size() / 2));
        })) << d.name;
    }
}

TEST_F(HostileAnswer, SlowServersAreGivenUpAfterTheTimeLimits)
{
    for (const Directory& d : kDirectories) {
        // Silent after the request; then headers followed by silence.
        EXPECT_TRUE(FindsNothing(d, [](const SeenRequest&, ServerConnection& c) { c.WaitForClientToLeave(30s); },
                                 9.0)) << d.name;
        // The headers promise 100000 bytes, but only the head and one item arrive, then silence.
        // Both slow cases must end within nine seconds.
        EXPECT_TRUE(FindsNothing(d, [&d](const SeenRequest&, ServerConnection& c) {
            c.Send("HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n" + d.head + d.item);
            c.WaitForClientToLeave(30s);
        }, 9.0)) << d.name;
    }
}

TEST_F(HostileAnswer, DeepNestingFindsNothingAndDoesNotExhaustTheStack)
{
    // 200000 opening brackets, then as many closing ones: valid JSON nested far deeper than any
    // station answer.
    const std::size_t depth = 200000;
    const std::string deepJson = std::string(depth, '[') + std::string(depth, ']');
    // 20000 nested outline elements, each a station in form, closed in reverse order.
    std::string deepXml = R"(<opml version="1"><body>)";
    for (int i = 0; i < 20000; ++i)
        deepXml += R"(<outline type="audio" text="Jazz" URL="http://jazz.invalid/">)";
    for (int i = 0; i < 20000; ++i)
        deepXml += "</outline>";
    deepXml += "</body></opml>";
    // A station whose extra member nests just past the limit; without the
    // limit it would count.
    const std::string tooDeep = R"(,"extra":)" + std::string(70, '[') + std::string(70, ']');
    // The first item without its closing brace, so the extra member goes inside the station before
    // the brace is restored.
    const std::string deepStation = "[" + kDirectories[0].item.substr(0, kDirectories[0].item.size() - 1) + tooDeep + "}]";
    const std::string deepHit = R"({"hits":[{"id":1,"name":"Jazz")" + tooDeep + "}]}";

    // The same shape well inside the limit is read.
    const std::string fine = R"(,"extra":)" + std::string(50, '[') + std::string(50, ']');
    // With 50 levels instead of 70, both JSON services must still find the station, so their depth
    // limits fall between the two shapes.
    for (const auto& [d, body] : {std::pair{&kDirectories[0], "[" + kDirectories[0].item.substr(0, kDirectories[0].item.size() - 1) + fine + "}]"},
                                  std::pair{&kDirectories[2], R"({"hits":[{"id":1,"name":"Jazz")" + fine + "}]}"}}) {
        LocalHttpServer server(Always(body));
        setenv(d->variable, server.Url("").c_str(), 1);
        std::vector<DirectoryStation> results;
        EXPECT_TRUE(d->search(results)) << d->name;
    }

    // Each over-deep answer must fail as a whole; stations before the deep part must not be
    // returned.
    EXPECT_TRUE(FindsNothing(kDirectories[0], Always(deepJson)));
    EXPECT_TRUE(FindsNothing(kDirectories[0], Always(deepStation)));
    EXPECT_TRUE(FindsNothing(kDirectories[1], Always(deepXml)));
    EXPECT_TRUE(FindsNothing(kDirectories[2], Always(deepJson)));
    EXPECT_TRUE(FindsNothing(kDirectories[2], Always(deepHit)));
}

TEST_F(HostileAnswer, EntityExpansionAndExternalEntitiesAreRefused)
{
    // Twelve levels of entities, each ten copies of the level below, so l12 would be 10^12 copies
    // of "lol".
    std::string laughs = R"(<?xml version="1.0"?><!DOCTYPE opml [<!ENTITY l0 "lol">)";
    for (int i = 1; i <= 12; ++i) {
        laughs += "<!ENTITY l" + std::to_string(i) + " \"";
        for (int k = 0; k < 10; ++k)
            laughs += "&l" + std::to_string(i - 1) + ";";
        laughs += "\">";
    }
    laughs += R"(]><opml version="1"><body><outline type="audio" text="&l12;" URL="http://jazz.invalid/"/></body></opml>)";

    std::atomic<int> leaked{0};
    // This server counts every request that reaches it. The external entity and the external DTD
    // point here, and the count must stay at 0.
    LocalHttpServer secret([&leaked](const SeenRequest&, ServerConnection& c) {
        ++leaked;
        c.Send(HttpResponse(200, "secret"));
    });
    const std::string external = R"(<?xml version="1.0"?><!DOCTYPE opml [<!ENTITY x SYSTEM ")" + secret.Url("/dtd") +
                                 R"(">]><opml version="1"><body><outline type="audio" text="&x;" URL="http://jazz.invalid/"/></body></opml>)";
    // A SYSTEM entity naming a local file. Its text must never become a station name.
    const std::string file = R"(<?xml version="1.0"?><!DOCTYPE opml [<!ENTITY x SYSTEM "file:///etc/hostname">]>)"
                             R"(<opml version="1"><body><outline type="audio" text="&x;" URL="http://jazz.invalid/"/></body></opml>)";
    const std::string externalDtd = R"(<?xml version="1.0"?><!DOCTYPE opml SYSTEM ")" + secret.Url("/opml.dtd") +
                                    R"("><opml version="1"><body><outline type="audio" text="Jazz" URL="http://jazz.invalid/"/></body></opml>)";
    // &l12; is used with no declaration at all, and this must fail the search too.
    const std::string undeclared =
        R"(<opml version="1"><body><outline type="audio" text="&l12;" URL="http://jazz.invalid/"/></body></opml>)";

    // All five small answers must be refused within three seconds.
    for (const std::string& body : {laughs, external, file, externalDtd, undeclared})
        EXPECT_TRUE(FindsNothing(kDirectories[1], Always(body), 3.0)) << body;
    EXPECT_EQ(leaked.load(), 0);
}
