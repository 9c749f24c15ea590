#pragma once
// Subscriptions in and out as OPML files.
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct PodcastSubscription;

constexpr std::size_t kMaxOpmlBytes = 10u << 20;

// (name, feed URL) of every outline with an xmlUrl (or xmlurl), in document
// order; the name is the text attribute, else the title, possibly empty.
std::vector<std::pair<std::string, std::string>> ReadOpml(std::string_view text);

// The same from a file; an unreadable, empty or over-10-MiB file gives none.
std::vector<std::pair<std::string, std::string>> ParseOpmlFile(const std::string& path);

// The export file's bytes: BOM, XML declaration, one outline per
// subscription in list order, LF line ends.
std::string OpmlExportText(const std::vector<PodcastSubscription>& subscriptions);
