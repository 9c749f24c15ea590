#pragma once
// Links the video engine plays itself (its resolver turns them into streams).
#include <string_view>

// A video-site watch, short or playlist link; the test is case-sensitive.
bool IsVideoServiceUrl(std::string_view url);
