#pragma once
// ASX playlists: <ref href="..."> inside <entry> elements, names in any case.
// Often hand-written and not well-formed, so libxml2 reads them in recover
// mode after bare ampersands in URLs have been escaped.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// (url, title) of every http or https ref in document order; the title is
// the enclosing entry's title, or "Stream " and the ref's place in the list.
std::vector<std::pair<std::string, std::string>> AsxEntries(std::string_view body);
