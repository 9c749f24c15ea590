#pragma once
// Readers of the directories' answers, apart from the fetching so they can
// be fed anything. None throws; a malformed, oversized or too deeply nested
// answer reads as nothing.
#include "radio/StationDirectories.h"

#include <string>
#include <string_view>
#include <vector>

// RadioBrowser: an array of station objects (a single object counts as one).
// Kept when name and url (url_resolved, else url) are set. `results` is
// cleared first; true when a station was kept.
bool ReadRadioBrowserStations(std::string_view answer, std::vector<DirectoryStation>& results);

// RadioBrowser's country objects: their non-empty names, in answer order.
std::vector<std::string> ReadCountryNames(std::string_view answer);

// TuneIn OPML: every outline element of type "audio" with text and URL, in
// document order.
bool ReadTuneInOutlines(std::string_view answer, std::vector<DirectoryStation>& results);

// iHeartRadio: true when the answer is a JSON object with a "hits" member,
// which decides whether the second search address is tried.
bool IHeartAnswerHasHits(std::string_view answer);

// iHeartRadio stations from "hits", else "results"."stations", else
// "stations". Kept when name and id are set.
bool ReadIHeartStations(std::string_view answer, std::vector<DirectoryStation>& results);

// The stream URLs of the first "streams" object, in a fixed order of kinds,
// each URL once.
std::vector<StreamChoice> ReadIHeartStreams(std::string_view answer);
