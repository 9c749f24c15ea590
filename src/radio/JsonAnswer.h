#pragma once
// Directory answers in JSON: parsed without exceptions, bounded in size and
// nesting, and read with type-checked accessors. Objects keep the order of
// the text, so "the first" means what it meant in the answer.
#include "radio/RadioLimits.h"

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

using AnswerJson = nlohmann::ordered_json;

// False for malformed, empty, oversized or too deeply nested text.
bool ParseJsonAnswer(std::string_view text, AnswerJson& out);

// The member's text when it is a JSON string, else empty.
std::string JsonText(const AnswerJson& object, const char* key);

// A number, truncated toward zero and clamped to 32 bits; 0 for anything else.
int JsonInt32(const AnswerJson& object, const char* key);

// A string as it is, or a number's digits; empty for anything else.
std::string JsonIdText(const AnswerJson& object, const char* key);
