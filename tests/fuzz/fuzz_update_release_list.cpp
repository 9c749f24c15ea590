// The release API and the checksum files of a release are outside input:
// the release list reader and the checksum listing reader must take any bytes.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "update/ReleaseCheck.h"
#include "update/UpdateDownload.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const ReleaseInfo info = EvaluateReleaseList(text, 200, {"1.0.0", "abcdef0"});
    for (const ReleaseAsset& asset : info.assets)
        Sha256FromSumsFile(text, asset.name);
    Sha256FromSumsFile(text, "Corvane-linux.tar.gz");
    return 0;
}
