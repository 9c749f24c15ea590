#pragma once
// Moving one subscription in the user's order.
#include <string>
#include <vector>

struct PodcastSubscription;

// Swaps list[index] with its neighbour above or below. False, with the list
// unchanged, at the ends or for a bad index; otherwise `announcement` says
// where it now is (translated) and `newIndex` is its new place.
bool MoveSubscription(std::vector<PodcastSubscription>& list, int index, bool up, int& newIndex,
                      std::string& announcement);
