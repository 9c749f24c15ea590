/*
 * Parses version text into a list of numbers, then orders two versions by comparing those lists
 * place by place, with missing trailing places counted as zero.
 */
#include "update/Version.h"

#include <algorithm>
#include <limits>

std::vector<std::uint64_t> VersionNumbers(std::string_view text)
{
    std::vector<std::uint64_t> numbers;
    std::size_t i = 0;
    if (i < text.size() && (text[i] == 'v' || text[i] == 'V'))
        ++i;
    // Once a value reaches this bound, later digits are ignored, so value * 10 + 9 can never
    // overflow.
    constexpr std::uint64_t kLimit = std::numeric_limits<std::uint64_t>::max() / 10 - 9;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
        std::uint64_t value = 0;
        for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
            value = value < kLimit ? value * 10 + static_cast<std::uint64_t>(text[i] - '0') : value;
        numbers.push_back(value);
        // A dot continues the list only when a digit follows it, so "1." and "1..2" both end at 1.
        if (i + 1 < text.size() && text[i] == '.' && text[i + 1] >= '0' && text[i + 1] <= '9')
            ++i;
        else
            break;
    }
    return numbers;
}

int CompareVersions(std::string_view a, std::string_view b)
{
    const std::vector<std::uint64_t> x = VersionNumbers(a);
    const std::vector<std::uint64_t> y = VersionNumbers(b);
    for (std::size_t i = 0; i < std::max(x.size(), y.size()); ++i) {
        const std::uint64_t p = i < x.size() ? x[i] : 0;
        const std::uint64_t q = i < y.size() ? y[i] : 0;
        if (p != q)
            return p < q ? -1 : 1;
    }
    return 0;
}
