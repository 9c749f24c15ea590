// Effect presets stored in the settings file: the list and any preset's
// values load from whatever the file holds.
#include "effects/Presets.h"
#include "storage/IniDocument.h"

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    IniDocument doc = IniParse(bytes);
    const std::vector<std::string> names = ReadPresetList(doc);
    for (const std::string& name : names)
        LoadPresetFromDocument(doc, name);
    LoadPresetFromDocument(doc, SanitizePresetName(bytes.substr(0, 80)));
    WritePresetList(doc, names);
    IniSerialize(doc);
    return 0;
}
