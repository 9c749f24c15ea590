#pragma once
// Runs a desktop helper program found on PATH, without a shell.
#include <string>
#include <vector>

// argv[0] is looked up on PATH. Its output is dropped. Returns the exit code,
// or -1 when the program is not there, could not start or was stopped after
// `timeoutMs`.
int RunTool(const std::vector<std::string>& argv, int timeoutMs);
