/*
 * Tests shell quoting and the install step that applies a downloaded update. ShellEcho runs the
 * output of ShellQuote through /bin/sh to prove that words come back unchanged. The install tests
 * give ApplyDownloadedUpdate paths full of shell characters and a sleeping process as the program
 * that must close, then check what the generated script or the package tools do before and after
 * that process ends. Fake pkexec and xdg-open scripts on PATH record their arguments and return
 * chosen exit codes, and the fixture restores PATH after each test.
 */
#include "UpdateTestSupport.h"
#include "update/UpdateInstall.h"
#include "update/UpdateScript.h"

#include <csignal>
#include <cstdio>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// posix_spawn takes the environment explicitly; environ passes the test's own environment to the
// sleeper.
extern char** environ;

using namespace updatetest;
using nettest::ReadFile;
using nettest::WriteFile;

namespace {

// Every character a path may hold that a shell could take for something.
const std::string kAwkwardName = "Cor vane 'it''s' \"dq\" $HOME `id` ;&|*?[a] \\ -n\ttab";

// What sh makes of a quoted word.
std::string ShellEcho(const std::string& word)
{
    // The file name carries the process id, so tests in separate processes use separate files.
    const std::string path = std::filesystem::temp_directory_path() / ("corvane-quote-" + std::to_string(getpid()));
    // printf '%s' prints its argument with no added newline, so the output equals the word only if
    // the quoted form reached printf as one literal argument.
    WriteFile(path, "printf '%s' " + ShellQuote(word));
    // The script is run by /bin/sh itself, so that shell is what judges the quoting.
    FILE* out = popen(("/bin/sh " + path).c_str(), "r");
    std::string got;
    char buf[256];
    std::size_t n;
    // Reads until the end of the output; a failed popen leaves the result empty.
    while (out && (n = fread(buf, 1, sizeof buf, out)) > 0)
        got.append(buf, n);
    if (out)
        pclose(out);
    // The script file is removed on every call.
    std::remove(path.c_str());
    return got;
}

TEST(ShellQuote, EveryCharacterStaysLiteral)
{
    // The words cover an empty string, lone and doubled single quotes, every awkward character, a
    // newline, a command substitution that would create a file if it ran, and raw non-ASCII bytes.
    for (const std::string& word : {std::string("plain"), std::string(""), std::string("it's"), std::string("''"),
                                   kAwkwardName, std::string("new\nline"), std::string("$(touch /tmp/x)"),
                                   std::string("caf\xc3\xa9 \xff raw")})
        EXPECT_EQ(ShellEcho(word), word) << word;
}

void MakeExecutable(const std::string& path, const std::string& text)
{
    WriteFile(path, text);
    ::chmod(path.c_str(), 0755);
}

// A running process standing in for the program that must close first.
pid_t StartSleeper()
{
    // sleep 60 outlasts each test, which ends the process itself with EndSleeper.
    const char* argv[] = {"/bin/sleep", "60", nullptr};
    pid_t pid = 0;
    // Returns 0 on failure, which callers reject with ASSERT_GT.
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, const_cast<char**>(argv), environ) != 0)
        return 0;
    return pid;
}

void EndSleeper(pid_t pid)
{
    ::kill(pid, SIGTERM);
    // After SIGTERM, waitpid reaps the sleeper so it does not stay behind as a zombie.
    int status = 0;
    ::waitpid(pid, &status, 0);
}

class UpdateScript : public nettest::NetTest {
protected:
    void SetUp() override
    {
        NetTest::SetUp();
        // PATH is saved because some tests put fake programs first or replace it entirely;
        // TearDown puts back the saved value, which is empty if PATH was unset.
        const char* path = std::getenv("PATH");
        oldPath_ = path ? path : "";
    }
    void TearDown() override
    {
        setenv("PATH", oldPath_.c_str(), 1);
        NetTest::TearDown();
    }
    std::string oldPath_;
};

TEST_F(UpdateScript, PortableUpdateReplacesTheProgramAndKeepsTheSettings)
{
    // The program folder carries every awkward character, so the generated script has to quote its
    // paths.
    const std::string program = Path(kAwkwardName);
    std::filesystem::create_directories(program + "/lib");
    // The old program writes started.txt in its working folder, so that file staying absent shows
    // the old program never ran.
    MakeExecutable(program + "/corvane", "#!/bin/sh\necho old > started.txt\n");
    // These are user settings and data that the update must keep.
    WriteFile(program + "/Corvane.ini", "[General]\nLanguage=fr\n");
    WriteFile(program + "/Corvane.db", "the user's database");
    WriteFile(program + "/lib/old.so", "old library");

    // The release archive: one top folder, as release scripts make them,
    // holding a settings file of its own that must not win.
    const std::string staging = Path("staging");
    // The archive's single top folder; its contents, not the folder itself, must land in the
    // program folder.
    const std::string top = staging + "/Corvane-2.0-linux-x86_64";
    std::filesystem::create_directories(top + "/lib");
    // The new program records its working folder, which shows where it was started.
    MakeExecutable(top + "/corvane", "#!/bin/sh\npwd > started.txt\n");
    // This settings file must not replace the user's file.
    WriteFile(top + "/Corvane.ini", "[General]\nLanguage=en\n");
    WriteFile(top + "/lib/new.so", "new library");
    // A dot file checks that hidden files are copied too.
    WriteFile(top + "/.hidden", "dot file");
    const std::string download = Path("download folder 'x'");
    std::filesystem::create_directory(download);
    const std::string archive = download + "/Corvane-update-1a2b.tar.gz";
    // tar -C puts the top folder at the archive root, and quoting handles the quote in the
    // download folder's name.
    ASSERT_EQ(std::system(("tar -czf " + ShellQuote(archive) + " -C " + ShellQuote(staging) +
                           " Corvane-2.0-linux-x86_64").c_str()),
              0);

    const pid_t running = StartSleeper();
    ASSERT_GT(running, 0);
    // The archive kind, the archive path, and the folder that holds it, which the install removes
    // when done.
    const DownloadedUpdate file{UpdateFileKind::Archive, archive, download};
    // Started means the script was launched, not that the update is done; the script waits for the
    // given pid.
    ASSERT_EQ(ApplyDownloadedUpdate(file, program + "/corvane", running).outcome, InstallOutcome::Started);

    // Nothing is touched while the program still runs.
    ASSERT_TRUE(WaitFor([&] { return PathExists(program + "/update.sh"); }));
    // Once update.sh exists, the pause gives the script time to act early if it were going to.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(ReadFile(program + "/corvane"), "#!/bin/sh\necho old > started.txt\n");
    EXPECT_FALSE(PathExists(program + "/started.txt"));

    // Only after the sleeper ends may the script replace files and start the new program.
    EndSleeper(running);
    ASSERT_TRUE(WaitFor([&] { return !ReadFile(program + "/started.txt").empty(); }))
        << "the new program was not started";
    // The new program ran with the program folder as its working folder.
    EXPECT_EQ(ReadFile(program + "/started.txt"), program + "\n") << "started in its own folder";
    EXPECT_EQ(ReadFile(program + "/corvane"), "#!/bin/sh\npwd > started.txt\n");
    EXPECT_EQ(ReadFile(program + "/lib/new.so"), "new library");
    EXPECT_EQ(ReadFile(program + "/.hidden"), "dot file");
    // The settings and the database keep the user's content, not the archive's.
    EXPECT_EQ(ReadFile(program + "/Corvane.ini"), "[General]\nLanguage=fr\n");
    EXPECT_EQ(ReadFile(program + "/Corvane.db"), "the user's database");
    // The script deletes itself once done, and its update_temp folder and the download folder are
    // gone too.
    EXPECT_TRUE(WaitFor([&] { return !PathExists(program + "/update.sh"); })) << "the script removes itself";
    EXPECT_FALSE(PathExists(program + "/update_temp"));
    EXPECT_FALSE(PathExists(download));
    struct stat st {};
    ASSERT_EQ(::stat((program + "/corvane").c_str(), &st), 0);
    // The executable bit survives the replacement.
    EXPECT_TRUE(st.st_mode & S_IXUSR) << "still executable";
}

// The package manager runs while the program does, its status comes back,
// and after a successful install the program is started again once it has
// closed.
TEST_F(UpdateScript, PackageGoesToPkexecAptGetAndItsStatusComesBack)
{
    const std::string bin = Path("fake bin");
    std::filesystem::create_directory(bin);
    const std::string log = Path("pkexec.log");
    // The fake bin comes first on PATH, so pkexec resolves to the fake script.
    setenv("PATH", (bin + ":" + oldPath_).c_str(), 1);
    const std::string programDir = Path("usr 'bin'");
    std::filesystem::create_directory(programDir);
    // The restarted program marks itself by writing started.txt in its working folder.
    MakeExecutable(programDir + "/corvane", "#!/bin/sh\necho restarted > started.txt\n");

    struct Case { const char* name; int status; InstallOutcome outcome; };
    // Status 0 counts as installed; 100 and 126 both report PackageFailed, and the status is
    // passed through.
    for (const Case c : {Case{"installed", 0, InstallOutcome::Installed},
                         Case{"apt-get failed", 100, InstallOutcome::PackageFailed},
                         Case{"password refused", 126, InstallOutcome::PackageFailed}}) {
        // The fake pkexec writes each argument on its own line to the log and exits with the
        // case's status.
        MakeExecutable(bin + "/pkexec", "#!/bin/sh\nprintf '%s\\n' \"$@\" > " + ShellQuote(log) + "\nexit " +
                                            std::to_string(c.status) + "\n");
        // The log and the marker are cleared so each case sees only its own run.
        std::remove(log.c_str());
        std::remove((programDir + "/started.txt").c_str());
        // The download folder is made again for each case, because every install removes it.
        const std::string download = Path(kAwkwardName);
        std::filesystem::create_directory(download);
        const std::string package = download + "/Corvane-Setup-1a2b.deb";
        WriteFile(package, "package bytes");

        const pid_t running = StartSleeper();
        ASSERT_GT(running, 0);
        // The call waits for pkexec, so the outcome and status are known on return while the
        // sleeper still runs.
        const InstallResult result =
            ApplyDownloadedUpdate({UpdateFileKind::Installer, package, download}, programDir + "/corvane", running);
        EXPECT_EQ(result.outcome, c.outcome) << c.name;
        EXPECT_EQ(result.kind, UpdateFileKind::Installer) << c.name;
        EXPECT_EQ(result.status, c.status) << c.name;
        // pkexec is given apt-get with install, -y and --no-remove, and the package path as one
        // argument despite its awkward characters.
        EXPECT_EQ(ReadFile(log), "apt-get\ninstall\n-y\n--no-remove\n" + package + "\n") << c.name;
        // The package folder is removed whether the install succeeded or not.
        EXPECT_FALSE(PathExists(download)) << c.name << ": the downloaded package is removed";

        // Started again, once asked to, only after the running program has ended.
        if (c.status == 0) {
            // A restart is requested only after success.
            EXPECT_TRUE(StartRestartAfterExit(programDir + "/corvane", running)) << c.name;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        // Nothing is started while the sleeper is alive.
        EXPECT_FALSE(PathExists(programDir + "/started.txt")) << c.name;
        EndSleeper(running);
        if (c.status == 0) {
            EXPECT_TRUE(WaitFor([&] { return PathExists(programDir + "/started.txt"); })) << c.name;
        } else {
            // A failed case waits half a second to show that no restart follows the exit either.
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            EXPECT_FALSE(PathExists(programDir + "/started.txt")) << c.name << ": a failed install restarts nothing";
        }
    }
}

TEST_F(UpdateScript, WithoutPkexecThePackageGoesToTheDesktopInstaller)
{
    // All cases share this folder and package.
    const std::string download = Path("dl");
    std::filesystem::create_directory(download);
    const std::string package = download + "/Corvane-Setup-1.deb";
    const std::string log = Path("opened.log");
    struct Case { const char* name; int exitCode; InstallOutcome outcome; };
    // An xdg-open exit code of 0 counts as Started; a nonzero exit code counts as LaunchFailed.
    for (const Case c : {Case{"opened", 0, InstallOutcome::Started}, Case{"no handler", 3, InstallOutcome::LaunchFailed}}) {
        const std::string bin = Path(std::string("bin ") + c.name);
        std::filesystem::create_directory(bin);
        // The fake xdg-open records the one argument it gets.
        MakeExecutable(bin + "/xdg-open", "#!/bin/sh\nprintf '%s' \"$1\" > " + ShellQuote(log) + "\nexit " +
                                              std::to_string(c.exitCode) + "\n");
        // PATH holds only this folder, so pkexec cannot be found and the desktop opener is used.
        setenv("PATH", bin.c_str(), 1);   // no pkexec anywhere
        // The package is written again before each case.
        WriteFile(package, "package bytes");
        // getpid() gives a process that stays alive for the whole test.
        EXPECT_EQ(ApplyDownloadedUpdate({UpdateFileKind::Installer, package, download}, Path("corvane"), getpid()).outcome,
                  c.outcome)
            << c.name;
        // The opener is given the package path itself.
        EXPECT_EQ(ReadFile(log), package) << c.name;
    }
    // With PATH empty, neither pkexec nor xdg-open is found, so the launch fails.
    setenv("PATH", "", 1);
    EXPECT_EQ(ApplyDownloadedUpdate({UpdateFileKind::Installer, package, download}, Path("corvane"), getpid()).outcome,
              InstallOutcome::LaunchFailed);
}

TEST_F(UpdateScript, MissingFileOrUnwritableFolderIsReported)
{
    // The archive path does not exist.
    EXPECT_EQ(ApplyDownloadedUpdate({UpdateFileKind::Archive, Path("gone.tar.gz"), dir_}, Path("corvane"), getpid()).outcome,
              InstallOutcome::FileMissing);
    // An empty path is also reported as missing.
    EXPECT_EQ(ApplyDownloadedUpdate({UpdateFileKind::Installer, "", dir_}, Path("corvane"), getpid()).outcome,
              InstallOutcome::FileMissing);
    WriteFile(Path("u.tar.gz"), "x");
    // The archive exists but the program's folder does not, so nothing can be set up beside the
    // program and the launch fails.
    EXPECT_EQ(ApplyDownloadedUpdate({UpdateFileKind::Archive, Path("u.tar.gz"), dir_}, Path("no folder/corvane"),
                                    getpid()).outcome,
              InstallOutcome::LaunchFailed);
}

}  // namespace
