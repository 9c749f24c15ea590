// What a local client writes to the single-instance socket, in pieces of
// any size: records come out whole, in order, and nothing overruns.
#include "app/SingleInstance.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    const std::size_t piece = 1 + data[0] % 23;
    const std::string bytes(reinterpret_cast<const char*>(data + 1), size - 1);

    std::string buffer;
    std::vector<InstanceRecord> pieced;
    bool sound = true;
    for (std::size_t at = 0; at < bytes.size() && sound; at += piece) {
        buffer.append(bytes, at, piece);
        sound = TakeInstanceRecords(buffer, pieced);
    }
    std::string whole = bytes;
    std::vector<InstanceRecord> atOnce;
    const bool wholeSound = TakeInstanceRecords(whole, atOnce);

    // Splitting changes nothing about what is delivered.
    if (sound != wholeSound || pieced.size() != atOnce.size())
        abort();
    for (std::size_t i = 0; i < pieced.size(); ++i) {
        if (pieced[i].path != atOnce[i].path || pieced[i].kind != atOnce[i].kind)
            abort();
        if (pieced[i].path.size() > kMaxInstancePathBytes)
            abort();
        if (EncodeInstanceRecord(pieced[i]).size() != 8 + pieced[i].path.size())
            abort();
    }
    return 0;
}
