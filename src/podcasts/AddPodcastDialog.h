#pragma once
// The "Add Podcast" dialog: a feed URL and an optional login for one fetch.
#include <optional>
#include <string>

class wxWindow;

struct FeedAddress {
    std::string url;        // blanks and tabs at both ends removed; never empty
    std::string user;
    std::string password;
};

// Nothing when the user cancelled.
std::optional<FeedAddress> AskFeedAddress(wxWindow* parent);
