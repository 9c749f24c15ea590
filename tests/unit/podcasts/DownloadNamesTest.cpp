// Turning episodes into files of the downloads folder.
#include "podcasts/DownloadNames.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <unistd.h>

namespace fs = std::filesystem;

TEST(DownloadNames, SafeFileNameStaysOneEntryOfTheFolder)
{
    struct Case { std::string title; std::string name; };
    // Forbidden and control characters, DEL included, become '_' and trailing dots go; names of
    // only dots and spaces become empty; reserved device names in any case, with or without
    // extension, get a leading '_', but a longer word such as Console does not; non-ASCII text is
    // kept.
    const Case cases[] = {
        {"What? Why: now...", "What_ Why_ now"},
        {"../../x", ".._.._x"},
        {"a/b\\c|d\"e*f<g>h", "a_b_c_d_e_f_g_h"},
        {"tab\there\nnew\x7f", "tab_here_new_"},
        {"..", ""},
        {" . . ", ""},
        {"CON", "_CON"},
        {"nul.txt", "_nul.txt"},
        {"com1", "_com1"},
        {"Console", "Console"},
        {"Caf\u00e9 \u2014 \u00e9t\u00e9", "Caf\u00e9 \u2014 \u00e9t\u00e9"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SafeFileName(c.title), c.name) << c.title;

    // Long titles are cut on a character boundary, short enough for any file system.
    std::string longTitle;
    for (int i = 0; i < 300; ++i)
        longTitle += "\u00e9";
    const std::string cut = SafeFileName(longTitle);
    EXPECT_LE(cut.size(), 200u);
    EXPECT_EQ(cut.size() % 2, 0u);
}

TEST(DownloadNames, ExtensionFromUrl)
{
    struct Case { const char* url; const char* ext; };
    // Query strings and fragments do not count, a dot in a directory name is not used, and a
    // missing extension or bare trailing dot gives .mp3.
    const Case cases[] = {
        {"https://h/a/file.mp3", ".mp3"},
        {"https://h/audio?id=5", ".mp3"},
        {"https://h/file.m4a?x=1", ".m4a"},
        {"https://h/dir.v2/file", ".mp3"},
        {"https://h/file.ogg#t=10", ".ogg"},
        {"https://h/file.mp3%2F..%2Fx", ".mp3"},
        {"https://h/file.", ".mp3"},
        {"noslash.opus", ".opus"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ExtensionFromUrl(c.url), c.ext) << c.url;
}

class DownloadPlanTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp replaces the XXXXXX in place, so the template must be a writable array.
        char tmpl[] = "/tmp/corvane-plan-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
    }
    void TearDown() override { fs::remove_all(dir_); }
    static Episode Ep(const std::string& title, const std::string& url)
    {
        Episode e;
        e.title = title;
        e.enclosureUrl = url;
        return e;
    }
    std::string dir_;
};

TEST_F(DownloadPlanTest, NamesSkipsAndNumbering)
{
    // Without a per-feed folder the result is the base folder with a trailing slash.
    const std::string folder = DownloadFolder(dir_, false, nullptr);
    EXPECT_EQ(folder, dir_ + "/");
    std::ofstream(folder + "Old.mp3") << "x";
    const std::vector<Episode> eps = {
        Ep("Episode 1", "https://h/1.mp3"), Ep("Episode 1", "https://h/2.mp3"), Ep("Episode 1", "https://h/3.mp3"),
        Ep("Old", "https://h/old.mp3"), Ep("No audio", ""), Ep("", "https://h/x.m4a"), Ep("../../x", "https://h/y.mp3"),
    };
    std::vector<const Episode*> chosen;
    for (const Episode& e : eps)
        chosen.push_back(&e);
    const EpisodeDownloadPlan plan = PlanDownloads(chosen, folder);
    // Two are skipped: "Old", whose file already exists, and the episode with no enclosure URL.
    EXPECT_EQ(plan.skipped, 2);
    std::vector<std::string> paths;
    for (const PlannedDownload& j : plan.jobs)
        paths.push_back(j.destinationPath);
    // Repeated titles gain " (2)", " (3)"; an empty title becomes "episode" with the URL's .m4a,
    // and "../../x" stays inside the folder.
    EXPECT_EQ(paths, (std::vector<std::string>{folder + "Episode 1.mp3", folder + "Episode 1 (2).mp3",
                                               folder + "Episode 1 (3).mp3", folder + "episode.m4a",
                                               folder + ".._.._x.mp3"}));
    for (const std::string& p : paths)
        EXPECT_EQ(fs::path(p).parent_path(), fs::path(dir_)) << p;
}

TEST_F(DownloadPlanTest, FolderPerFeedOnlyWithAPodcastName)
{
    const std::string name = "Tea: Talk/../..";
    // "Tea: Talk/../.." becomes "Tea_ Talk_.._", its trailing dots dropped, and that subfolder is
    // created.
    EXPECT_EQ(DownloadFolder(dir_ + "/", true, &name), dir_ + "/Tea_ Talk_.._/");
    EXPECT_TRUE(fs::is_directory(dir_ + "/Tea_ Talk_.._"));
    // No name, a name that sanitises to nothing, or per-feed off give the base folder; an empty
    // base gives an empty result.
    EXPECT_EQ(DownloadFolder(dir_, true, nullptr), dir_ + "/");
    const std::string dots = "...";
    EXPECT_EQ(DownloadFolder(dir_, true, &dots), dir_ + "/");
    EXPECT_EQ(DownloadFolder(dir_, false, &name), dir_ + "/");
    EXPECT_EQ(DownloadFolder("", true, &name), "");
}
