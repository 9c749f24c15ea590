#pragma once
// Keeping the extractor current: a few seconds after start the latest
// release is asked for, and when it differs from the one installed last (or
// the per-user copy is missing) its Linux build is downloaded beside the
// per-user copy, made executable, tried with --version and only then put in
// its place. Every failure is silent and leaves things as they were.
#include <string>

struct ExtractorReleaseHosts {
    std::string api;  // host[:port] of the release API
    std::string web;  // host[:port] of the downloads
};

// The service's hosts; CORVANE_EXTRACTOR_RELEASES_URL ("https://host:port")
// replaces both.
ExtractorReleaseHosts ExtractorReleaseHostsNow();

// The text after the exact bytes "tag_name":" up to the next quote; empty
// when absent.
std::string ReleaseTag(const std::string& body);

// The release file for this machine: "yt-dlp_linux" (x86-64),
// "yt-dlp_linux_aarch64" (64-bit ARM), else the Python zipapp "yt-dlp" when
// python3 is on PATH; empty when none fits.
std::string ExtractorAssetName();

// One check and, when due, one replacement; true when the extractor was
// replaced. `settingsPath` holds YouTube/YtdlpVersion.
bool RunExtractorUpdate(const ExtractorReleaseHosts& hosts, const std::string& settingsPath,
                        const std::string& target);

// Starts the detached worker (5 s delay, then RunExtractorUpdate with the
// settings file and the per-user copy).
void StartExtractorUpdate();
