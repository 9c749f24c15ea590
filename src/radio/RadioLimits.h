#pragma once
// Bounds on what the directories and playlist hosts may send.
#include <cstddef>

// Larger directory answers read as nothing; the transfer stops at the bound.
constexpr std::size_t kMaxDirectoryAnswerBytes = 8u << 20;
constexpr int kMaxAnswerDepth = 64;

// Playlists are small; a playlist URL that streams audio instead is given up
// at this bound rather than read until the time limit.
constexpr std::size_t kMaxPlaylistBodyBytes = 1u << 20;
