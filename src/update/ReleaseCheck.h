#pragma once
// Asking the release list of the program's repository for a newer build.
#include "update/ReleaseInfo.h"

#include <functional>
#include <string>
#include <string_view>

// scheme://host[:port] of the release API: CORVANE_RELEASES_URL when set to
// an https:// or loopback address (how the tests reach a local server), else
// the public service. The list itself is fetched over https only.
std::string ReleaseApiBase();
std::string ReleaseListUrl();

// The build the program compares releases against.
struct CurrentBuild {
    std::string version;
    std::string buildId;
};
CurrentBuild RunningBuild();

// Reads a fetched release list. `status` is the HTTP status (0 when no
// answer came). Error texts are translated.
ReleaseInfo EvaluateReleaseList(std::string_view body, long status, const CurrentBuild& current);

// Picks the Linux downloads of a release's asset list into `info`.
void ChooseAssets(ReleaseInfo& info);

// GET the list and evaluate it. keepGoing (optional) is polled during the
// transfer; returning false abandons it.
ReleaseInfo CheckForUpdate(const CurrentBuild& current, const std::function<bool()>& keepGoing = {});
