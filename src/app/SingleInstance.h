#pragma once
// One running instance per user: a lock file marks it, and a Unix-domain
// socket beside the lock carries the files of later launches to it.
#include <chrono>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

enum class InstanceKind : unsigned {
    FirstFile = 1,    // first file of a launch
    FurtherFile = 2,  // each later file of the same launch
    BringForward = 3, // no files: show the running window
};

struct InstanceRecord {
    InstanceKind kind = InstanceKind::BringForward;
    std::string path;  // UTF-8; empty for BringForward
};

// Folder of the lock and the socket (under $XDG_RUNTIME_DIR).
std::string InstanceDir();

// Takes the instance lock for the life of the process. False when another
// process holds it (the "already exists" case).
bool AcquireInstanceLock();
void ReleaseInstanceLock();

// Builds the records of a launch: kind 1 for the first file, 2 for the rest,
// one kind 3 record when there are none.
std::vector<InstanceRecord> RecordsForLaunch(const std::vector<std::string>& files);

enum class HandOverResult {
    Delivered,   // every record was answered
    NoListener,  // nobody listens (the instance may still be starting): nothing was sent
    NoReply,     // connected, but a record was not taken or not answered in time
};

// Sends each record and waits for its reply, like a synchronous message.
HandOverResult SendToRunningInstance(const std::vector<InstanceRecord>& records, int replyTimeoutMs = 8000);

// The receiving side. The handler runs on the listener thread and must return
// the reply; the window layer makes it wait for the UI thread.
using InstanceHandler = std::function<int(const InstanceRecord&)>;
// The listener serves several launches at once; each must send a whole
// record within kInstanceRecordDeadline (counted from its connection or its
// previous reply), or it is dropped, as is the longest waiting one when
// kMaxInstanceClients are connected.
bool StartInstanceServer(InstanceHandler handler);
void StopInstanceServer();
// True from the start of StopInstanceServer: a handler waiting for the
// window should give up.
bool InstanceServerStopping();

constexpr std::chrono::milliseconds kInstanceRecordDeadline{1500};
constexpr size_t kMaxInstanceClients = 16;

// Wire format, exposed for tests: kind (u32), length (u32), UTF-8 bytes.
std::string EncodeInstanceRecord(const InstanceRecord& record);
// Moves the complete records at the start of `buffer` to `records`, leaving
// an unfinished one. False when a record announces a path that is too long
// (the sender is then dropped).
bool TakeInstanceRecords(std::string& buffer, std::vector<InstanceRecord>& records);
// Paths longer than this are refused by the receiver.
constexpr unsigned kMaxInstancePathBytes = 64 * 1024;
