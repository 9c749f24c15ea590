#pragma once
// The per-user cache of YouTube audio: its folder, its size and clearing it.
// Cache files are named "yt-" + video id + extension; markers and refreshed
// copies share that prefix.
#include <cstdint>
#include <string>

// $XDG_CACHE_HOME/Corvane, created when asked for.
std::string YouTubeCacheDir();

// Bytes held by the cache files of `folder` (sub-folders are not files).
std::uint64_t CacheSize(const std::string& folder);
std::uint64_t CacheSize();

// Deletes the cache files of `folder`; the number actually deleted.
int ClearCache(const std::string& folder);
int ClearCache();
