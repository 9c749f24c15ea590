// The download queue against a local server: three transfers at a time,
// summaries, and nothing left behind by a failed or cancelled transfer.
#include "podcasts/DownloadManager.h"
#include "unit/net/NetTestSupport.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <gtest/gtest.h>

using namespace nettest;
using namespace std::chrono_literals;

namespace {

std::mutex g_lock;
std::condition_variable g_arrived;
// (job id from wParam, success) for each finished transfer, pushed by CaptureMessage under g_lock;
// g_arrived wakes HandleFinished.
std::deque<std::pair<int, bool>> g_done;

void CaptureMessage(PostedMessage&& m)
{
    if (m.message != msg::WM_DOWNLOAD_DONE)
        return;
    // A payload of another type casts to null and is recorded as a failure.
    auto* payload = dynamic_cast<DownloadDonePayload*>(m.payload.get());
    std::lock_guard lock(g_lock);
    g_done.emplace_back(static_cast<int>(m.wParam), payload && payload->success);
    g_arrived.notify_all();
}
void IgnoreCommand(PostedCommand) {}

// Holds every request until the test lets it go, counting how many wait at once.
struct Gate {
    std::mutex lock;
    std::condition_variable changed;
    int waiting = 0;
    // High-water mark of waiting, checked against the three-transfer limit.
    int most = 0;
    // Each ticket releases one waiting request; open releases all of them, now and later.
    int tickets = 0;
    bool open = false;

    // Counts the caller in, wakes WaitForWaiting, then blocks up to 30 s for a ticket or OpenAll;
    // after 30 s the request passes anyway.
    void Pass()
    {
        std::unique_lock l(lock);
        most = std::max(most, ++waiting);
        changed.notify_all();
        changed.wait_for(l, 30s, [this] { return open || tickets > 0; });
        // A ticket is spent only when the gate is not fully open.
        if (!open && tickets > 0)
            --tickets;
        --waiting;
    }
    bool WaitForWaiting(int n)
    {
        std::unique_lock l(lock);
        // True once exactly n requests are held, false after 20 s.
        return changed.wait_for(l, 20s, [&] { return waiting == n; });
    }
    void Let(int n)
    {
        std::lock_guard l(lock);
        tickets += n;
        changed.notify_all();
    }
    void OpenAll()
    {
        std::lock_guard l(lock);
        open = true;
        changed.notify_all();
    }
};

}  // namespace

class DownloadManagerTest : public NetTest {
protected:
    void SetUp() override
    {
        NetTest::SetUp();
        std::lock_guard lock(g_lock);
        g_done.clear();
        SetMessageSinks(CaptureMessage, IgnoreCommand);
    }
    void TearDown() override
    {
        // Transfers are cancelled while the capture sink is still installed, then the sink is
        // removed.
        CancelAllDownloads();
        SetMessageSinks(nullptr, nullptr);
        NetTest::TearDown();
    }

    // What the main window does with WM_DOWNLOAD_DONE: the summaries spoken.
    std::vector<std::string> HandleFinished(int count)
    {
        // Takes finished jobs in arrival order and passes each id and result to JobFinished; empty
        // results are dropped, so the list holds only the summaries it chose to give.
        std::vector<std::string> said;
        for (int i = 0; i < count; ++i) {
            std::pair<int, bool> done;
            {
                std::unique_lock lock(g_lock);
                // Gives up with a test failure after 30 s without a finished transfer.
                if (!g_arrived.wait_for(lock, 30s, [] { return !g_done.empty(); })) {
                    ADD_FAILURE() << "no transfer ended";
                    return said;
                }
                done = g_done.front();
                g_done.pop_front();
            }
            const std::string summary = JobFinished(done.first, done.second);
            if (!summary.empty())
                said.push_back(summary);
        }
        return said;
    }

    std::vector<PlannedDownload> Jobs(const LocalHttpServer& server, int count, const std::string& prefix = "/ep")
    {
        std::vector<PlannedDownload> jobs;
        // Job i fetches /ep<i>.mp3 into "Ep <i>.mp3" titled "Ep <i>", numbering from 1.
        for (int i = 1; i <= count; ++i)
            jobs.push_back({server.Url(prefix + std::to_string(i) + ".mp3"), Path("Ep " + std::to_string(i) + ".mp3"),
                            "Ep " + std::to_string(i)});
        return jobs;
    }
};

TEST_F(DownloadManagerTest, RunsThreeAtATimeAndTheFourthStartsWhenOneEnds)
{
    Gate gate;
    LocalHttpServer server([&](const SeenRequest& r, ServerConnection& c) {
        gate.Pass();
        c.Send(HttpResponse(200, "audio of " + r.target));
    });
    ASSERT_EQ(AddDownloads(Jobs(server, 5)), 5);
    // Five jobs, but only three requests reach the server; the other two stay queued.
    ASSERT_TRUE(gate.WaitForWaiting(3));
    EXPECT_EQ(CurrentDownloadCounts().active, 3);
    EXPECT_EQ(CurrentDownloadCounts().queued, 2);
    EXPECT_EQ(server.Requests().size(), 3u);
    EXPECT_NE(DownloadProgressText().find("3"), std::string::npos);

    // One ticket finishes one transfer; its JobFinished gives no summary yet, with four still
    // outstanding.
    gate.Let(1);
    EXPECT_TRUE(HandleFinished(1).empty());
    ASSERT_TRUE(gate.WaitForWaiting(3));   // the fourth took the free place
    EXPECT_EQ(CurrentDownloadCounts().queued, 1);

    gate.OpenAll();
    // The four remaining ends yield a single summary for all five, and the gate never held more
    // than three.
    EXPECT_EQ(HandleFinished(4), (std::vector<std::string>{"5 downloads complete"}));
    EXPECT_EQ(gate.most, 3);
    for (int i = 1; i <= 5; ++i)
        EXPECT_EQ(ReadFile(Path("Ep " + std::to_string(i) + ".mp3")), "audio of /ep" + std::to_string(i) + ".mp3");
    EXPECT_EQ(FilesInDir(dir_), 5u);
    EXPECT_EQ(DownloadProgressText(), "No downloads running");
}

TEST_F(DownloadManagerTest, SummariesCountTheLastBatch)
{
    LocalHttpServer server([](const SeenRequest& r, ServerConnection& c) {
        if (r.target.find("bad") != std::string::npos)
            c.Send(HttpResponse(404, "gone"));
        else
            c.Send(HttpResponse(200, "audio"));
    });
    auto batch = Jobs(server, 3);
    batch.push_back({server.Url("/bad.mp3"), Path("bad.mp3"), "Bad"});
    ASSERT_EQ(AddDownloads(batch), 4);
    // Three successes and one 404 in one batch give one mixed summary; the failed file is not
    // kept.
    EXPECT_EQ(HandleFinished(4), (std::vector<std::string>{"3 complete, 1 failed"}));
    EXPECT_FALSE(PathExists(Path("bad.mp3")));

    AddDownload(server.Url("/bad2.mp3"), Path("bad2.mp3"), "Bad");
    EXPECT_EQ(HandleFinished(1), (std::vector<std::string>{"Download failed"}));
    AddDownload(server.Url("/good.mp3"), Path("good.mp3"), "Good");
    EXPECT_EQ(HandleFinished(1), (std::vector<std::string>{"Download complete"}));

    // Already there, or already queued: nothing is added.
    AddDownload(server.Url("/good-again.mp3"), Path("good.mp3"), "Good");
    // The same URL twice in one batch is added once.
    EXPECT_EQ(AddDownloads({{server.Url("/ep1.mp3"), Path("other.mp3"), "x"}, {server.Url("/ep1.mp3"), Path("o2.mp3"), "x"}}), 1);
    EXPECT_EQ(HandleFinished(1), (std::vector<std::string>{"Download complete"}));
    // 4 + bad2 + good + ep1 = 7 requests: good-again.mp3, whose destination already existed, was
    // never fetched.
    EXPECT_EQ(server.Requests().size(), 7u);
}

TEST_F(DownloadManagerTest, CutOrCancelledTransferLeavesNothing)
{
    Gate gate;
    LocalHttpServer server([&](const SeenRequest& r, ServerConnection& c) {
        // Headers promise 400000 bytes but only 100000 are sent; for /stall.mp3 the handler then
        // holds, otherwise it returns after the short body.
        c.Send("HTTP/1.1 200 OK\r\nContent-Length: 400000\r\nConnection: close\r\n\r\n" + Pattern(100000));
        if (r.target == "/stall.mp3")
            gate.Pass();   // holds the rest back until cancelled
    });
    AddDownload(server.Url("/cut.mp3"), Path("cut.mp3"), "Cut");
    // A body cut short counts as a failure and leaves no file behind.
    EXPECT_EQ(HandleFinished(1), (std::vector<std::string>{"Download failed"}));
    EXPECT_EQ(FilesInDir(dir_), 0u);

    AddDownload(server.Url("/stall.mp3"), Path("stall.mp3"), "Stalled");
    ASSERT_TRUE(gate.WaitForWaiting(1));
    // The partial body is on disk under a temporary name until the cancel.
    for (int i = 0; i < 200 && DownloadProgressText().find("Stalled: 25%") == std::string::npos; ++i)
        std::this_thread::sleep_for(50ms);
    EXPECT_NE(DownloadProgressText().find("Stalled: 25%"), std::string::npos) << DownloadProgressText();
    const auto start = std::chrono::steady_clock::now();
    CancelAllDownloads();
    // Cancel returns within 10 s, well before the gate's 30 s hold would end.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
    // The held request is released only after the cancel, so the server handler can finish.
    gate.OpenAll();
    EXPECT_EQ(FilesInDir(dir_), 0u);
    EXPECT_EQ(CurrentDownloadCounts().active, 0);
}
