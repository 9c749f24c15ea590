#pragma once
#include "storage/IniDocument.h"

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

// The INI store. Each file is parsed once and kept in memory; reads and
// changes work on that copy. Every write replaces the whole file atomically
// (temporary file in the same folder, fsync, rename), so a crash or a full
// disk leaves either the old file or the new one, never a mix. Changes made
// with IniUpdateLater are written by a background thread, a burst of them in
// one write. A file changed on disk by someone else is read again, unless
// changes of ours are still waiting to be written (ours then win).

// Files above this size are not read: defaults are used instead.
constexpr size_t kMaxIniFileBytes = 16u * 1024 * 1024;

enum class IniFileState {
    Fine,        // read as it stood, or not there yet
    TooLarge,    // above kMaxIniFileBytes: not read
    NotText,     // binary bytes in it: what could be read was kept
    Unreadable,  // exists but cannot be read: never written over
};

// How the store found a file, and the name of the copy kept of it before it
// is first written over ("<name>.bad-<date>", empty while none is made).
struct IniFileStatus {
    IniFileState state = IniFileState::Fine;
    std::string keptAs;
};

// Loads the file into the store when needed and tells how it was found.
IniFileStatus IniFileStatusOf(const std::string& path);

// Makes the copy of a TooLarge or NotText file now, rather than at its first
// write. Returns the status afterwards.
IniFileStatus IniKeepDamagedFile(const std::string& path);

// Lets `read` look at the stored document without copying it.
void IniReadDocument(const std::string& path, const std::function<void(const IniDocument&)>& read);

// Reads and parses a file. A missing file gives an empty document and true;
// a file that exists but cannot be read gives false.
bool IniReadFile(const std::string& path, IniDocument& doc);
// Missing or unreadable: an empty document.
IniDocument IniLoadFile(const std::string& path);

bool IniSaveFile(const std::string& path, const IniDocument& doc);

// Lets `change` edit the stored document and writes the file now. False when
// the file cannot be read (it is then left alone) or cannot be written.
bool IniUpdateFile(const std::string& path, const std::function<void(IniDocument&)>& change);

// The same, but the file is written soon by the background writer. False
// only when the file cannot be read.
bool IniUpdateLater(const std::string& path, const std::function<void(IniDocument&)>& change);

// For a change whose preparation is heavy (a long queue, say): `prepare`
// runs on the writer thread, outside every lock, and returns the edit,
// which is then applied to the stored document and written. Prepared edits
// are applied in the order given, always before the file's next background
// write or flush.
using IniPrepare = std::function<std::function<void(IniDocument&)>()>;
bool IniUpdatePrepared(const std::string& path, IniPrepare prepare);

// Writes every file with changes still waiting, on the calling thread, and
// ends the background writer (a later IniUpdateLater starts it again).
// False when a write failed.
bool IniFlushWrites();

// Called on the writer thread when a background write fails (once per
// failing file until a write of it succeeds again).
void SetIniWriteFailureHandler(std::function<void(const std::string& path)> handler);

// One-key operations on a file, as the Windows private-profile functions.
int IniReadInt(const std::string& path, const std::string& section, const std::string& key, int def);
std::string IniReadString(const std::string& path, const std::string& section,
                          const std::string& key, const std::string& def, size_t bufferChars);
bool IniWriteString(const std::string& path, const std::string& section, const std::string& key,
                    const std::string& value);
bool IniClearSection(const std::string& path, const std::string& section);

// Replaces `path` with `data`: temporary file beside it, fsync, rename.
// A symbolic link is followed, so the file it points to is replaced.
bool WriteFileAtomically(const std::string& path, std::string_view data);

// Removes what an interrupted WriteFileAtomically of `path` left behind
// (its "<name>.tmp-XXXXXX" files) when older than `minAgeSeconds`, so that a
// write still in progress in another instance is left alone.
void RemoveStaleTempFiles(const std::string& path, int minAgeSeconds = 60);
