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

// An id as it may appear in a cache or download file name: the sanitized
// text when it is made only of letters, digits, '-' and '_' (as video ids
// are), else empty, so that no id can name a path outside the folder.
std::string CacheId(const std::string& id);

// The cached audio of an id: "yt-<id>" with the first of .m4a, .mp4, .aac,
// .mp3, .webm, .opus that exists; empty when none.
std::string FindCachedFile(const std::string& folder, const std::string& id);
std::string FindCachedFile(const std::string& id);

// "yt-<id>.v2": the cached audio carries its chapters.
std::string MarkerPath(const std::string& folder, const std::string& id);
bool CreateMarker(const std::string& folder, const std::string& id);

// A refreshed download beside the cached file ("yt-<id>.refresh" + .m4a,
// .mp4, .aac or .mp3); empty when none.
std::string FindRefreshedFile(const std::string& folder, const std::string& id);

// Moves a refreshed download into the cached file's place and marks it;
// true when one was promoted.
bool PromoteRefreshedFile(const std::string& folder, const std::string& id);

// Deletes the oldest cache files (by last write) while the cache is above
// limitMB; the number deleted. 0 or less means no limit.
int EnforceCacheLimit(const std::string& folder, long long limitMB);
int EnforceCacheLimit(long long limitMB);

// The temporary folder's "Corvane" of an older layout: its "yt-" files and
// the folder itself go (only a folder of ours, never through a link).
void CleanLegacyCache(const std::string& legacyFolder);
void CleanLegacyCache();
