/*
 * Parses directory answers into order-keeping JSON under size and depth limits, and reads members
 * with type checks. Parsing never throws: malformed text is discarded, and the depth callback
 * refuses deep answers. Each accessor returns empty or zero for a non-object, a missing key or the
 * wrong type, so readers can probe unexpected shapes without checks of their own.
 */
#include "radio/JsonAnswer.h"

#include <climits>
#include <cmath>

bool ParseJsonAnswer(std::string_view text, AnswerJson& out)
{
    if (text.empty() || text.size() > kMaxDirectoryAnswerBytes)
        return false;
    bool tooDeep = false;
    // Values nested past the limit are dropped as they are read, so memory
    // stays bounded, and the answer as a whole is refused.
    const AnswerJson::parser_callback_t limitDepth = [&tooDeep](int depth, AnswerJson::parse_event_t,
                                                               AnswerJson&) {
        // Returning false from the callback discards the value being read, so deep nesting is
        // never built in memory.
        if (depth > kMaxAnswerDepth) {
            tooDeep = true;
            return false;
        }
        return true;
    };
    try {
        // The final false turns off exceptions, so malformed text yields a discarded value instead
        // of a throw.
        AnswerJson parsed = AnswerJson::parse(text.begin(), text.end(), limitDepth, false);
        // The flag is checked as well, because discarding a nested value can still leave a valid
        // document at the top.
        if (parsed.is_discarded() || tooDeep)
            return false;
        out = std::move(parsed);
        return true;
    } catch (...) {
        // Only allocation failure can get here; it reads as no answer.
        return false;
    }
}

std::string JsonText(const AnswerJson& object, const char* key)
{
    if (!object.is_object())
        return {};
    const auto it = object.find(key);
    if (it == object.end() || !it->is_string())
        return {};
    return it->get_ref<const std::string&>();
}

int JsonInt32(const AnswerJson& object, const char* key)
{
    if (!object.is_object())
        return 0;
    const auto it = object.find(key);
    if (it == object.end())
        return 0;
    if (it->is_number_unsigned()) {
        const auto v = it->get<std::uint64_t>();
        // 3000000000 is returned as INT_MAX.
        return v > static_cast<std::uint64_t>(INT_MAX) ? INT_MAX : static_cast<int>(v);
    }
    if (it->is_number_integer()) {
        const auto v = it->get<std::int64_t>();
        return v > INT_MAX ? INT_MAX : v < INT_MIN ? INT_MIN : static_cast<int>(v);
    }
    if (it->is_number_float()) {
        const double v = std::trunc(it->get<double>());
        // v == v is false only for NaN. Infinities clamp below, and -2.7 truncates to -2.
        if (!(v == v))
            return 0;
        return v >= INT_MAX ? INT_MAX : v <= INT_MIN ? INT_MIN : static_cast<int>(v);
    }
    return 0;
}

std::string JsonIdText(const AnswerJson& object, const char* key)
{
    if (!object.is_object())
        return {};
    const auto it = object.find(key);
    if (it == object.end())
        return {};
    if (it->is_string())
        return it->get_ref<const std::string&>();
    if (it->is_number_unsigned())
        return std::to_string(it->get<std::uint64_t>());
    if (it->is_number_integer())
        return std::to_string(it->get<std::int64_t>());
    // dump() gives the number's JSON text, so 12.5 becomes "12.5".
    if (it->is_number_float())
        return it->dump();
    return {};
}
