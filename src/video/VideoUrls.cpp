/*
 * Recognises video-site links by plain substring search anywhere in the URL.
 */
#include "video/VideoUrls.h"

bool IsVideoServiceUrl(std::string_view url)
{
    return url.find("youtube.com/watch") != std::string_view::npos ||
           url.find("youtu.be/") != std::string_view::npos ||
           url.find("youtube.com/playlist") != std::string_view::npos;
}
