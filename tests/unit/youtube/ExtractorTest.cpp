// The extractor runner, its command lines, the search and its pages, with
// the fake extractor answering as the real one would (and as it fails).
#include "YouTubeTestSupport.h"

#include "platform/ChildProcess.h"
#include "youtube/YouTubeSearch.h"

#include <chrono>
#include <csignal>
#include <gtest/gtest.h>
#include <thread>

namespace {

using Args = std::vector<std::string>;

TEST_F(ExtractorTest, EveryCommandLineReachesTheProgramAsSeparateArguments)
{
    // In silent mode the program prints nothing, so only the arguments recorded by Calls() are
    // compared.
    setenv("FAKE_YTDLP_MODE", "silent", 1);
    RunExtractor(SearchArguments("cats \"and\" dogs %PATH% & <b>^|x", 50));
    RunExtractor(PlaylistArguments("PL&x\"y"));
    RunExtractor(DownloadArguments(ExtractorDownload::Cache, "/c/yt-abc.%(ext)s", "abc"));
    RunExtractor(DownloadArguments(ExtractorDownload::Refresh, "/c/yt-abc.refresh.%(ext)s", "abc"));
    RunExtractor(DownloadArguments(ExtractorDownload::UserFolder, "/d/Song.%(ext)s", "a|b"));

    const std::string formats = "bestaudio[ext=m4a]/bestaudio[acodec=aac]/140";
    const Args common = {"-f", formats, "--no-playlist", "--no-progress", "--no-warnings", "--quiet"};
    auto with = [&](Args tail) {
        Args a = common;
        a.insert(a.end(), tail.begin(), tail.end());
        return a;
    };
    // Unsafe characters are removed from each value. "cats \"and\" dogs %PATH% & <b>^|x" becomes
    // "cats and dogs PATH  bx", "PL&x\"y" becomes "PLxy", and "a|b" becomes "ab". Refresh adds
    // --no-overwrites after --embed-chapters, and UserFolder puts it before.
    const std::vector<Args> expected = {
        {"--flat-playlist", "--dump-json", "ytsearch50:cats and dogs PATH  bx"},
        {"--flat-playlist", "--dump-json", "https://www.youtube.com/playlist?list=PLxy"},
        with({"--embed-chapters", "-o", "/c/yt-abc.%(ext)s", "https://www.youtube.com/watch?v=abc"}),
        with({"--embed-chapters", "--no-overwrites", "-o", "/c/yt-abc.refresh.%(ext)s",
              "https://www.youtube.com/watch?v=abc"}),
        with({"--no-overwrites", "--embed-chapters", "-o", "/d/Song.%(ext)s", "https://www.youtube.com/watch?v=ab"}),
    };
    EXPECT_EQ(Calls(), expected);
}

TEST_F(ExtractorTest, NoExtractorMeansNoOutputAndNoSearch)
{
    // An empty path and a missing file both make the extractor unavailable. Running gives empty
    // output, and searching with no key or listing a playlist fails.
    SetExtractorPath({});
    EXPECT_FALSE(IsYtdlpAvailable());
    EXPECT_EQ(RunExtractor({"--version"}), "");
    SetExtractorPath(Path("missing/yt-dlp"));
    EXPECT_FALSE(IsYtdlpAvailable());
    EXPECT_EQ(RunExtractor({"--version"}), "");
    std::vector<SearchResult> results;
    std::string token;
    SearchPaging paging;
    EXPECT_FALSE(YouTubeSearch("cats", "", results, token, "", paging));
    EXPECT_FALSE(ListPlaylist("PL1", results, token));
}

TEST_F(ExtractorTest, VersionIsTrimmedAndAFailingProgramReportsNothing)
{
    // Trailing spaces and a carriage return are trimmed from the printed version.
    setenv("FAKE_YTDLP_VERSION", "2025.06.30  \r", 1);
    ExtractorVersionResult v = ExtractorVersion();
    EXPECT_TRUE(v.started);
    EXPECT_EQ(v.version, "2025.06.30");

    setenv("FAKE_YTDLP_MODE", "silent", 1);
    v = ExtractorVersion();
    EXPECT_TRUE(v.started);
    EXPECT_EQ(v.version, "");

    // For a program that does not exist, started is false. This is how ExtractorVersionOf tells it
    // apart from a program that ran but printed nothing.
    v = ExtractorVersionOf(Path("nothing-here"));
    EXPECT_FALSE(v.started);
}

TEST_F(ExtractorTest, FirstPageOfFiftyOffersMoreAndFortyNineDoesNot)
{
    struct Case {
        const char* total;
        std::size_t results;
        const char* token;
    } cases[] = {{"120", 50, "ytdlp"}, {"50", 50, "ytdlp"}, {"49", 49, ""}, {"1", 1, ""}};
    for (const Case& c : cases) {
        setenv("FAKE_YTDLP_TOTAL", c.total, 1);
        std::vector<SearchResult> results;
        // The token starts as "stale" to show that every search overwrites it.
        std::string token = "stale";
        SearchPaging paging;
        ASSERT_TRUE(YouTubeSearch("lofi", "", results, token, "", paging)) << c.total;
        EXPECT_EQ(results.size(), c.results) << c.total;
        EXPECT_EQ(token, c.token) << c.total;
        EXPECT_EQ(paging.extractorCount, static_cast<int>(c.results));
        EXPECT_EQ(results.front().id, "vid0001");
        EXPECT_EQ(results.front().title, "Result 1 for lofi");
        EXPECT_EQ(results.front().channel, "Channel 1");
        EXPECT_EQ(results.front().duration, "3:25");
    }
}

// Each later page asks for more results than the one before (100 on the second call, 200 on the
// fourth) and keeps only those not already in paging.shown.
TEST_F(ExtractorTest, NextPagesKeepOnlyNewVideosUntilNoneAreLeft)
{
    setenv("FAKE_YTDLP_TOTAL", "120", 1);
    std::vector<SearchResult> page;
    std::string token;
    SearchPaging paging;
    ASSERT_TRUE(YouTubeSearch("jazz", "", page, token, "", paging));
    paging.shown = page;

    ASSERT_TRUE(YouTubeSearch("jazz", "", page, token, token, paging));
    ASSERT_EQ(page.size(), 50u);
    EXPECT_EQ(page.front().id, "vid0051");
    EXPECT_EQ(token, "ytdlp");
    EXPECT_EQ(paging.extractorCount, 100);
    paging.shown.insert(paging.shown.end(), page.begin(), page.end());

    ASSERT_TRUE(YouTubeSearch("jazz", "", page, token, token, paging));
    // Only 120 exist, so the third page holds vid0101 to vid0120. It still offers a token, and
    // only a page with nothing new clears it.
    ASSERT_EQ(page.size(), 20u);
    EXPECT_EQ(page.back().id, "vid0120");
    EXPECT_EQ(token, "ytdlp");
    paging.shown.insert(paging.shown.end(), page.begin(), page.end());

    // Only videos already shown: an empty page, and no further one.
    ASSERT_TRUE(YouTubeSearch("jazz", "", page, token, token, paging));
    EXPECT_TRUE(page.empty());
    EXPECT_EQ(token, "");

    const auto calls = Calls();
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_EQ(calls[1].back(), "ytsearch100:jazz");
    EXPECT_EQ(calls[3].back(), "ytsearch200:jazz");

    // A token the Data API gave, with the API gone: nothing to ask.
    EXPECT_FALSE(YouTubeSearch("jazz", "", page, token, "CAUQAA", paging));
}

TEST_F(ExtractorTest, PlaylistsAreListedWholeAndNeverPaged)
{
    std::vector<SearchResult> results;
    std::string token = "x";
    // A playlist comes back whole in one call and always clears the token.
    ASSERT_TRUE(ListPlaylist("PLabc", results, token));
    EXPECT_EQ(token, "");
    ASSERT_EQ(results.size(), 7u);
    EXPECT_EQ(results[0].id, "PLabc-1");
    // ResultLine omits the channel part when the channel is empty.
    EXPECT_EQ(ResultLine(results[0]), "Track 1 of PLabc [3:25]");
}

TEST_F(ExtractorTest, FailingGarbageAndHugeAnswersFindNothingOrWhatIsWellFormed)
{
    std::vector<SearchResult> results;
    std::string token;
    SearchPaging paging;

    setenv("FAKE_YTDLP_MODE", "fail", 1);
    // A failing program makes the search fail and leaves the results empty.
    EXPECT_FALSE(YouTubeSearch("a", "", results, token, "", paging));
    EXPECT_TRUE(results.empty());

    setenv("FAKE_YTDLP_MODE", "garbage", 1);
    // Only the one well-formed line among the garbage becomes a result.
    ASSERT_TRUE(YouTubeSearch("a", "", results, token, "", paging));
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].id, "ok1");
    EXPECT_EQ(results[0].title, "Kept");

    // Endless output is cut at the limit, the program killed, and the
    // complete lines before the cut still count.
    setenv("FAKE_YTDLP_MODE", "huge", 1);
    const auto started = std::chrono::steady_clock::now();
    ASSERT_TRUE(YouTubeSearch("a", "", results, token, "", paging));
    EXPECT_GT(results.size(), 1000u);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(60));
}

TEST_F(ExtractorTest, JsonLinesAreReadByKeyWithTheirFallbacks)
{
    // The warning line is skipped and CRLF endings are accepted. Lines without a title, without a
    // string id, starting with spaces or cut short are dropped.
    const std::string output =
        "WARNING: something\n"
        "{\"id\":\"a1\",\"title\":\"Say \\\"hi\\\"\",\"uploader\":\"Up\",\"duration\":3725}\r\n"
        "{\"video_id\":\"a2\",\"fulltitle\":\"Line\\nbreak\",\"channel_id\":\"UC1\",\"duration\":61.4}\n"
        "{\"id\":\"\",\"display_id\":\"a3\",\"title\":\"T\",\"channel\":\"\",\"uploader_id\":\"@u\"}\n"
        "{\"id\":\"a4\"}\n"
        "{\"title\":\"no id\"}\n"
        "{\"id\":5,\"title\":\"numeric id\"}\n"
        "  {\"id\":\"a6\",\"title\":\"indented\"}\n"
        "{\"id\":\"a7\",\"title\":\"Caf\xc3\xa9\",\"duration_string\":\"1:02:03\",\"duration\":\"ignored\"}\n"
        "{\"id\":\"a8\",\"title\":\"cut";
    const std::vector<SearchResult> r = ReadExtractorLines(output);
    ASSERT_EQ(r.size(), 4u);
    EXPECT_EQ(r[0].title, "Say \"hi\"");
    EXPECT_EQ(r[0].channel, "Up");
    // 3725 seconds is 1 h 2 min 5 s. The 61.4 expected below shows the fraction dropped, giving
    // 1:01.
    EXPECT_EQ(r[0].duration, "1:02:05");
    EXPECT_EQ(r[1].id, "a2");
    EXPECT_EQ(r[1].title, "Line break");
    EXPECT_EQ(r[1].channel, "UC1");
    EXPECT_EQ(r[1].duration, "1:01");
    // An empty id falls back to display_id, and an empty channel falls back to uploader_id.
    EXPECT_EQ(r[2].id, "a3");
    EXPECT_EQ(r[2].channel, "@u");
    EXPECT_EQ(r[3].title, "Caf\xc3\xa9");
    // duration_string is used as given, in preference to the duration field.
    EXPECT_EQ(r[3].duration, "1:02:03");
    EXPECT_EQ(ResultLine(r[0]), "Say \"hi\" - Up [1:02:05]");
    // The full form is "title - channel [duration]"; with no channel and no duration, only the
    // title is left.
    EXPECT_EQ(ResultLine(SearchResult{"x", "Only", "", ""}), "Only");
}

TEST_F(ExtractorTest, ShortOutputIsCopiedToTheDiagnosticsAndLongOutputIsNot)
{
    std::vector<std::string> lines;
    // The sink collects the diagnostics lines; it is cleared at the end so later tests write
    // nowhere.
    SetExtractorDebugSink([&](const std::string& line) { lines.push_back(line); });
    std::vector<SearchResult> results;
    for (const char* total : {"1", "5"}) {
        lines.clear();
        setenv("FAKE_YTDLP_TOTAL", total, 1);
        SearchWithExtractor("q", results, 50);
        bool copied = false;
        for (const std::string& l : lines)
            copied = copied || l.rfind("[YT] Output: ", 0) == 0;
        const bool shortOutput = std::string(total) == "1";
        // With one result the output is copied into the diagnostics, with five it is not. The
        // first line is always the command as run, ending with a newline.
        EXPECT_EQ(copied, shortOutput) << total;
        EXPECT_EQ(lines.front(), "[YT] Running: " + FakeExtractorPath() + " --flat-playlist --dump-json ytsearch50:q\n");
    }
    SetExtractorDebugSink(nullptr);
}

TEST_F(ExtractorTest, AHungProgramIsKilledWithWhatItStarted)
{
    setenv("FAKE_YTDLP_MODE", "slow", 1);
    // In slow mode the program's pid and its helper's pid are expected in this file.
    setenv("FAKE_YTDLP_PIDFILE", Path("pids").c_str(), 1);
    ChildRunLimits limits;
    limits.totalMs = 1500;
    const auto started = std::chrono::steady_clock::now();
    const ChildRunResult r = RunChild({FakeExtractorPath(), "--version"}, limits);
    EXPECT_TRUE(r.started);
    EXPECT_TRUE(r.timedOut);
    // With totalMs at 1500, RunChild must report a timeout well before the hung program would end.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20));
    std::ifstream in(Path("pids"));
    int extractor = 0, helper = 0;
    ASSERT_TRUE(in >> extractor >> helper);
    // The helper is reparented and reaped by init; give it a moment to go.
    for (int i = 0; i < 200 && kill(helper, 0) == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_NE(kill(extractor, 0), 0);
    EXPECT_NE(kill(helper, 0), 0);
}

TEST_F(ExtractorTest, ACancelStopsARunningExtractor)
{
    setenv("FAKE_YTDLP_MODE", "slow", 1);
    // The cancel comes from another thread 0.5 s into the run, and RunExtractor then returns empty
    // output.
    std::thread canceller([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        CancelExtractorRuns();
    });
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(RunExtractor({"--version"}), "");
    canceller.join();
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20));
    // Runs stay refused after a cancel, so they are allowed again for the tests that follow.
    AllowExtractorRuns();
}

TEST(ChildProcess, ArgumentsAreNeverReadByAShellAndZeroBytesAreDropped)
{
    char tmpl[] = "/tmp/corvane-child-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const std::string marker = std::string(tmpl) + "/touched";
    ChildRunLimits limits;
    // The arguments reach echo literally and no shell runs them, so the marker file must not
    // exist.
    ChildRunResult r = RunChild({"/bin/echo", "a; touch " + marker, "$(touch " + marker + ")"}, limits);
    EXPECT_TRUE(r.started);
    EXPECT_EQ(r.exitStatus, 0);
    EXPECT_EQ(r.output, "a; touch " + marker + " $(touch " + marker + ")\n");
    EXPECT_FALSE(std::filesystem::exists(marker));

    // printf writes a zero byte between ab and cd, and that byte is dropped from the output.
    r = RunChild({"/usr/bin/printf", "ab\\0cd"}, limits);
    EXPECT_EQ(r.output, "abcd");

    // Standard error is captured into the same output after standard output, and the exit status 3
    // is kept.
    r = RunChild({"/bin/sh", "-c", "echo out; echo err >&2; exit 3"}, limits);
    EXPECT_EQ(r.output, "out\nerr\n");
    EXPECT_EQ(r.exitStatus, 3);

    // A program that does not exist is reported as not started.
    r = RunChild({std::string(tmpl) + "/absent"}, limits);
    EXPECT_FALSE(r.started);
    std::filesystem::remove_all(tmpl);
}

}  // namespace
