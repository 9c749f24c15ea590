#pragma once
// Keeping the extractor current: a few seconds after start the latest
// release is asked for, and when it differs from the one installed last (or
// the per-user copy is missing) its Linux build is downloaded beside the
// per-user copy, checked against the SHA-256 list the release publishes,
// made executable, tried with --version and only then put in its place. Only
// the per-user copy the program manages is ever replaced: an extractor
// installed elsewhere (a distribution's package on PATH, one beside the
// program) is used as it is. Nothing is said to the user; every run writes
// its outcome to the log and every failure leaves things as they were.
#include <string>

struct ExtractorReleaseHosts {
    std::string api;  // host[:port] of the release API
    std::string web;  // host[:port] of the downloads
};

// The service's hosts; CORVANE_EXTRACTOR_RELEASES_URL ("https://host:port",
// or plain http to a loopback address) replaces both. Requests always go
// over https.
ExtractorReleaseHosts ExtractorReleaseHostsNow();

// The text after the exact bytes "tag_name":" up to the next quote; empty
// when absent.
std::string ReleaseTag(const std::string& body);

// The release file for this machine: "yt-dlp_linux" (x86-64),
// "yt-dlp_linux_aarch64" (64-bit ARM), else the Python zipapp "yt-dlp" when
// python3 is on PATH; empty when none fits.
std::string ExtractorAssetName();

// The SHA-256 list every release publishes beside its files.
constexpr const char* kExtractorSumsName = "SHA2-256SUMS";

enum class ExtractorUpdateOutcome {
    NotOurs,            // the extractor in use is not the per-user copy
    NoRelease,          // no answer, or no usable tag in it
    UpToDate,
    NoAsset,            // no build for this machine
    NoChecksum,         // the release's list is missing or does not name the file
    DownloadFailed,
    ChecksumMismatch,
    DoesNotRun,
    Replaced,
};

struct ExtractorUpdateResult {
    ExtractorUpdateOutcome outcome = ExtractorUpdateOutcome::NoRelease;
    std::string tag;    // the latest release, when known
};

// One check and, when due, one replacement of `target` (the per-user copy),
// with the outcome written to the log. `settingsPath` holds
// YouTube/YtdlpVersion.
ExtractorUpdateResult RunExtractorUpdate(const ExtractorReleaseHosts& hosts, const std::string& settingsPath,
                                         const std::string& target);

// The log line of an outcome.
std::string DescribeExtractorUpdate(const ExtractorUpdateResult& result, const std::string& inUse);

// When enabled (YouTube/AutoUpdateExtractor), starts the detached worker (5 s
// delay, then RunExtractorUpdate with the settings file and the per-user
// copy); otherwise only logs that the check is off.
void StartExtractorUpdate(bool enabled);
