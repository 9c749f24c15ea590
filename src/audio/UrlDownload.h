#pragma once
// Whole-file downloads with the engine's network settings, and the error
// codes that libcurl's results stand for.
#include <curl/curl.h>

#include <cstddef>
#include <string>

namespace audio {

int CurlErrorCode(CURLcode code);

// Fetches `url` into `body` with the configured user agent and redirect
// limit; connecting and the whole transfer must fit in the network time-out.
// Returns 0, or an error code (kErrFileForm for a body over `maxBytes`).
int DownloadWhole(const std::string& url, std::size_t maxBytes, std::string* body);

}  // namespace audio
