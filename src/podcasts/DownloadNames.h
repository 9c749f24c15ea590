#pragma once
// Turning episodes into download jobs: the folder, safe file names, what is
// skipped.
#include "podcasts/Episode.h"

#include <string>
#include <string_view>
#include <vector>

// A name that stays one entry of its folder: path separators, characters
// that other systems refuse, and control characters become "_"; trailing
// blanks and full stops go; device names (CON, NUL, COM1...) get a leading
// "_"; long names are cut to a length every file system takes. May be empty.
std::string SafeFileName(std::string_view text);

// ".mp3", ".m4a"...: the URL's last dot after its last slash, query and
// fragment ignored; ".mp3" when there is none or it is not a plain extension.
std::string ExtensionFromUrl(std::string_view url);

// The folder downloads go to, ending in "/": the downloads folder, plus the
// podcast's own subfolder when organising by feed and a podcast name is
// given. Empty when no downloads folder is set.
std::string DownloadFolder(const std::string& downloadsPath, bool organizeByFeed, const std::string* podcastName);

struct PlannedDownload {
    std::string url;
    std::string destinationPath;
    std::string title;
};

struct EpisodeDownloadPlan {
    std::vector<PlannedDownload> jobs;
    int skipped = 0;   // no audio URL, or the file is already there
};

// One job per episode in the given order; a name used earlier in the same
// plan gets " (2)", " (3)"... before its extension.
EpisodeDownloadPlan PlanDownloads(const std::vector<const Episode*>& episodes, const std::string& folder);
