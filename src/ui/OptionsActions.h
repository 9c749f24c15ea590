#pragma once
// What the Options dialog's act-at-once buttons do, apart from their windows.
#include <cstdint>
#include <string>

// Radio favourites and podcast subscriptions back to alphabetical order,
// then "Order reset to alphabetical" is spoken.
void ResetStationAndPodcastOrder();

// A chosen impulse-response file becomes the convolution reverb's file at
// once (stored in memory, written at the next save); returns its file-name
// part for the dialog to show.
std::string UseImpulseResponse(const std::string& path);

// The question before clearing the YouTube cache, with its size in MB.
std::string ClearCacheQuestion(std::uint64_t cacheBytes);
// The notice after clearing it.
std::string ClearCacheResult(int removedFiles);
