// The Hotkeys section of the settings file: any content loads without
// harm, and what is saved loads back as itself.
#include "hotkeys/Hotkeys.h"
#include "storage/IniDocument.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const IniDocument doc = IniParse(std::string(reinterpret_cast<const char*>(data), size));
    HotkeyList list;
    ReadHotkeys(doc, list);

    IniDocument saved = IniParse({});
    WriteHotkeys(list, saved);
    HotkeyList again;
    ReadHotkeys(IniParse(IniSerialize(saved)), again);
    IniDocument resaved = IniParse({});
    WriteHotkeys(again, resaved);
    if (IniSerialize(resaved) != IniSerialize(saved))
        abort();
    return 0;
}
