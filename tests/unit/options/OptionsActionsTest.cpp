// The Options dialog's buttons that act at once, without their windows.
#include "ui/OptionsActions.h"

#include "../database/DatabaseTestSupport.h"
#include "../effects/EffectsTestSupport.h"
#include "i18n/Translations.h"
#include "storage/Settings.h"

#include <gtest/gtest.h>

namespace {

TEST(OptionsActions, ResettingTheOrderSortsStationsAndPodcastsAndSaysSo)
{
    // SpokenTexts collects what would be announced; its Take() is used below to read and empty it.
    SpokenTexts spoken;
    const std::string dir = MakeTempDir();
    ASSERT_TRUE(OpenDatabase(dir + "/Corvane.db"));
    for (const char* name : {"Charlie FM", "alpha radio", "Bravo"})
        ASSERT_GT(AddRadioFavorite(name, std::string("http://127.0.0.1/") + name), 0);
    for (const char* name : {"Zebra talk", "Apple news"})
        ASSERT_GT(AddPodcastSubscription(name, std::string("http://127.0.0.1/") + name, ""), 0);
    // Stations and podcasts are saved in a swapped order first, so a reset that did nothing would
    // fail. The spoken texts are then emptied so that only the reset's announcement is checked.
    std::vector<RadioFavorite> stations = ListRadioFavorites();
    std::swap(stations.front(), stations.back());
    ASSERT_TRUE(SaveRadioFavoriteOrder(stations));
    std::vector<PodcastSubscription> podcasts = ListPodcastSubscriptions();
    std::swap(podcasts.front(), podcasts.back());
    ASSERT_TRUE(SavePodcastOrder(podcasts));
    spoken.Take();

    ResetStationAndPodcastOrder();

    std::vector<std::string> stationNames, podcastNames;
    for (const RadioFavorite& f : ListRadioFavorites())
        stationNames.push_back(f.name);
    for (const PodcastSubscription& p : ListPodcastSubscriptions())
        podcastNames.push_back(p.name);
    // The database is closed and the directory removed before the checks, so a failing EXPECT
    // still leaves no temporary files behind.
    CloseDatabase();
    RemoveTree(dir);
    // The expected order ignores case: "alpha radio" comes before "Bravo".
    EXPECT_EQ(stationNames, (std::vector<std::string>{"alpha radio", "Bravo", "Charlie FM"}));
    EXPECT_EQ(podcastNames, (std::vector<std::string>{"Apple news", "Zebra talk"}));
    EXPECT_EQ(spoken.Take(), std::vector<std::string>{"Order reset to alphabetical"});
}

TEST(OptionsActions, AChosenImpulseResponseIsTheConvolutionFileAtOnce)
{
    // Settings go back to defaults. The chosen path is stored whole, while only its file name is
    // returned.
    g_settings = Settings{};
    EXPECT_EQ(UseImpulseResponse("/home/me/impulses/Church Hall.wav"), "Church Hall.wav");
    EXPECT_EQ(g_settings.dspEffects.convolutionIR, "/home/me/impulses/Church Hall.wav");
}

TEST(OptionsActions, CacheTextsGiveTheSizeInMegabytesAndTheCount)
{
    BuildTranslationTables();
    SetLanguage("en");
    // Sizes are given in bytes and shown in megabytes with one decimal, so 3 × 1048576 / 2 bytes
    // is 1.5 MB. The ull suffix keeps 1048576 × 2048, which is 2^31, from overflowing an int.
    EXPECT_EQ(ClearCacheQuestion(0), "Clear all cached YouTube audio?\n\n0.0 MB");
    EXPECT_EQ(ClearCacheQuestion(3 * 1048576 / 2), "Clear all cached YouTube audio?\n\n1.5 MB");
    EXPECT_EQ(ClearCacheQuestion(1048576ull * 2048), "Clear all cached YouTube audio?\n\n2048.0 MB");
    EXPECT_EQ(ClearCacheResult(7), "Removed 7 cached files.");
}

}  // namespace
