#pragma once
// The desktop entry that names the player to the desktop: its menu item,
// the command that opens files, and the MIME types it takes.
#include <string>

inline constexpr const char* kDesktopId = "corvane.desktop";

// The Exec value that starts `program` with the chosen files: the program
// quoted when it needs it, then %F. Empty for a path that an Exec line
// cannot carry (a line break or a control character in it).
std::string DesktopExecValue(const std::string& program);

// The whole entry for an Exec value.
std::string DesktopEntryText(const std::string& execValue);
