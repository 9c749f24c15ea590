#include "storage/IniFile.h"

#include "platform/Paths.h"
#include "storage/IniEncoding.h"

#include <cerrno>
#include <ctime>
#include <dirent.h>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <vector>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Reads at most `limit` bytes (one more tells the caller it was too big).
bool ReadAll(int fd, std::string& out, size_t limit)
{
    out.clear();
    char buf[65536];
    while (out.size() <= limit) {
        const ssize_t n = read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            close(fd);
            return false;
        }
        if (n == 0)
            break;
        out.append(buf, static_cast<size_t>(n));
    }
    close(fd);
    return true;
}

bool WriteAll(int fd, std::string_view data)
{
    while (!data.empty()) {
        const ssize_t n = write(fd, data.data(), data.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

std::string ResolveTarget(const std::string& path)
{
    struct stat st{};
    if (lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        char resolved[PATH_MAX];
        if (realpath(path.c_str(), resolved))
            return resolved;
    }
    return path;
}

// A file's identity as last read or written by us; any difference means
// someone else replaced or edited it.
struct FileStamp {
    bool exists = false;
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = 0;
    timespec mtime{};
    timespec ctime{};

    bool operator==(const FileStamp& o) const
    {
        return exists == o.exists && dev == o.dev && ino == o.ino && size == o.size &&
               mtime.tv_sec == o.mtime.tv_sec && mtime.tv_nsec == o.mtime.tv_nsec &&
               ctime.tv_sec == o.ctime.tv_sec && ctime.tv_nsec == o.ctime.tv_nsec;
    }
};

FileStamp StampOf(const std::string& path)
{
    FileStamp s;
    struct stat st{};
    if (stat(path.c_str(), &st) != 0)
        return s;
    s.exists = true;
    s.dev = st.st_dev;
    s.ino = st.st_ino;
    s.size = st.st_size;
    s.mtime = st.st_mtim;
    s.ctime = st.st_ctim;
    return s;
}

struct Store {
    std::mutex mutex;  // guards the fields below
    bool loaded = false;
    IniDocument doc;
    IniFileStatus status;
    FileStamp stamp;
    std::uint64_t changes = 0;  // counts changes...
    std::uint64_t written = 0;  // ...and the last one on disk
    bool failureReported = false;
    std::mutex writeMutex;  // one write of this file at a time
    std::atomic<int> waiting{0};  // threads (the UI) waiting for `mutex`
};

// Takes the store's lock for a read or a change, and lets a write that is
// serialising in steps know that someone waits (a plain mutex would let the
// writer take it straight back, step after step).
std::unique_lock<std::mutex> LockForUse(Store& s)
{
    ++s.waiting;
    std::unique_lock lock(s.mutex);
    --s.waiting;
    return lock;
}

std::mutex g_storesMutex;
std::map<std::string, std::unique_ptr<Store>>& Stores()
{
    static auto* stores = new std::map<std::string, std::unique_ptr<Store>>;  // outlives every thread
    return *stores;
}

Store& StoreFor(const std::string& path)
{
    std::lock_guard lock(g_storesMutex);
    auto& slot = Stores()[path];
    if (!slot)
        slot = std::make_unique<Store>();
    return *slot;
}

// Brings the stored document up to date with the file. Caller holds s.mutex.
void Refresh(Store& s, const std::string& path)
{
    if (s.loaded && s.changes != s.written)
        return;  // our changes are waiting: they win
    const FileStamp now = StampOf(path);
    if (s.loaded && now == s.stamp)
        return;
    s.loaded = true;
    s.stamp = now;
    // A reload counts as a change already on disk, so that a write
    // serialising in steps notices the document was replaced.
    s.written = ++s.changes;
    const std::string keptAs = s.status.keptAs;
    s.status = {};
    s.doc = IniParse({});

    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);  // a FIFO must not hang us
    if (fd < 0) {
        if (errno != ENOENT && errno != ENOTDIR)
            s.status.state = IniFileState::Unreadable;
        return;
    }
    struct stat st{};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        s.status.state = IniFileState::Unreadable;
        return;
    }
    if (static_cast<unsigned long long>(st.st_size) > kMaxIniFileBytes) {
        close(fd);
        s.status = {IniFileState::TooLarge, keptAs};
        return;
    }
    std::string bytes;
    if (!ReadAll(fd, bytes, kMaxIniFileBytes + 1)) {
        s.status.state = IniFileState::Unreadable;
        return;
    }
    if (bytes.size() > kMaxIniFileBytes) {  // grew while we read
        s.status = {IniFileState::TooLarge, keptAs};
        return;
    }
    if (!IniBytesAreText(bytes)) {
        // The original is kept aside before any write; what is written back
        // is only what still reads as settings.
        s.status = {IniFileState::NotText, keptAs};
        s.doc = IniParse(IniKeepCleanLines(bytes));
        return;
    }
    s.doc = IniParse(bytes);
}

std::string DateTag()
{
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%d-%H%M%S", &tm);
    return buf;
}

// Keeps a copy of a damaged file under a name of its own: a hard link where
// the file system allows one (instant, whatever the size), else a copy.
// Caller holds s.mutex. False when no copy could be made.
bool KeepDamaged(Store& s, const std::string& path)
{
    if (s.status.state != IniFileState::TooLarge && s.status.state != IniFileState::NotText)
        return true;
    if (!s.status.keptAs.empty())
        return true;
    const std::string target = ResolveTarget(path);
    if (!StampOf(target).exists)
        return true;  // gone meanwhile: nothing to keep
    const std::string base = target + ".bad-" + DateTag();
    for (int n = 0; n < 100; ++n) {
        const std::string name = n == 0 ? base : base + "-" + std::to_string(n);
        if (link(target.c_str(), name.c_str()) == 0) {
            s.status.keptAs = name;
            return true;
        }
        if (errno == EEXIST)
            continue;
        // No hard links here: copy the bytes, never more than twice the limit.
        const int fd = open(target.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        if (fd < 0)
            return false;
        std::string bytes;
        const bool read = ReadAll(fd, bytes, 2 * kMaxIniFileBytes);
        if (!read || StampOf(name).exists || !WriteFileAtomically(name, bytes))
            return false;
        s.status.keptAs = name;
        return true;
    }
    return false;
}

// Writes the stored document if changes wait (or always, with `force`).
// Serialising happens under the store's lock, the disk work outside it.
// Serialises the stored document, letting go of the lock every few
// thousand lines so that a change on the UI thread never waits for a whole
// large file. A change in between starts the text over; after a few such
// restarts the rest is done in one go. Caller holds `lock`.
std::string SerializeInSteps(Store& s, std::unique_lock<std::mutex>& lock, std::uint64_t& version)
{
    constexpr size_t kLinesPerStep = 1024;
    std::string text;
    for (int attempt = 0;; ++attempt) {
        text.clear();
        version = s.changes;
        bool restart = false;
        size_t sinceUnlock = 0;
        for (size_t i = 0; i < s.doc.sections.size() && !restart; ++i) {
            if (i > 0)
                (text += s.doc.sections[i].header) += '\n';
            for (size_t j = 0; j < s.doc.sections[i].lines.size(); ++j) {
                (text += s.doc.sections[i].lines[j].raw) += '\n';
                if (++sinceUnlock < kLinesPerStep || attempt >= 3)
                    continue;
                sinceUnlock = 0;
                if (s.waiting.load() == 0)
                    continue;
                lock.unlock();
                while (s.waiting.load() > 0)
                    std::this_thread::sleep_for(std::chrono::microseconds(200));
                lock.lock();
                if (s.changes != version) {
                    restart = true;
                    break;
                }
            }
        }
        if (!restart)
            return text;
    }
}

bool WriteStore(Store& s, const std::string& path, bool force)
{
    std::lock_guard writing(s.writeMutex);
    std::string text;
    std::uint64_t version = 0;
    {
        std::unique_lock lock(s.mutex);
        if (!force && s.changes == s.written)
            return true;
        if (s.status.state == IniFileState::Unreadable)
            return false;
        if (!KeepDamaged(s, path))
            return false;  // never overwrite the only copy of what the user had
        text = SerializeInSteps(s, lock, version);
    }
    const bool ok = WriteFileAtomically(path, text);
    std::lock_guard lock(s.mutex);
    if (ok) {
        s.written = std::max(s.written, version);
        s.stamp = StampOf(path);
        s.status.state = IniFileState::Fine;
        s.failureReported = false;
    }
    return ok;
}

bool ChangeStore(const std::string& path, const std::function<void(IniDocument&)>& change)
{
    Store& s = StoreFor(path);
    const auto lock = LockForUse(s);
    Refresh(s, path);
    // An unreadable file is not replaced: that would drop whatever it holds.
    if (s.status.state == IniFileState::Unreadable)
        return false;
    change(s.doc);
    ++s.changes;
    return true;
}

// The background writer: waits a moment after the first change of a burst,
// then writes every file that changed.
constexpr auto kWriteDelay = std::chrono::milliseconds(700);

struct Writer {
    std::mutex mutex;
    std::condition_variable wake;
    std::set<std::string> pending;
    std::vector<std::pair<std::string, IniPrepare>> prepared;  // in the order given
    std::chrono::steady_clock::time_point due;
    bool stop = false;
    std::thread thread;
    std::function<void(const std::string&)> onFailure;

    ~Writer() { Flush(); }  // also on exit paths that skip the flush

    // Ends the thread, then writes what still waits on the calling thread.
    bool Flush()
    {
        Stop();
        std::set<std::string> paths;
        std::vector<std::pair<std::string, IniPrepare>> edits;
        {
            std::lock_guard lock(mutex);
            paths.swap(pending);
            edits.swap(prepared);
        }
        ApplyPrepared(edits);
        bool ok = true;
        for (const std::string& path : paths)
            ok = WriteStore(StoreFor(path), path, false) && ok;
        return ok;
    }

    void Stop()
    {
        {
            std::lock_guard lock(mutex);
            stop = true;
        }
        wake.notify_all();
        if (thread.joinable())
            thread.join();
        std::lock_guard lock(mutex);
        stop = false;
    }

    void Run()
    {
        std::unique_lock lock(mutex);
        for (;;) {
            wake.wait(lock, [&] { return stop || !pending.empty(); });
            if (stop)
                return;
            wake.wait_until(lock, due, [&] { return stop; });
            if (stop)
                return;
            std::set<std::string> paths;
            paths.swap(pending);
            std::vector<std::pair<std::string, IniPrepare>> edits;
            edits.swap(prepared);
            auto report = onFailure;
            lock.unlock();
            ApplyPrepared(edits);
            for (const std::string& path : paths) {
                Store& s = StoreFor(path);
                if (!WriteStore(s, path, false)) {
                    bool first = false;
                    {
                        std::lock_guard storeLock(s.mutex);
                        first = !s.failureReported;
                        s.failureReported = true;
                    }
                    if (first && report)
                        report(path);
                }
            }
            lock.lock();
        }
    }

    static void ApplyPrepared(std::vector<std::pair<std::string, IniPrepare>>& edits)
    {
        for (auto& [path, prepare] : edits) {
            const std::function<void(IniDocument&)> edit = prepare();  // the heavy part, unlocked
            if (edit)
                ChangeStore(path, edit);
        }
    }

    void SchedulePrepared(const std::string& path, IniPrepare prepare)
    {
        {
            std::lock_guard lock(mutex);
            prepared.emplace_back(path, std::move(prepare));
        }
        Schedule(path);
    }

    void Schedule(const std::string& path)
    {
        std::lock_guard lock(mutex);
        if (pending.empty())
            due = std::chrono::steady_clock::now() + kWriteDelay;
        pending.insert(path);
        if (!thread.joinable())
            thread = std::thread([this] { Run(); });
        wake.notify_all();
    }
};

Writer g_writer;


}  // namespace

IniFileStatus IniFileStatusOf(const std::string& path)
{
    Store& s = StoreFor(path);
    const auto lock = LockForUse(s);
    Refresh(s, path);
    return s.status;
}

IniFileStatus IniKeepDamagedFile(const std::string& path)
{
    Store& s = StoreFor(path);
    const auto lock = LockForUse(s);
    Refresh(s, path);
    KeepDamaged(s, path);
    return s.status;
}

void IniReadDocument(const std::string& path, const std::function<void(const IniDocument&)>& read)
{
    Store& s = StoreFor(path);
    const auto lock = LockForUse(s);
    Refresh(s, path);
    read(s.doc);
}

bool IniReadFile(const std::string& path, IniDocument& doc)
{
    Store& s = StoreFor(path);
    const auto lock = LockForUse(s);
    Refresh(s, path);
    doc = s.doc;
    return s.status.state != IniFileState::Unreadable;
}

IniDocument IniLoadFile(const std::string& path)
{
    IniDocument doc;
    IniReadFile(path, doc);
    return doc;
}

bool IniSaveFile(const std::string& path, const IniDocument& doc)
{
    if (!ChangeStore(path, [&](IniDocument& stored) { stored = doc; }))
        return false;
    return WriteStore(StoreFor(path), path, true);
}

bool IniUpdateFile(const std::string& path, const std::function<void(IniDocument&)>& change)
{
    if (!ChangeStore(path, change))
        return false;
    return WriteStore(StoreFor(path), path, true);
}

bool IniUpdateLater(const std::string& path, const std::function<void(IniDocument&)>& change)
{
    if (!ChangeStore(path, change))
        return false;
    g_writer.Schedule(path);
    return true;
}

bool IniUpdatePrepared(const std::string& path, IniPrepare prepare)
{
    g_writer.SchedulePrepared(path, std::move(prepare));
    return true;
}

bool IniFlushWrites()
{
    return g_writer.Flush();
}

void SetIniWriteFailureHandler(std::function<void(const std::string& path)> handler)
{
    std::lock_guard lock(g_writer.mutex);
    g_writer.onFailure = std::move(handler);
}

int IniReadInt(const std::string& path, const std::string& section, const std::string& key, int def)
{
    int v = def;
    IniReadDocument(path, [&](const IniDocument& doc) { v = IniGetInt(doc, section, key, def); });
    return v;
}

std::string IniReadString(const std::string& path, const std::string& section,
                          const std::string& key, const std::string& def, size_t bufferChars)
{
    std::string v;
    IniReadDocument(path, [&](const IniDocument& doc) { v = IniGetString(doc, section, key, def, bufferChars); });
    return v;
}

bool IniWriteString(const std::string& path, const std::string& section, const std::string& key,
                    const std::string& value)
{
    bool stored = false;
    // A value that cannot be stored leaves the file as it is.
    IniDocument probe;
    if (!IniSetString(probe, section, key, value))
        return false;
    const bool written = IniUpdateFile(path, [&](IniDocument& doc) {
        stored = IniSetString(doc, section, key, value);
    });
    return written && stored;
}

bool IniClearSection(const std::string& path, const std::string& section)
{
    return IniUpdateFile(path, [&](IniDocument& doc) { IniClearSection(doc, section); });
}

bool WriteFileAtomically(const std::string& path, std::string_view data)
{
    if (path.empty())
        return false;
    const std::string target = ResolveTarget(path);
    std::string tmp = target + ".tmp-XXXXXX";
    const int fd = mkostemp(tmp.data(), O_CLOEXEC);
    if (fd < 0)
        return false;

    // Keep the permissions of the file being replaced; a new file is private
    // to the user (it may hold an API key).
    struct stat st{};
    fchmod(fd, stat(target.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0600);

    const bool ok = WriteAll(fd, data) && fsync(fd) == 0;
    if (close(fd) != 0 || !ok || rename(tmp.c_str(), target.c_str()) != 0) {
        unlink(tmp.c_str());
        return false;
    }
    // Make the rename itself durable.
    const std::string dir = ParentDir(target);
    const int dfd = open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        fsync(dfd);
        close(dfd);
    }
    return true;
}

void RemoveStaleTempFiles(const std::string& path, int minAgeSeconds)
{
    const std::string target = ResolveTarget(path);
    const std::string dir = ParentDir(target);
    const std::string prefix = FileNamePart(target) + ".tmp-";
    DIR* folder = opendir(dir.empty() ? "." : dir.c_str());
    if (!folder)
        return;
    const std::time_t now = std::time(nullptr);
    while (const dirent* entry = readdir(folder)) {
        const std::string name = entry->d_name;
        // mkostemp's six random characters, nothing more.
        if (name.size() != prefix.size() + 6 || name.compare(0, prefix.size(), prefix) != 0)
            continue;
        const std::string full = (dir.empty() ? std::string() : dir + "/") + name;
        struct stat st {};
        if (lstat(full.c_str(), &st) == 0 && S_ISREG(st.st_mode) && now - st.st_mtime >= minAgeSeconds)
            unlink(full.c_str());
    }
    closedir(folder);
}
