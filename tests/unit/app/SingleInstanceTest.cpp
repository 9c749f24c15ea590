#include "app/SingleInstance.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <vector>
#include <gtest/gtest.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

std::string MakeRuntimeDir()
{
    char tmpl[] = "/tmp/corvane-inst-XXXXXX";
    if (!mkdtemp(tmpl))
        return {};
    setenv("XDG_RUNTIME_DIR", tmpl, 1);
    return tmpl;
}

bool ReadLine(int fd, std::string& line)
{
    line.clear();
    char c;
    while (read(fd, &c, 1) == 1) {
        if (c == '\n')
            return true;
        line += c;
    }
    return false;
}

}  // namespace

TEST(SingleInstance, RecordsOfALaunch)
{
    const auto none = RecordsForLaunch({});
    ASSERT_EQ(none.size(), 1u);
    EXPECT_EQ(none[0].kind, InstanceKind::BringForward);
    const auto two = RecordsForLaunch({"/a", "/b"});
    ASSERT_EQ(two.size(), 2u);
    EXPECT_EQ(two[0].kind, InstanceKind::FirstFile);
    EXPECT_EQ(two[1].kind, InstanceKind::FurtherFile);
    EXPECT_EQ(two[1].path, "/b");
}

// A second real process finds the first by its lock, hands over its records
// one at a time and gets a reply for each.
TEST(SingleInstance, SecondProcessHandsItsFilesToTheFirst)
{
    const std::string dir = MakeRuntimeDir();
    ASSERT_FALSE(dir.empty());
    EXPECT_EQ(SendToRunningInstance(RecordsForLaunch({"/x"})), HandOverResult::NoListener) << "nothing listens yet";

    int toParent[2], ready[2];
    ASSERT_EQ(pipe(toParent), 0);
    ASSERT_EQ(pipe(ready), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(toParent[0]);
        close(ready[0]);
        if (!AcquireInstanceLock())
            _exit(2);
        StartInstanceServer([&](const InstanceRecord& r) {
            const std::string line = std::to_string(static_cast<unsigned>(r.kind)) + " " + r.path + "\n";
            [[maybe_unused]] ssize_t n = write(toParent[1], line.data(), line.size());
            return 1;
        });
        [[maybe_unused]] ssize_t n = write(ready[1], "r", 1);
        sleep(30);
        _exit(0);
    }
    close(toParent[1]);
    close(ready[1]);
    char r;
    ASSERT_EQ(read(ready[0], &r, 1), 1);

    EXPECT_FALSE(AcquireInstanceLock()) << "the first process holds the lock";
    const std::string path = "/music/Élan vital.flac";
    EXPECT_EQ(SendToRunningInstance(RecordsForLaunch({path, "/music/b.mp3"})), HandOverResult::Delivered);
    EXPECT_EQ(SendToRunningInstance(RecordsForLaunch({})), HandOverResult::Delivered);

    std::string line;
    ASSERT_TRUE(ReadLine(toParent[0], line));
    EXPECT_EQ(line, "1 " + path);
    ASSERT_TRUE(ReadLine(toParent[0], line));
    EXPECT_EQ(line, "2 /music/b.mp3");
    ASSERT_TRUE(ReadLine(toParent[0], line));
    EXPECT_EQ(line, "3 ");

    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);

    // The lock dies with its process; a new launch becomes the first instance.
    EXPECT_TRUE(AcquireInstanceLock());
    ReleaseInstanceLock();
    std::system(("rm -rf " + dir).c_str());
}

namespace {

int ConnectToInstance()
{
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const std::string path = InstanceDir() + "/instance.sock";
    std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd >= 0 && connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// True when the server closed the connection within `timeoutMs`.
bool ClosedByServer(int fd, int timeoutMs)
{
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, timeoutMs) <= 0)
        return false;
    char c;
    return recv(fd, &c, 1, MSG_DONTWAIT) <= 0;
}

double SecondsSince(std::chrono::steady_clock::time_point t)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

}  // namespace

// Local clients that connect and then send nothing, send a record a byte at
// a time, or announce a record longer than any path must not hold up the
// hand-over of a real launch; each is dropped once its deadline passes.
TEST(SingleInstance, StalledClientsDoNotHoldUpAHandOver)
{
    const std::string dir = MakeRuntimeDir();
    ASSERT_FALSE(dir.empty());
    std::mutex mutex;
    std::vector<std::string> received;
    ASSERT_TRUE(StartInstanceServer([&](const InstanceRecord& r) {
        std::lock_guard lock(mutex);
        received.push_back(r.path);
        return 1;
    }));

    std::vector<int> idle;
    for (size_t i = 0; i < kMaxInstanceClients + 4; ++i)
        idle.push_back(ConnectToInstance());
    const int trickling = ConnectToInstance();
    const std::string wire = EncodeInstanceRecord({InstanceKind::FirstFile, "/slow.mp3"});
    ASSERT_EQ(send(trickling, wire.data(), 3, MSG_NOSIGNAL), 3);
    const int oversized = ConnectToInstance();
    const std::uint32_t header[2] = {1, kMaxInstancePathBytes + 1};
    ASSERT_EQ(send(oversized, header, sizeof header, MSG_NOSIGNAL), static_cast<ssize_t>(sizeof header));

    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(SendToRunningInstance(RecordsForLaunch({"/music/a.mp3", "/music/b.mp3"})), HandOverResult::Delivered);
    // Served beside the others, not after their deadlines (which alone add
    // up to well over this).
    EXPECT_LT(SecondsSince(start), 2 * std::chrono::duration<double>(kInstanceRecordDeadline).count());
    {
        std::lock_guard lock(mutex);
        EXPECT_EQ(received, (std::vector<std::string>{"/music/a.mp3", "/music/b.mp3"}));
    }

    EXPECT_TRUE(ClosedByServer(oversized, 5000)) << "an over-long record is refused at once";
    EXPECT_TRUE(ClosedByServer(trickling, 10000)) << "a record not finished in time is dropped";
    EXPECT_TRUE(ClosedByServer(idle.back(), 10000)) << "an idle client is dropped";

    StopInstanceServer();
    for (int fd : idle)
        close(fd);
    close(trickling);
    close(oversized);
    std::system(("rm -rf " + dir).c_str());
}

// A process that took the socket but never answers: the launch learns that
// the hand-over failed instead of reporting success.
TEST(SingleInstance, AListenerThatNeverAnswersIsAFailedHandOver)
{
    const std::string dir = MakeRuntimeDir();
    ASSERT_FALSE(dir.empty());
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const std::string path = InstanceDir() + "/instance.sock";
    std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(listen(fd, 4), 0);

    EXPECT_EQ(SendToRunningInstance(RecordsForLaunch({"/music/a.mp3"}), 300), HandOverResult::NoReply);
    close(fd);
    unlink(path.c_str());
    EXPECT_EQ(SendToRunningInstance(RecordsForLaunch({"/music/a.mp3"}), 300), HandOverResult::NoListener);
    std::system(("rm -rf " + dir).c_str());
}
