#pragma once
// What a downloaded package says it is, read before the package manager sees
// it: a signed package of another program, or of another version than the
// one offered, is not installed.
#include <string>

// The program's package name, as the .deb is built.
constexpr const char* kPackageName = "corvane";

struct PackageControl {
    bool read = false;      // dpkg-deb ran and printed both fields
    std::string package;
    std::string version;
};

// The Package and Version control fields through `dpkg-deb -f`, run without
// a shell and with a time limit; `dpkgDeb` is the program's path.
PackageControl ReadPackageControl(const std::string& dpkgDeb, const std::string& packagePath);

// The package is this program, and its version is `offeredVersion`: an
// optional Debian revision ("-1") aside, the same numbers (no epoch, nothing
// but digits and dots).
bool PackageMatchesOffer(const PackageControl& control, const std::string& offeredVersion);
