#pragma once
// The small Add/Edit station dialog and Add Stream to Favorites (Ctrl+D).
#include <functional>
#include <string>

struct RadioFavorite;
class wxWindow;

// Runs the station dialog with `name` and `url` filled in. `accept` is asked
// on OK: true closes the dialog (the fields then hold what was typed),
// false keeps it open. False when the user cancelled.
bool RunStationDialog(wxWindow* parent, bool editing, std::string& name, std::string& url,
                      const std::function<bool(wxWindow* dialog, const std::string& name, const std::string& url)>& accept);

// Adds a new favourite from the dialog, with its checks and messages; the
// URL box starts with `url`. True when a station was stored.
bool AddStationThroughDialog(wxWindow* parent, const std::string& url);

// Edits a favourite (F2 in the radio dialog): names and addresses are
// trimmed, and both must stay non-empty. True when the database took it.
bool EditStationThroughDialog(wxWindow* parent, const RadioFavorite& favorite);

// Command Add Stream to Favorites.
void AddCurrentStreamToFavorites(wxWindow* owner);
