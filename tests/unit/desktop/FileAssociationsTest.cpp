// The player as the default program of its types, in a private XDG home
// whose mimeapps.list already holds other programs' choices.
#include "desktop/FileAssociations.h"

#include "desktop/DesktopEntry.h"
#include "desktop/FileTypes.h"
#include "platform/Paths.h"

#include "DesktopTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>

namespace {

// Other programs' defaults, one of our types among them, comments, another
// group and odd spacing: all of it must survive us.
const char* const kTheirs =
    "# Written by hand; keep this comment.\n"
    "[Added Associations]\n"
    "audio/mpeg=vlc.desktop;mpv.desktop;\n"
    "\n"
    "[Default Applications]\n"
    "text/plain=org.gnome.TextEditor.desktop\n"
    "audio/mpeg=vlc.desktop;\n"
    "  image/png = org.gnome.Loupe.desktop;  \n"
    "# videos below\n"
    "video/x-matroska=mpv.desktop;\n"
    "\n"
    "[Removed Associations]\n"
    "audio/flac=rhythmbox.desktop;\n";

std::string Query(const std::string& type)
{
    return RunCommand("xdg-mime query default " + type + " 2>/dev/null");
}

class FileAssociationsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The desktop skips defaults whose entries are not installed.
        std::filesystem::create_directories(home.data + "/applications");
        for (const char* id : {"vlc", "mpv", "org.gnome.TextEditor"}) {
            WriteFileText(home.data + "/applications/" + id + ".desktop",
                          std::string("[Desktop Entry]\nType=Application\nName=") + id + "\nExec=true %F\n");
        }
    }
    TempXdgHome home;
    std::string list = home.config + "/mimeapps.list";
};

TEST_F(FileAssociationsTest, RegisterTakesEveryTypeAndReleaseGivesTheFileBack)
{
    WriteFileText(list, kTheirs);

    RegisterFileTypes();

    // Theirs byte for byte; the two defaults we took keep the old program
    // behind our id; our other types follow the group's last entry.
    std::string ours;
    for (const std::string& type : SupportedMimeTypes()) {
        if (type != "audio/mpeg" && type != "video/x-matroska")
            ours += type + "=corvane.desktop;\n";
    }
    std::string expected = kTheirs;
    expected.replace(expected.find("audio/mpeg=vlc.desktop;\n  image"), 23, "audio/mpeg=corvane.desktop;vlc.desktop;");
    const std::string mkv = "video/x-matroska=mpv.desktop;\n";
    expected.replace(expected.find(mkv), mkv.size(), "video/x-matroska=corvane.desktop;mpv.desktop;\n" + ours);
    EXPECT_EQ(ReadFileText(list), expected);
    EXPECT_EQ(Query("audio/mpeg"), "corvane.desktop");
    EXPECT_EQ(Query("text/plain"), "org.gnome.TextEditor.desktop");
    for (const FileTypeRow& row : RegisteredFileTypes()) {
        SCOPED_TRACE(std::string(row.extension));
        EXPECT_EQ(IsRegisteredExtension(std::string(row.extension)), !row.mimeTypes.empty());
    }
    EXPECT_TRUE(IsRegisteredExtension(".MP3"));

    UnregisterFileTypes();

    EXPECT_EQ(ReadFileText(list), kTheirs);
    EXPECT_EQ(Query("audio/mpeg"), "vlc.desktop");
    EXPECT_FALSE(IsRegisteredExtension(".mp3"));
    EXPECT_FALSE(IsRegisteredExtension(".flac"));
}

TEST_F(FileAssociationsTest, ReleaseLeavesATypeTheUserGaveToAnotherProgram)
{
    RegisterFileTypes();
    // The user picks another player for MP3 files afterwards.
    ASSERT_EQ(RunCommand("xdg-mime default mpv.desktop audio/mpeg; echo $?"), "0");
    ASSERT_EQ(Query("audio/mpeg"), "mpv.desktop");
    EXPECT_FALSE(IsRegisteredExtension(".mp3"));
    EXPECT_TRUE(IsRegisteredExtension(".flac"));

    UnregisterFileTypes();

    EXPECT_EQ(Query("audio/mpeg"), "mpv.desktop");
    EXPECT_FALSE(IsRegisteredExtension(".flac"));
    EXPECT_EQ(ReadFileText(list).find("corvane.desktop"), std::string::npos);
}

TEST_F(FileAssociationsTest, RegisterWritesAnEntryThatStartsThisProgram)
{
    RegisterFileTypes();

    const std::string entryPath = UserApplicationsDir() + "/" + kDesktopId;
    EXPECT_EQ(UserApplicationsDir(), home.data + "/applications");
    EXPECT_EQ(ReadFileText(entryPath), DesktopEntryText(DesktopExecValue(ExecutablePath())));
    int status = -1;
    const std::string out = RunCommand("desktop-file-validate '" + entryPath + "' 2>&1", &status);
    EXPECT_EQ(status, 0) << out;
    // The desktop's cache now knows which types the entry opens.
    const std::string cache = ReadFileText(UserApplicationsDir() + "/mimeinfo.cache");
    EXPECT_NE(cache.find("audio/mpeg=corvane.desktop;"), std::string::npos) << cache;

    // A stale entry (the program moved) is written again at the next start.
    WriteFileText(entryPath, DesktopEntryText(DesktopExecValue("/old/place/corvane")));
    RegisterFileTypes();
    EXPECT_EQ(ReadFileText(entryPath), DesktopEntryText(DesktopExecValue(ExecutablePath())));
}

TEST_F(FileAssociationsTest, ALinkedListIsEditedWhereItPoints)
{
    // Dotfile managers keep the real file elsewhere and link to it.
    const std::string real = home.root + "/dotfiles-mimeapps.list";
    WriteFileText(real, kTheirs);
    ASSERT_EQ(symlink(real.c_str(), list.c_str()), 0);

    RegisterFileTypes();

    struct stat st{};
    ASSERT_EQ(lstat(list.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(Query("audio/mpeg"), "corvane.desktop");
    UnregisterFileTypes();
    EXPECT_EQ(ReadFileText(real), kTheirs);
}

TEST_F(FileAssociationsTest, NothingIsWrittenWhenEveryTypeIsAlreadyOurs)
{
    RegisterFileTypes();
    struct stat before{};
    ASSERT_EQ(stat(list.c_str(), &before), 0);

    RegisterFileTypes();

    struct stat after{};
    ASSERT_EQ(stat(list.c_str(), &after), 0);
    EXPECT_EQ(before.st_ino, after.st_ino);
    // Releasing with nothing of ours left changes nothing either.
    WriteFileText(list, kTheirs);
    UnregisterFileTypes();
    EXPECT_EQ(ReadFileText(list), kTheirs);
}

TEST_F(FileAssociationsTest, AListThatCannotBeReadIsNotReplaced)
{
    // A folder where the file should be: unreadable as a file, and root
    // cannot read through that either.
    std::filesystem::create_directories(list);

    RegisterFileTypes();
    UnregisterFileTypes();

    EXPECT_TRUE(std::filesystem::is_directory(list));
    EXPECT_FALSE(IsRegisteredExtension(".mp3"));
}

}  // namespace
