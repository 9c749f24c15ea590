#pragma once
// What one look at the release list found.
#include "app/AppMessages.h"

#include <string>
#include <vector>

// One downloadable file of a release.
struct ReleaseAsset {
    std::string name;       // as published (not lower-cased)
    std::string url;
};

struct ReleaseInfo {
    bool available = false;
    std::string latestVersion;
    std::string commit;         // the release's revision id, may be empty
    std::string zipUrl;         // the .tar.gz archive for a portable copy
    std::string installerUrl;   // the .deb package for an installed copy
    std::vector<ReleaseAsset> assets;   // every asset, for finding the signatures
    std::string error;          // translated text for the user; empty on success
    bool silent = false;        // the automatic check at start-up
};

// Carried by msg::WM_UPDATE_RESULT.
struct ReleaseInfoPayload : MessagePayload {
    explicit ReleaseInfoPayload(ReleaseInfo i) : info(std::move(i)) {}
    ReleaseInfo info;
};
