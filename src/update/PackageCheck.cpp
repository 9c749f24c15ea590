/*
 * Reads the Package and Version control fields of a .deb by running dpkg-deb as a child process,
 * then checks them against the program's package name and a release's offered version.
 * ReadPackageControl fills a PackageControl whose read flag PackageMatchesOffer requires.
 */
#include "update/PackageCheck.h"

#include "platform/ChildProcess.h"
#include "update/Version.h"

namespace {

// "Name: value" on a line of its own; empty when absent.
std::string Field(const std::string& output, const std::string& name)
{
    const std::string prefix = name + ": ";
    std::size_t start = 0;
    while (start < output.size()) {
        std::size_t end = output.find('\n', start);
        if (end == std::string::npos)
            end = output.size();
        // The field name must start a line, so a field such as "Source-Package: x" is not taken
        // for "Package".
        if (output.compare(start, prefix.size(), prefix) == 0)
            return output.substr(start + prefix.size(), end - start - prefix.size());
        start = end + 1;
    }
    return {};
}

}  // namespace

PackageControl ReadPackageControl(const std::string& dpkgDeb, const std::string& packagePath)
{
    PackageControl control;
    if (dpkgDeb.empty())
        return control;
    ChildRunLimits limits;
    limits.totalMs = 30000;
    limits.exitWaitMs = 5000;
    // 30 seconds in all and 64 KiB of output; output that ran past the limit is rejected below.
    limits.maxOutputBytes = 64 * 1024;
    // "--" keeps a path that starts with "-" from being read as an option.
    const ChildRunResult run = RunChild({dpkgDeb, "-f", "--", packagePath, "Package", "Version"}, limits);
    if (!run.started || run.exitStatus != 0 || run.truncated)
        return control;
    control.package = Field(run.output, "Package");
    control.version = Field(run.output, "Version");
    // Both fields are needed for the result to count.
    control.read = !control.package.empty() && !control.version.empty();
    return control;
}

bool PackageMatchesOffer(const PackageControl& control, const std::string& offeredVersion)
{
    if (!control.read || control.package != kPackageName || offeredVersion.empty())
        return false;
    // "1.4.2-1" becomes "1.4.2"; without a '-', find gives npos and the whole version is kept.
    const std::string upstream = control.version.substr(0, control.version.find('-'));
    // An epoch such as "1:1.4.2" or a suffix such as "~rc1" fails this digits-and-dots test, on
    // either side.
    if (upstream.empty() || upstream.find_first_not_of("0123456789.") != std::string::npos ||
        offeredVersion.find_first_not_of("0123456789.") != std::string::npos)
        return false;
    return CompareVersions(upstream, offeredVersion) == 0;
}
