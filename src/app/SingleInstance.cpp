/*
 * Keeps one running instance per user and hands the files of later launches to it.
 * AcquireInstanceLock takes an exclusive flock on a file in InstanceDir. The lock holder calls
 * StartInstanceServer, which binds a Unix socket beside the lock and serves clients on its own
 * thread, while later launches call SendToRunningInstance. On the wire each record is two
 * native-order u32 values, the kind and then the path length, followed by the path bytes. The
 * server answers each record with the handler's four-byte reply. StopInstanceServer wakes the
 * thread through a pipe, joins it and removes the socket; it also runs at exit.
 */
#include "app/SingleInstance.h"

#include "platform/Paths.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <vector>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace {

// Stays open for the life of the process, because closing it releases the flock.
int g_lockFd = -1;
int g_listenFd = -1;
// The server thread polls the read end; one byte written to the write end ends its loop.
int g_wakePipe[2] = {-1, -1};
std::thread g_serverThread;
std::string g_boundSocket;  // what StopInstanceServer removes

std::string SocketPath() { return InstanceDir() + "/instance.sock"; }

bool FillAddress(sockaddr_un& addr)
{
    const std::string path = SocketPath();
    // sun_path must also hold the terminating NUL, so a path of exactly sizeof sun_path bytes is
    // refused as well, and the copy includes the NUL.
    if (path.size() >= sizeof addr.sun_path)
        return false;
    std::memset(&addr, 0, sizeof addr);
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    return true;
}

// After EINTR the poll is retried with the full timeout. The result is false on a timeout, on an
// error, or when only events other than those asked for are reported.
bool WaitFor(int fd, short events, int timeoutMs)
{
    pollfd p{fd, events, 0};
    int r;
    do {
        r = poll(&p, 1, timeoutMs);
    } while (r < 0 && errno == EINTR);
    return r > 0 && (p.revents & events);
}

bool WriteAll(int fd, const void* data, size_t size)
{
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        // MSG_NOSIGNAL turns a closed peer into an error instead of SIGPIPE. A send of zero bytes
        // counts as a failure, so the loop cannot spin.
        const ssize_t n = send(fd, p, size, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

bool ReadAll(int fd, void* data, size_t size, int timeoutMs)
{
    char* p = static_cast<char*>(data);
    while (size > 0) {
        // The timeout applies to each wait for more data, not to the whole read.
        if (!WaitFor(fd, POLLIN, timeoutMs))
            return false;
        const ssize_t n = recv(fd, p, size, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// One connected launch: the bytes of its current record so far, and when
// it must have sent the rest.
struct Client {
    int fd = -1;
    std::string buffer;
    std::chrono::steady_clock::time_point deadline;
};

// Set by StopInstanceServer before it wakes the thread; after that, each client is dropped once
// its buffered records have been served.
std::atomic<bool> g_stopping{false};

// Handles every complete record in the client's buffer. False when the
// client is to be dropped (a record too long, a reply that cannot be sent).
bool ServeRecords(Client& c, const InstanceHandler& handler)
{
    // sound is false after an over-long length; any complete records before that length are still
    // answered.
    std::vector<InstanceRecord> records;
    const bool sound = TakeInstanceRecords(c.buffer, records);
    for (const InstanceRecord& record : records) {
        const std::int32_t reply = handler(record);
        // Four bytes always fit an empty socket buffer; a client that lets
        // replies pile up is not worth waiting for.
        if (send(c.fd, &reply, sizeof reply, MSG_NOSIGNAL | MSG_DONTWAIT) != sizeof reply)
            return false;
        // Each reply restarts the deadline, so a launch with many files gets
        // kInstanceRecordDeadline for each record and not for the whole batch.
        c.deadline = std::chrono::steady_clock::now() + kInstanceRecordDeadline;
    }
    return sound;
}

void ServeClients(int listenFd, int wakeFd, const InstanceHandler& handler)
{
    std::vector<Client> clients;
    // Erasing shifts the later clients down, which is why the loops that drop walk from the end.
    auto drop = [&](size_t i) {
        close(clients[i].fd);
        clients.erase(clients.begin() + static_cast<std::ptrdiff_t>(i));
    };
    for (;;) {
        const auto now = std::chrono::steady_clock::now();
        // Expired clients are dropped before the timeout is computed, so every remaining deadline
        // lies in the future.
        for (size_t i = clients.size(); i-- > 0;)
            if (clients[i].deadline <= now)
                drop(i);
        int timeoutMs = -1;
        for (const Client& c : clients) {
            // The cast truncates, so 1 ms is added: 2.4 ms left becomes 2 + 1 = 3 ms, and poll
            // does not wake just before the deadline. With no clients the timeout stays at -1 and
            // poll waits indefinitely.
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(c.deadline - now).count() + 1;
            timeoutMs = timeoutMs < 0 ? static_cast<int>(left) : std::min(timeoutMs, static_cast<int>(left));
        }
        // fds[0] is the listener, fds[1] is the wake pipe and fds[i + 2] is client i; the loops
        // below rely on this layout.
        std::vector<pollfd> fds{{listenFd, POLLIN, 0}, {wakeFd, POLLIN, 0}};
        for (const Client& c : clients)
            fds.push_back({c.fd, POLLIN, 0});
        if (poll(fds.data(), fds.size(), timeoutMs) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        // Any event on the wake pipe ends the loop before the pending clients are read.
        if (fds[1].revents)
            break;
        // Clients first (in reverse, so dropping keeps the indices valid).
        for (size_t i = clients.size(); i-- > 0;) {
            if (!fds[i + 2].revents)
                continue;
            char chunk[4096];
            const ssize_t n = recv(clients[i].fd, chunk, sizeof chunk, MSG_DONTWAIT);
            if (n < 0 && (errno == EINTR || errno == EAGAIN))
                continue;
            if (n <= 0) {
                drop(i);
                continue;
            }
            clients[i].buffer.append(chunk, static_cast<size_t>(n));
            // When stopping, a client gets its complete records answered once more and is then
            // dropped.
            if (!ServeRecords(clients[i], handler) || g_stopping)
                drop(i);
        }
        if (fds[0].revents & POLLIN) {
            const int fd = accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
            if (fd >= 0) {
                // For example, with 16 clients connected, the one with the earliest deadline is
                // closed before the new one is added, so the count stays at 16.
                if (clients.size() >= kMaxInstanceClients) {
                    // Full: the client that has waited longest goes.
                    size_t oldest = 0;
                    for (size_t i = 1; i < clients.size(); ++i)
                        if (clients[i].deadline < clients[oldest].deadline)
                            oldest = i;
                    drop(oldest);
                }
                clients.push_back({fd, {}, std::chrono::steady_clock::now() + kInstanceRecordDeadline});
            }
        }
    }
    // Clients still connected when the loop ends are closed without a reply to anything they have
    // sent.
    for (Client& c : clients)
        close(c.fd);
}

}  // namespace

std::string InstanceDir()
{
    // The lock and the socket must land in the same folder, also when the
    // usual one is refused and a fresh one is made in its place.
    static std::mutex mutex;
    // The folder is chosen again only when RuntimeDir changes, so repeated calls return the same
    // folder.
    static std::string preferred, chosen;
    std::lock_guard lock(mutex);
    const std::string wanted = RuntimeDir() + "/Corvane";
    if (wanted != preferred) {
        preferred = wanted;
        chosen = PrivateFolder(wanted);
    }
    return chosen;
}

bool AcquireInstanceLock()
{
    if (g_lockFd >= 0)
        return true;
    const std::string path = InstanceDir() + "/instance.lock";
    // With O_NOFOLLOW the open fails when the lock path is a symlink; mode 0600 keeps the file to
    // its owner.
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return true;  // cannot tell: behave as the only instance
    // LOCK_NB makes a held lock fail at once instead of waiting. The lock lasts as long as this
    // descriptor stays open.
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        close(fd);
        return false;
    }
    g_lockFd = fd;
    return true;
}

void ReleaseInstanceLock()
{
    if (g_lockFd >= 0) {
        close(g_lockFd);
        g_lockFd = -1;
    }
}

std::vector<InstanceRecord> RecordsForLaunch(const std::vector<std::string>& files)
{
    std::vector<InstanceRecord> records;
    for (const std::string& f : files) {
        // For example, files {a, b, c} give FirstFile a, FurtherFile b and FurtherFile c.
        records.push_back({records.empty() ? InstanceKind::FirstFile : InstanceKind::FurtherFile, f});
    }
    if (records.empty())
        records.push_back({InstanceKind::BringForward, {}});
    return records;
}

bool TakeInstanceRecords(std::string& buffer, std::vector<InstanceRecord>& records)
{
    size_t at = 0;
    bool sound = true;
    // Fewer than 8 bytes left cannot hold a header, so they stay in the buffer for the next read.
    while (buffer.size() - at >= 8) {
        std::uint32_t header[2];
        std::memcpy(header, buffer.data() + at, sizeof header);
        if (header[1] > kMaxInstancePathBytes) {
            sound = false;
            break;
        }
        // A partial path stops the loop: a header with length 10 and only 6 bytes after it leaves
        // that record in the buffer.
        if (buffer.size() - at - 8 < header[1])
            break;
        InstanceRecord record;
        record.kind = static_cast<InstanceKind>(header[0]);
        record.path = buffer.substr(at + 8, header[1]);
        records.push_back(std::move(record));
        at += 8 + static_cast<size_t>(header[1]);
    }
    // Only complete records are erased.
    buffer.erase(0, at);
    return sound;
}

std::string EncodeInstanceRecord(const InstanceRecord& record)
{
    const std::uint32_t header[2] = {static_cast<std::uint32_t>(record.kind),
                                     static_cast<std::uint32_t>(record.path.size())};
    // For example, kind 2 with the path "ab" encodes as 10 bytes: the 8 header bytes, then a and
    // b.
    std::string out(reinterpret_cast<const char*>(header), sizeof header);
    out += record.path;
    return out;
}

HandOverResult SendToRunningInstance(const std::vector<InstanceRecord>& records, int replyTimeoutMs)
{
    sockaddr_un addr;
    if (!FillAddress(addr))
        return HandOverResult::NoListener;
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return HandOverResult::NoListener;
    // A failed connect, whether there is no socket file or nobody is listening on it, means
    // nothing was sent.
    if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        close(fd);
        return HandOverResult::NoListener;
    }
    HandOverResult result = HandOverResult::Delivered;
    for (const InstanceRecord& r : records) {
        const std::string wire = EncodeInstanceRecord(r);
        std::int32_t reply = 0;
        // Each record waits for its own reply before the next one is sent, so records are handled
        // in order and replyTimeoutMs limits each wait separately. Only the reply's arrival
        // counts, not its value.
        if (!WaitFor(fd, POLLOUT, replyTimeoutMs) || !WriteAll(fd, wire.data(), wire.size()) ||
            !ReadAll(fd, &reply, sizeof reply, replyTimeoutMs)) {
            result = HandOverResult::NoReply;  // what arrived before stays delivered
            break;
        }
    }
    close(fd);
    return result;
}

bool StartInstanceServer(InstanceHandler handler)
{
    if (g_listenFd >= 0)
        return true;
    sockaddr_un addr;
    if (!FillAddress(addr))
        return false;
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    unlink(addr.sun_path);  // left over from an instance that crashed; we hold the lock
    // The backlog of 8 limits connections not yet accepted, separately from kMaxInstanceClients.
    if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(fd, 8) != 0) {
        close(fd);
        return false;
    }
    if (pipe2(g_wakePipe, O_CLOEXEC) != 0) {
        close(fd);
        return false;
    }
    // The globals are set only after every step has succeeded.
    g_listenFd = fd;
    g_boundSocket = addr.sun_path;
    g_stopping = false;
    // The thread gets its own copies of the descriptors and owns the handler, so it never reads
    // the globals that StopInstanceServer resets.
    g_serverThread = std::thread([fd, wakeFd = g_wakePipe[0], handler = std::move(handler)] {
        ServeClients(fd, wakeFd, handler);
    });
    return true;
}

bool InstanceServerStopping()
{
    return g_stopping;
}

void StopInstanceServer()
{
    if (g_listenFd < 0)
        return;
    // The flag is set before the wake byte, so a handler that is waiting for the UI thread can
    // give up and let the join finish.
    g_stopping = true;
    const char wake = 1;
    [[maybe_unused]] ssize_t n = write(g_wakePipe[1], &wake, 1);
    if (g_serverThread.joinable())
        g_serverThread.join();
    // The listener and the pipe are closed only after the join, when no thread still polls them.
    close(g_listenFd);
    g_listenFd = -1;
    close(g_wakePipe[0]);
    close(g_wakePipe[1]);
    g_wakePipe[0] = g_wakePipe[1] = -1;
    unlink(g_boundSocket.c_str());
}

namespace {
// Whatever way the process ends through exit(), the listener is joined
// first: a thread still joinable at destruction would abort the process.
struct ServerJoinAtExit {
    // StopInstanceServer returns at once when no server is running, so after an explicit stop this
    // does nothing.
    ~ServerJoinAtExit() { StopInstanceServer(); }
} g_serverJoinAtExit;
}  // namespace
