/*
 * Returns monotonic milliseconds truncated to 32 bits, so the value wraps about every 49.7 days.
 */
#include "platform/Clock.h"

#include <ctime>

std::uint32_t TickCount()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    const std::uint64_t ms = static_cast<std::uint64_t>(ts.tv_sec) * 1000u +
                             static_cast<std::uint64_t>(ts.tv_nsec) / 1000000u;
    return static_cast<std::uint32_t>(ms);
}
