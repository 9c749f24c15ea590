// The settings store: writes happen off the caller's thread and coalesce,
// damaged or oversized files are kept rather than overwritten, and the
// remembered queue follows every change.
#include "playlist/Playlist.h"
#include "storage/IniFile.h"
#include "storage/PlaylistState.h"
#include "storage/Settings.h"

#include "SettingsTestSupport.h"

#include <chrono>
#include <functional>
#include <csignal>
#include <poll.h>
#include <random>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

// Gives each test a fresh Settings and puts the global settings and playlist back afterwards, so
// changes made by one test do not reach the next.
class SettingsStoreTest : public TempFolderTest {
protected:
    void SetUp() override
    {
        TempFolderTest::SetUp();
        savedSettings = g_settings;
        savedPlaylist = g_playlist;
        g_settings = Settings{};
        ini = Path("Corvane.ini");
    }
    void TearDown() override
    {
        // Pending background writes finish before the globals are restored and the base class
        // tears down. Taking the load notice keeps it from carrying into the next test.
        IniFlushWrites();
        TakeSettingsLoadNotice();
        g_settings = savedSettings;
        g_playlist = savedPlaylist;
        TempFolderTest::TearDown();
    }
    // Lists files whose names begin with "Corvane.ini.bad-", the prefix of kept copies; rfind at
    // position 0 is a prefix test.
    std::vector<std::string> KeptCopies() const
    {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(dir))
            if (e.path().filename().string().rfind("Corvane.ini.bad-", 0) == 0)
                names.push_back(e.path().string());
        return names;
    }

    // Copies of the globals taken in SetUp and restored in TearDown.
    Settings savedSettings;
    Playlist savedPlaylist;
    // Path of this test's settings file inside the temporary folder.
    std::string ini;
};

// Counts the times a file named `name` is put in place in `folder` (each
// atomic write ends in one rename onto it).
class RenameCounter {
public:
    RenameCounter(const std::string& folder, std::string name) : name_(std::move(name))
    {
        // Non-blocking, so Count can drain the queue without waiting. Only IN_MOVED_TO is watched,
        // the event a rename into the folder raises.
        fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        inotify_add_watch(fd_, folder.c_str(), IN_MOVED_TO);
    }
    ~RenameCounter() { close(fd_); }
    // Reads every queued event, adds those whose name matches, and returns the running total, so
    // each call adds only events since the last.
    int Count()
    {
        // Aligned for inotify_event so headers can be read in place.
        alignas(inotify_event) char buf[65536];
        for (;;) {
            const ssize_t n = read(fd_, buf, sizeof buf);
            // With the descriptor non-blocking, read fails once the queue is empty, which ends the
            // drain.
            if (n <= 0)
                break;
            for (char* p = buf; p < buf + n;) {
                const auto* e = reinterpret_cast<const inotify_event*>(p);
                // len is zero for events that carry no name.
                if (e->len && name_ == e->name)
                    ++count_;
                // Each record is a fixed header followed by len bytes of name, so this steps to
                // the next one.
                p += sizeof(inotify_event) + e->len;
            }
        }
        return count_;
    }

private:
    // inotify descriptor, closed in the destructor.
    int fd_ = -1;
    // Total kept across Count calls.
    int count_ = 0;
    std::string name_;
};

// Folder part of a path, used to check where a kept copy was written.
std::string ParentPath(const std::string& path)
{
    return std::filesystem::path(path).parent_path().string();
}

// Polls done every 20 ms. Returns true as soon as it holds, and false once limit has passed.
bool WaitUntil(const std::function<bool()>& done, std::chrono::seconds limit)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

}  // namespace

TEST_F(SettingsStoreTest, ABurstOfChangesIsWrittenInTheBackgroundInOneOrTwoWrites)
{
    WriteBytes(ini, "[Playback]\nShuffle=0\n; a comment the user wrote\n");
    LoadSettingsFrom(ini);
    RenameCounter renames(dir, "Corvane.ini");

    // 51 toggles starting from Shuffle=0 leave shuffle set, so the expected value is 1.
    for (int i = 0; i < 51; ++i) {
        g_settings.playback.shuffle = !g_settings.playback.shuffle;
        ASSERT_TRUE(SaveSettingsLater(ini));
    }
    // Readers see the change at once, from memory.
    EXPECT_EQ(IniReadInt(ini, "Playback", "Shuffle", -1), 1);
    // Waits for the background writer's first rename of the file into place.
    ASSERT_TRUE(WaitUntil([&] { return renames.Count() > 0; }, std::chrono::seconds(20)))
        << "the background writer never wrote";
    EXPECT_NE(ReadBytes(ini).find("Shuffle=1"), std::string::npos);
    // The user's comment survives the rewrite.
    EXPECT_NE(ReadBytes(ini).find("; a comment the user wrote"), std::string::npos);

    // The exit save writes what still waits, on the caller's thread.
    g_settings.playback.volume = 0.37f;
    ASSERT_TRUE(SaveSettingsLater(ini));
    ASSERT_TRUE(IniFlushWrites());
    // Volume is stored as a percent, so 0.37 appears as Volume=37.
    EXPECT_NE(ReadBytes(ini).find("Volume=37"), std::string::npos);
    // 52 save requests led to at most three writes.
    EXPECT_LE(renames.Count(), 3);

    // Nothing waits: a flush writes nothing.
    const int before = renames.Count();
    ASSERT_TRUE(IniFlushWrites());
    EXPECT_EQ(renames.Count(), before);
}

// The file is rewritten between reads, and the second read must see the new values.
TEST_F(SettingsStoreTest, AFileChangedByAnotherProgramIsReadAgain)
{
    WriteBytes(ini, "[Playback]\nVolume=40\n");
    EXPECT_EQ(IniReadInt(ini, "Playback", "Volume", -1), 40);
    WriteBytes(ini, "[Playback]\nVolume=55\nShuffle=1\n");
    EXPECT_EQ(IniReadInt(ini, "Playback", "Volume", -1), 55);
    EXPECT_EQ(IniReadInt(ini, "Playback", "Shuffle", -1), 1);
}

// Files the store cannot take as they stand are kept, byte for byte, under
// a name of their own before the first write; the user is told once.
TEST_F(SettingsStoreTest, DamagedAndOversizedFilesAreKeptAndReported)
{
    // 300000 seeded noise bytes stand for a file that is not text.
    std::mt19937 random(7);
    std::string noise(300000, '\0');
    for (char& c : noise)
        c = static_cast<char>(random());
    std::string huge = "[Playback]\nVolume=40\nShuffle=1\n[Playlist]\n";
    // Track lines are added until the text is larger than kMaxIniFileBytes.
    for (int i = 0; huge.size() <= kMaxIniFileBytes; ++i)
        huge += "Track" + std::to_string(i) + "=/music/some folder/some file name " + std::to_string(i) + ".mp3\n";
    // The explicit lengths keep the NUL bytes that every UTF-16 ASCII unit carries.
    const std::string utf16LoneSurrogate("\xFF\xFE[\0P\0]\0\n\0\x00\xD8=\0\n\0", 16);
    const std::string utf16Fine("\xFF\xFE[\0P\0]\0\n\0a\0=\0\xE9\0\n\0", 18);

    struct Case {
        const char* name;
        std::string bytes;
        IniFileState state;
        int volumeAfterLoad;  // percent
    };
    // volumeAfterLoad is 100 where nothing loads, and 40 where Volume=40 is still read although
    // the file is flagged.
    const Case cases[] = {
        {"random bytes", noise, IniFileState::NotText, 100},
        {"over 16 MB", huge, IniFileState::TooLarge, 100},
        {"text with a NUL", std::string("[Playback]\nVolume=40\nJunk=a\x01\x02\x00z\n", 32), IniFileState::NotText, 40},
        {"UTF-16 with a lone surrogate", utf16LoneSurrogate, IniFileState::NotText, 100},
        {"Windows-1252 text", "[Playback]\nVolume=40\nDeviceName=Haut-parleur \xE9l\xE9gant\n", IniFileState::Fine, 40},
        {"UTF-16 text", utf16Fine, IniFileState::Fine, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // &c - cases is the index of the case, giving each case its own folder.
        const std::string file = Path(std::string("case-") + std::to_string(&c - cases) + "/Corvane.ini");
        std::filesystem::create_directories(ParentPath(file));
        WriteBytes(file, c.bytes);

        LoadSettingsFrom(file);
        const IniFileStatus notice = TakeSettingsLoadNotice();
        EXPECT_EQ(notice.state, c.state);
        // Adding 0.5 before the cast rounds the stored fraction to the nearest percent.
        EXPECT_EQ(static_cast<int>(g_settings.playback.volume * 100 + 0.5f), c.volumeAfterLoad);
        const bool damaged = c.state != IniFileState::Fine;
        // A copy name is given only for flagged files.
        EXPECT_EQ(notice.keptAs.empty(), !damaged);
        if (damaged) {
            EXPECT_EQ(ReadBytes(notice.keptAs), c.bytes) << "the copy is not the file as it was";
            // The copy sits beside the original.
            EXPECT_EQ(ParentPath(notice.keptAs), ParentPath(file));
        }

        g_settings.playback.shuffle = true;
        ASSERT_TRUE(SaveSettingsTo(file));
        // Under 64 KiB after saving shows the damaged or oversized content was not carried over.
        EXPECT_LT(ReadBytes(file).size(), 64u * 1024) << "the damaged content was written back";
        if (damaged) {
            // Saving leaves the kept copy as it was.
            EXPECT_EQ(ReadBytes(notice.keptAs), c.bytes);
        }

        // Told once: the next load finds a sound file.
        LoadSettingsFrom(file);
        EXPECT_EQ(TakeSettingsLoadNotice().state, IniFileState::Fine);
        // The shuffle value saved above is what the reload reads.
        EXPECT_TRUE(g_settings.playback.shuffle);
    }
}

// A damaged file seen by a launch that only reads it (a second launch
// handing over its files) is neither copied nor rewritten.
TEST_F(SettingsStoreTest, OnlyReadingADamagedFileLeavesItAlone)
{
    // The explicit length of 38 keeps the trailing NUL and 0x01 bytes.
    WriteBytes(ini, std::string("[Playback]\nAllowMultipleInstances=1\n\x00\x01", 38));
    EXPECT_EQ(IniReadInt(ini, "Playback", "AllowMultipleInstances", 0), 1);
    // Reading still worked above, yet the file is flagged as not text.
    EXPECT_EQ(IniFileStatusOf(ini).state, IniFileState::NotText);
    EXPECT_TRUE(KeptCopies().empty());
}

TEST_F(SettingsStoreTest, TheQueueIsSavedWhenItChangesAndSurvivesACrash)
{
    g_settings.playback.rememberState = true;
    WriteBytes(ini, "[Playback]\nRememberState=1\n");
    LoadSettingsFrom(ini);
    g_playlist = {};
    RestorePlaylistStateFrom(ini);
    // Nothing changed since the restore read the state, so there is nothing to save and the call
    // returns false.
    EXPECT_FALSE(SavePlaylistStateIfChanged(ini, 0)) << "nothing changed since the restore";

    // The child changes the queue and waits to be killed, while the parent watches the file on
    // disk.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        g_playlist.entries = {"/music/one.flac", "/music/two.flac", "/music/three.flac"};
        g_playlist.current = 1;
        // Three entries, index 1 and 12.5 seconds in, saved only by this call.
        SavePlaylistStateIfChanged(ini, 12.5);
        pause();  // killed below, with no exit save
        _exit(0);
    }
    const bool written = WaitUntil([&] { return ReadBytes(ini).find("three.flac") != std::string::npos; },
                                   std::chrono::seconds(20));
    // SIGKILL leaves the child no chance to save on exit, so only this earlier write can be on
    // disk.
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    // The assertion comes after the kill and wait, so a timeout still ends the child.
    ASSERT_TRUE(written) << "the changed queue was not written while the program ran";

    g_playlist = {};
    // The restore fills g_playlist and reports the index and position read from the file.
    const PlaylistRestore restore = RestorePlaylistStateFrom(ini);
    EXPECT_EQ(g_playlist.entries,
              (std::vector<std::string>{"/music/one.flac", "/music/two.flac", "/music/three.flac"}));
    EXPECT_EQ(restore.index, 1);
    EXPECT_DOUBLE_EQ(restore.positionSeconds, 12.5);
    EXPECT_FALSE(SavePlaylistStateIfChanged(ini, 0));
    g_playlist.entries.pop_back();
    // Dropping an entry is a change, so this call writes.
    EXPECT_TRUE(SavePlaylistStateIfChanged(ini, 0));
}

// A queue far too big for the file keeps the part around the current entry,
// and the next start can read the file again.
TEST_F(SettingsStoreTest, AHugeQueueNeverPushesTheFilePastTheLimit)
{
    g_settings.playback.rememberState = true;
    g_playlist.entries.clear();
    // 600000 paths of about 56 bytes come to more than 30 MB.
    for (int i = 0; i < 600000; ++i)
        g_playlist.entries.push_back("/music/a rather long folder name/track number " + std::to_string(i) + ".mp3");
    g_playlist.current = 500000;
    ASSERT_TRUE(SavePlaylistStateTo(ini, 3.0));
    // The written file stays within kMaxIniFileBytes.
    EXPECT_LE(std::filesystem::file_size(ini), kMaxIniFileBytes);

    g_playlist = {};
    const PlaylistRestore restore = RestorePlaylistStateFrom(ini);
    ASSERT_TRUE(restore.open);
    // Checked first, because the index is used as a subscript below.
    ASSERT_GE(restore.index, 0);
    // Whatever part of the queue was kept, the restored current entry is the one that was current.
    EXPECT_EQ(g_playlist.entries[static_cast<size_t>(restore.index)],
              "/music/a rather long folder name/track number 500000.mp3");
    EXPECT_GE(g_playlist.entries.size(), 100000u);
    // The next start reads the file without flagging it.
    EXPECT_EQ(IniFileStatusOf(ini).state, IniFileState::Fine);
}
