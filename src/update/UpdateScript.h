#pragma once
// The shell scripts that put a downloaded update in place once the program
// has closed. Every path is written as one single-quoted shell word, so any
// character a path can hold (blanks, quotes, $, `, newlines) stays literal.
#include <string>
#include <sys/types.h>

// 'text' with each ' written as '\''.
std::string ShellQuote(const std::string& text);

// For a portable copy: waits for process `pid` to end, unpacks the archive
// into programDir/update_temp, copies its files over programDir (the
// settings, database and copy marker of the user stay as they are; a single
// top folder in the archive is looked into), removes the unpacked files and
// the download folder, starts `program` again and deletes itself.
struct PortableScript {
    pid_t pid = 0;
    std::string archive;
    std::string downloadFolder;
    std::string programDir;
    std::string program;
};
std::string PortableUpdateScript(const PortableScript& s);

// For an installed copy whose package is in place: waits for `pid` to end
// and starts `program` again (for `sh -c`).
std::string RestartScript(pid_t pid, const std::string& program);

// Written atomically with mode 0700; false on any failure.
bool WriteScriptFile(const std::string& path, const std::string& text);
