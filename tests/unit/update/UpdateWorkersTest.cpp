/*
 * Tests the background update workers: a startup check that runs after a delay, a disabled startup
 * check beside a manual one, and shutdown while a request hangs. Each worker result arrives as a
 * WM_UPDATE_RESULT message whose ReleaseInfoPayload CollectResult copies into g_results under
 * g_postedLock, and ResultCount lets the test thread poll for it. SetUp clears the results and
 * installs the sinks. TearDown stops the workers before detaching the sinks and only then tears
 * down the base fixture.
 */
#include "UpdateTestSupport.h"
#include "update/UpdateWorkers.h"

using namespace updatetest;

namespace {

// Guards g_results, because CollectResult and the test thread may touch the vector from different
// threads.
std::mutex g_postedLock;
std::vector<ReleaseInfo> g_results;

// Keeps only update results whose payload really is a ReleaseInfoPayload; any other message or
// payload type is dropped, so g_results holds release answers alone.
void CollectResult(PostedMessage&& message)
{
    if (message.message != msg::WM_UPDATE_RESULT)
        return;
    if (auto* payload = dynamic_cast<ReleaseInfoPayload*>(message.payload.get())) {
        std::lock_guard lock(g_postedLock);
        g_results.push_back(payload->info);
    }
}
void IgnoreCommand(PostedCommand) {}

std::size_t ResultCount()
{
    std::lock_guard lock(g_postedLock);
    return g_results.size();
}

class UpdateWorkers : public UpdateTest {
protected:
    void SetUp() override
    {
        UpdateTest::SetUp();
        // g_results is global and outlives each test, so it is emptied before the sinks can post
        // into it again.
        g_results.clear();
        SetMessageSinks(CollectResult, IgnoreCommand);
    }
    void TearDown() override
    {
        // Workers are stopped while the sinks are still set, and the sinks are detached
        // afterwards.
        StopUpdateWorkers();
        SetMessageSinks(nullptr, nullptr);
        UpdateTest::TearDown();
    }
};

TEST_F(UpdateWorkers, StartupCheckWaitsThenPostsASilentResult)
{
    // The list path answers with an empty JSON array, which the check reports as "No releases
    // found."
    const auto server = TlsServer(Routes({{kListPath, {200, "[]"}}}));
    UseServer(*server);
    const auto start = std::chrono::steady_clock::now();
    // The delay is in milliseconds: with 1000 the result must not arrive before 0.9 s have passed.
    StartupUpdateCheck(true, 1000);
    ASSERT_TRUE(WaitFor([] { return ResultCount() == 1; }));
    EXPECT_GE(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 0.9);
    // The lock is held while reading the first result so that no posting thread can change the
    // vector under the test.
    std::lock_guard lock(g_postedLock);
    EXPECT_TRUE(g_results[0].silent);
    EXPECT_EQ(g_results[0].error, "No releases found.");
}

TEST_F(UpdateWorkers, DisabledStartupCheckAsksNothing)
{
    const auto server = TlsServer(Routes({{kListPath, {200, "[]"}}}));
    UseServer(*server);
    // A disabled startup check with no delay, followed by a manual check that is not silent.
    // Exactly one request must reach the server, so the disabled check asks nothing.
    StartupUpdateCheck(false, 0);
    StartUpdateCheck(false);
    ASSERT_TRUE(WaitFor([] { return ResultCount() == 1; }));
    // Workers are stopped before the requests are counted, so a late startup request could not
    // slip in after the count.
    StopUpdateWorkers();
    EXPECT_EQ(server->Requests().size(), 1u);
    std::lock_guard lock(g_postedLock);
    EXPECT_FALSE(g_results[0].silent);
}

TEST_F(UpdateWorkers, ShutdownNeitherWaitsForTheDelayNorForASilentServer)
{
    // Each timeout is a minute or more, so the 3 s bound below can only be met if shutdown
    // abandons the hanging request instead of waiting for it to time out.
    SetHttpTimeouts({60000, 60000, 120000});
    // The server accepts the request and then holds the connection for up to 60 s without
    // answering.
    const auto silent = TlsServer([](const SeenRequest&, ServerConnection& c) { c.WaitForClientToLeave(std::chrono::seconds(60)); });
    UseServer(*silent);
    StartupUpdateCheck(true, 60000);
    StartUpdateCheck(false);
    ASSERT_TRUE(WaitFor([&] { return silent->Requests().size() == 1; }));
    const auto start = std::chrono::steady_clock::now();
    StopUpdateWorkers();
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 3.0);
    // Neither the abandoned manual check nor the still-delayed startup check may post a result.
    EXPECT_EQ(ResultCount(), 0u) << "nothing is posted once shutting down";
}

}  // namespace
