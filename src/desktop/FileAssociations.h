#pragma once
// The player as the user's default program for its file types: our desktop
// entry, and the defaults of $XDG_CONFIG_HOME/mimeapps.list. Only defaults
// that point to us are ever released; everything else in that file stays as
// it was. Failures leave things as they were and are not reported.
#include <string>

// $XDG_CONFIG_HOME/mimeapps.list.
std::string MimeAppsListPath();
// $XDG_DATA_HOME/applications (usually ~/.local/share/applications).
std::string UserApplicationsDir();

// True when every MIME type of the extension has our entry as its default.
bool IsRegisteredExtension(const std::string& extension);

// Writes our desktop entry for the running program (so the command follows
// the executable), then makes it the default of every type not yet ours.
void RegisterFileTypes();
// Releases the types whose default is our entry; the entry itself stays.
void UnregisterFileTypes();
