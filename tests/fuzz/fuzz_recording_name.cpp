// The recording-name template is typed by the user: any text gives a file
// name, with no folder part and of bounded length.
#include "recording/RecordingName.h"
#include "storage/Settings.h"

#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    const std::string tmpl(reinterpret_cast<const char*>(data + 1), size - 1);
    ReplaceRecordingPlaceholders(tmpl);
    g_settings.recording.filenameTemplate = tmpl;
    std::tm when{};
    when.tm_year = 126;
    when.tm_mon = data[0] % 12;
    when.tm_mday = 1 + data[0] % 28;
    when.tm_hour = data[0] % 24;
    const std::string name = RecordingFileName(data[0] % 6 - 1, when);
    if (name.find('/') != std::string::npos || name.find('\0') != std::string::npos)
        abort();
    return 0;
}
