#pragma once
#include <string>
#include <string_view>

// Where the program and its per-user data live on this platform.
// Every function returns a path without a trailing slash; empty when unknown.

std::string ExecutablePath();
std::string ExecutableDir();

// The folder holding `lib` and `docs`: beside the executable when they are
// there, else the install prefix's share/corvane.
std::string ResourceDir();

// An installed copy keeps its data in the user's folders; a portable copy
// keeps it beside the executable.
bool IsInstalledCopy();

std::string HomeDir();
std::string XdgConfigHome();   // $XDG_CONFIG_HOME or ~/.config
std::string XdgStateHome();    // $XDG_STATE_HOME or ~/.local/state
std::string XdgCacheHome();    // $XDG_CACHE_HOME or ~/.cache
std::string XdgMusicDir();     // user-dirs.dirs XDG_MUSIC_DIR or ~/Music
std::string XdgDownloadDir();  // user-dirs.dirs XDG_DOWNLOAD_DIR or ~/Downloads
// The folder a user-dirs.dirs text names for `name` ("XDG_MUSIC_DIR"...),
// else home + "/" + fallback.
std::string UserDirFromUserDirs(std::string_view text, const std::string& name, const std::string& home,
                                const std::string& fallback);
std::string MusicDirFromUserDirs(std::string_view text, const std::string& home);
std::string RuntimeDir();      // $XDG_RUNTIME_DIR or a private /tmp/corvane-<uid>
// `preferred` when it is (or can be made) a real folder of ours that nobody
// else can enter; otherwise a fresh private folder beside it, so that a
// planted folder or link is never used. Empty when neither can be made.
std::string PrivateFolder(const std::string& preferred);

// Folder of settings and database: `Corvane` under XdgConfigHome for an
// installed copy (created on need), the executable's folder otherwise.
std::string UserDataDir();

// Creates a folder and its parents; true when it exists afterwards.
bool MakeDirectories(const std::string& path);

bool PathExists(const std::string& path);
bool IsDirectory(const std::string& path);

// The text after the last '/' (or '\'), or the whole text.
std::string FileNamePart(const std::string& path);
std::string ParentDir(const std::string& path);
