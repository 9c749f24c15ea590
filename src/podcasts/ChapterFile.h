#pragma once
// Podcasting 2.0 chapter files (JSON): {"chapters": [{"startTime": 0,
// "title": "Intro"}, ...]}.
#include "playback/Chapters.h"

#include <string>
#include <string_view>
#include <vector>

constexpr std::size_t kMaxChapterFileBytes = 4u << 20;

// Every object of the "chapters" array becomes a chapter, in file order,
// also one without a title; a start that is not a number reads as 0.
// Malformed, oversized or too deeply nested text gives none.
std::vector<Chapter> ReadChapterFile(std::string_view text);

// Fetches and reads a chapter file; `chapters` is cleared first. True when
// at least one chapter was read.
bool LoadChapters(const std::string& chaptersUrl, std::vector<Chapter>& chapters);
