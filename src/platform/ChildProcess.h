#pragma once
// Running an outside program without a shell: an argument vector, standard
// output and standard error captured through one pipe, standard input from
// /dev/null, and a time limit after which the program and everything it
// started are killed.
#include <atomic>
#include <cstddef>
#include <string>
#include <vector>

struct ChildRunLimits {
    int totalMs = 60000;                    // the whole run, reading included
    int exitWaitMs = 30000;                 // after the output closed
    std::size_t maxOutputBytes = 32u << 20; // more is not kept; the program is stopped
    std::size_t chunkBytes = 4095;          // one read
    const std::atomic<bool>* cancel = nullptr;  // set: the program is killed soon after
};

struct ChildRunResult {
    bool started = false;
    bool timedOut = false;   // killed at the time limit
    bool truncated = false;  // killed at the output limit
    bool cancelled = false;  // killed because `cancel` was set
    int exitStatus = -1;     // -1 when killed or unknown
    std::string output;      // the bytes written, without zero bytes
};

// argv[0] is the program path (not looked up on PATH).
ChildRunResult RunChild(const std::vector<std::string>& argv, const ChildRunLimits& limits);
