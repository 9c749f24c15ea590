/*
 * What the Options dialog's act-at-once buttons run. Each one either speaks its result or returns
 * the text the dialog shows.
 */
#include "ui/OptionsActions.h"

#include "effects/ConvolutionReverb.h"
#include "i18n/Translations.h"
#include "platform/Paths.h"
#include "speech/AnnouncementQueue.h"
#include "storage/Database.h"
#include "storage/Settings.h"

#include <cstdio>

void ResetStationAndPodcastOrder()
{
    ResetRadioFavoriteOrder();
    ResetPodcastOrder();
    Announce(TranslateUtf8("Order reset to alphabetical"), true);
}

std::string UseImpulseResponse(const std::string& path)
{
    g_settings.dspEffects.convolutionIR = path;
    // Heard at once on a playing stream; a file that fails to load keeps the
    // previous response, silently.
    LoadImpulseResponse(path);
    return FileNamePart(path);
}

std::string ClearCacheQuestion(std::uint64_t cacheBytes)
{
    char text[256];
    // 1048576 bytes make one MB, shown with one decimal: 1572864 bytes gives "1.5 MB". A
    // translation too long for the buffer is truncated.
    std::snprintf(text, sizeof text, "%s\n\n%.1f MB", Translate("Clear all cached YouTube audio?"),
                  static_cast<double>(cacheBytes) / 1048576.0);
    return text;
}

std::string ClearCacheResult(int removedFiles)
{
    char text[128];
    // The translated format must keep exactly one %d for the count.
    std::snprintf(text, sizeof text, Translate("Removed %d cached files."), removedFiles);
    return text;
}
