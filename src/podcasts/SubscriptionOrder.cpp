/*
 * Moves a subscription one step and builds the translated text that tells where it landed.
 */
#include "podcasts/SubscriptionOrder.h"

#include "i18n/Translations.h"
#include "storage/Database.h"

#include <utility>

bool MoveSubscription(std::vector<PodcastSubscription>& list, int index, bool up, int& newIndex,
                      std::string& announcement)
{
    const int count = static_cast<int>(list.size());
    const int target = up ? index - 1 : index + 1;
    // The current and target indexes must both lie inside the list, so moving the first item up or
    // the last item down fails.
    if (index < 0 || index >= count || target < 0 || target >= count)
        return false;
    std::swap(list[index], list[target]);
    newIndex = target;
    announcement = list[target].name;
    // Moving index 2 up in [A,B,C] gives [A,C,B] and the text "C moved below A".
    if (target == 0)
        announcement += TranslateUtf8(" moved to top");
    else
        announcement += TranslateUtf8(" moved below ") + list[target - 1].name;
    return true;
}
