#pragma once
// The favourite stations beyond the database: reading station files for
// import, writing the export, moving one station in the user's order and
// what Add Stream to Favorites may do with the playing item.
#include <string>
#include <utility>
#include <vector>

struct RadioFavorite;

// (name, url) pairs a playlist file offers as stations, in file order: a
// ".pls" file through its [playlist] FileN/TitleN keys, anything else as
// M3U lines with #EXTINF names. Only http(s) addresses count. A file that
// cannot be read gives nothing.
std::vector<std::pair<std::string, std::string>> ReadStationsForImport(const std::string& path);

// The export file's bytes: BOM, "#EXTM3U", then #EXTINF and URL lines, CRLF.
std::string FavoritesExportText(const std::vector<RadioFavorite>& favorites);

// Moves list[index] one place up or down. False, with the list unchanged,
// at the ends or for a bad index; otherwise `announcement` says where the
// station now is (translated) and `newIndex` is its new place.
bool MoveFavorite(std::vector<RadioFavorite>& list, int index, bool up, int& newIndex,
                  std::string& announcement);

// What Ctrl+D does with the current queue item: the message to speak when
// it cannot be added (translated), or empty when the station dialog opens.
std::string AddStreamRefusal(const std::string* currentItem, const std::vector<RadioFavorite>& favorites);
