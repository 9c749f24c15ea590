// The braille path against a real BRLTTY whose display is its TTY driver on
// a pseudo-terminal: what the player writes is read back from the terminal.
#include "speech/BrailleLink.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

bool Executable(const char* path)
{
    return access(path, X_OK) == 0;
}

// A BrlAPI port (4101 + display number) nobody listens on.
int FreeDisplayNumber()
{
    for (int number = 200 + getpid() % 500; number < 1200; ++number) {
        const int fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(4101 + number));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        const bool free = bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        close(fd);
        if (free)
            return number;
    }
    return -1;
}

class BrailleDisplayTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!Executable("/usr/sbin/brltty") && !Executable("/usr/bin/brltty"))
            GTEST_SKIP() << "BRLTTY is not installed";
        master = posix_openpt(O_RDWR | O_NOCTTY);
        ASSERT_GE(master, 0);
        ASSERT_EQ(grantpt(master), 0);
        ASSERT_EQ(unlockpt(master), 0);
        const std::string terminal = ptsname(master);
        const int number = FreeDisplayNumber();
        ASSERT_GE(number, 0);
        host = "127.0.0.1:" + std::to_string(number);
        const std::string api = "auth=none,host=" + host;
        // No screen, no speech, no daemon: only the TTY display and the API.
        std::vector<std::string> args = {"brltty", "-n", "-q", "-b", "tt", "-d", terminal, "-x", "no",
                                         "-s", "no", "-A", api, "-f", "/dev/null"};
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        const int spawned = posix_spawnp(&daemon, "brltty", &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        ASSERT_EQ(spawned, 0);
        setenv("BRLAPI_HOST", host.c_str(), 1);
        setenv("BRLAPI_AUTH", "none", 1);
        // The driver draws its first screen once it is up.
        ASSERT_TRUE(WaitForDisplay("no screen"));
    }

    void TearDown() override
    {
        CloseBrailleLink(link);
        unsetenv("BRLAPI_HOST");
        unsetenv("BRLAPI_AUTH");
        if (daemon > 0) {
            // BRLTTY may wait for its clients on SIGTERM; nothing here needs it to.
            kill(daemon, SIGKILL);
            waitpid(daemon, nullptr, 0);
        }
        if (master >= 0)
            close(master);
    }

    // Reads the terminal until text appears on it (the driver draws the
    // cells as text, with the braille pattern on the line below).
    bool WaitForDisplay(const std::string& text)
    {
        const auto deadline = Clock::now() + std::chrono::seconds(20);
        while (Clock::now() < deadline) {
            pollfd ready{master, POLLIN, 0};
            if (poll(&ready, 1, 200) > 0) {
                char buffer[4096];
                const ssize_t n = read(master, buffer, sizeof buffer);
                if (n > 0)
                    screen.append(buffer, static_cast<std::size_t>(n));
            }
            if (screen.find(text) != std::string::npos)
                return true;
        }
        return false;
    }

    int master = -1;
    pid_t daemon = -1;
    std::string host;
    std::string screen;
    BrailleLink link;
};

TEST_F(BrailleDisplayTest, TextReachesTheDisplayAndReplacesTheLastOne)
{
    // The API may open a moment after the display: the first writes may find
    // no daemon yet, which counts as nothing to show on.
    const auto deadline = Clock::now() + std::chrono::seconds(20);
    while (!link.connected && Clock::now() < deadline) {
        ASSERT_TRUE(WriteBraille(link, "Caf\xC3\xA9 playing"));
        if (!link.connected)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ASSERT_TRUE(link.connected);
    EXPECT_TRUE(WaitForDisplay("Caf\xC3\xA9 playing")) << screen;
    ASSERT_TRUE(WriteBraille(link, "Paused"));
    EXPECT_TRUE(WaitForDisplay("Paused")) << screen;
}

TEST_F(BrailleDisplayTest, ADaemonThatWentAwayIsNoFailure)
{
    ASSERT_TRUE(WriteBraille(link, "first"));
    kill(daemon, SIGKILL);
    waitpid(daemon, nullptr, 0);
    daemon = -1;
    // One write may still fail on the dead connection; then none runs.
    WriteBraille(link, "lost");
    EXPECT_TRUE(WriteBraille(link, "nobody"));
    EXPECT_FALSE(link.connected);
}

}  // namespace
