/*
 * Tests the path helpers: splitting a path into file name and parent, reading the XDG base folders
 * with their fallbacks under HOME, creating nested folders, and choosing a private folder. The
 * tests that touch the disk work in their own folder made by mkdtemp and remove it at the end.
 */
#include "platform/Paths.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

TEST(Paths, FileNameAndParent)
{
    struct Case { const char* path; const char* name; const char* parent; };
    // A backslash path still yields its file name but an empty parent, and a file at the root has
    // "/" as its parent.
    const Case cases[] = {
        {"/music/a.mp3", "a.mp3", "/music"},
        {"a.mp3", "a.mp3", ""},
        {"/a.mp3", "a.mp3", "/"},
        {"http://host/x/y.mp3", "y.mp3", "http://host/x"},
        {"C:\\Music\\b.flac", "b.flac", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FileNamePart(c.path), c.name) << c.path;
        EXPECT_EQ(ParentDir(c.path), c.parent) << c.path;
    }
}

TEST(Paths, XdgFoldersFollowEnvironmentAndFallBackToHome)
{
    // The trailing slash of XDG_CONFIG_HOME is trimmed, an unset XDG_STATE_HOME and a relative
    // XDG_CACHE_HOME both fall back to folders under HOME.
    setenv("HOME", "/home/tester", 1);
    setenv("XDG_CONFIG_HOME", "/cfg/", 1);
    unsetenv("XDG_STATE_HOME");
    setenv("XDG_CACHE_HOME", "relative/ignored", 1);
    EXPECT_EQ(XdgConfigHome(), "/cfg");
    EXPECT_EQ(XdgStateHome(), "/home/tester/.local/state");
    EXPECT_EQ(XdgCacheHome(), "/home/tester/.cache");
}

TEST(Paths, MakeDirectoriesCreatesParents)
{
    char tmpl[] = "/tmp/corvane-paths-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const std::string deep = std::string(tmpl) + "/a/b/c";
    EXPECT_TRUE(MakeDirectories(deep));
    EXPECT_TRUE(IsDirectory(deep));
    // A second call on a folder that already exists must still report success.
    EXPECT_TRUE(MakeDirectories(deep));
    std::system(("rm -rf " + std::string(tmpl)).c_str());
}

// A folder for the lock and the socket: only a real, private folder of ours
// is used as it is; anything another user could have planted is passed over.
TEST(Paths, PrivateFolderRefusesWhatOthersCouldHavePlanted)
{
    char base[] = "/tmp/corvane-private-XXXXXX";
    ASSERT_NE(mkdtemp(base), nullptr);
    const std::string root = base;
    const auto path = [&](const char* name) { return root + "/" + name; };
    ASSERT_EQ(mkdir(path("shared").c_str(), 0755), 0);
    ASSERT_EQ(chmod(path("shared").c_str(), 0755), 0);
    ASSERT_EQ(mkdir(path("target").c_str(), 0700), 0);
    ASSERT_EQ(symlink(path("target").c_str(), path("link").c_str()), 0);
    { std::ofstream(path("file")) << "x"; }
    ASSERT_EQ(mkdir(path("private").c_str(), 0700), 0);
    ASSERT_EQ(mkdir(path("foreign").c_str(), 0700), 0);
    // "foreign" only gets another owner when running as root and chown succeeds; otherwise it is
    // just another private folder and is used as is.
    const bool canChown = getuid() == 0 && chown(path("foreign").c_str(), 65534, 65534) == 0;

    struct Case { const char* name; bool usedAsIs; };
    const Case cases[] = {{"missing", true}, {"private", true}, {"shared", false},
                          {"link", false}, {"file", false}, {"foreign", !canChown}};
    for (const Case& c : cases) {
        const std::string got = PrivateFolder(path(c.name));
        ASSERT_FALSE(got.empty()) << c.name;
        EXPECT_EQ(got == path(c.name), c.usedAsIs) << c.name << " gave " << got;
        // Whatever is returned, lstat must show a real folder, not a link, owned by us with no
        // group or other permission bits.
        struct stat st {};
        ASSERT_EQ(lstat(got.c_str(), &st), 0) << c.name;
        EXPECT_TRUE(S_ISDIR(st.st_mode)) << c.name;
        EXPECT_EQ(st.st_mode & 077, 0u) << c.name;
        EXPECT_EQ(st.st_uid, getuid()) << c.name;
    }
    std::filesystem::remove_all(root);
}
