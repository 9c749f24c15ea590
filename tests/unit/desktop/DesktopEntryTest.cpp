// The desktop entry: the shipped file, the one written for a build tree, and
// the quoting of the program's path in its Exec line.
#include "desktop/DesktopEntry.h"
#include "desktop/FileTypes.h"

#include "DesktopTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

namespace {

TEST(DesktopEntry, ExecQuotesWhatTheDesktopWouldSplitOrExpand)
{
    // Expected Exec values: a bare name or plain path is left as is; a space forces quotes; % is
    // doubled so it is not read as a field code. Newline, tab or an empty program give "", meaning
    // no usable value.
    const struct {
        const char* program;
        const char* exec;
    } cases[] = {
        {"corvane", "corvane %F"},
        {"/usr/bin/corvane", "/usr/bin/corvane %F"},
        {"/home/me/my build/corvane", "\"/home/me/my build/corvane\" %F"},
        {"/opt/100%/corvane", "/opt/100%%/corvane %F"},
        // Inside quotes ", `, $ and \ take a backslash, and the key file
        // doubles every backslash once more.
        {"/tmp/a\"b/$HOME/`x`/c\\d", "\"/tmp/a\\\\\"b/\\\\$HOME/\\\\`x\\\\`/c\\\\\\\\d\" %F"},
        {"/tmp/new\nline", ""},
        {"/tmp/tab\there", ""},
        {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.program);
        EXPECT_EQ(DesktopExecValue(c.program), c.exec);
    }
}

TEST(DesktopEntry, TheShippedFileIsTheEntryForTheInstalledProgram)
{
    // The file shipped in the source tree must equal what the generator writes for the bare
    // program name.
    const std::string shipped = ReadFileText(std::string(CORVANE_SOURCE_DIR) + "/data/corvane.desktop");
    EXPECT_EQ(shipped, DesktopEntryText(DesktopExecValue("corvane")));
}

TEST(DesktopEntry, EntriesPassTheDesktopValidator)
{
    TempXdgHome home;
    const struct {
        const char* name;
        std::string text;
    } entries[] = {
        {"shipped", ReadFileText(std::string(CORVANE_SOURCE_DIR) + "/data/corvane.desktop")},
        {"build tree with an awkward path", DesktopEntryText(DesktopExecValue("/tmp/my \"build\" $dir/corvane"))},
    };
    for (const auto& e : entries) {
        SCOPED_TRACE(e.name);
        const std::string path = home.root + "/corvane.desktop";
        WriteFileText(path, e.text);
        int status = -1;
        // stderr is merged into the output, so warnings fail the test as well as a nonzero exit.
        const std::string out = RunCommand("desktop-file-validate '" + path + "' 2>&1", &status);
        EXPECT_EQ(status, 0) << out;
        EXPECT_EQ(out, "");
    }
}

TEST(DesktopEntry, ListsEveryTypeOfEveryExtensionOnce)
{
    const std::string text = DesktopEntryText("corvane %F");
    const std::size_t at = text.find("\nMimeType=");
    ASSERT_NE(at, std::string::npos);
    // The 10 skipped bytes are "\nMimeType=". The rest of the line is split at each ';', and
    // insert returns false on a duplicate type.
    const std::string line = text.substr(at + 10, text.find('\n', at + 1) - at - 10);
    std::set<std::string> listed;
    std::size_t start = 0;
    while (start < line.size()) {
        const std::size_t semi = line.find(';', start);
        EXPECT_TRUE(listed.insert(line.substr(start, semi - start)).second) << line;
        start = semi + 1;
    }
    // The row count is pinned, so adding or removing a file type makes this test fail until the
    // count is updated.
    ASSERT_EQ(RegisteredFileTypes().size(), 49u);
    for (const FileTypeRow& row : RegisteredFileTypes()) {
        for (std::string_view type : row.mimeTypes)
            EXPECT_TRUE(listed.count(std::string(type))) << type;
    }
}

TEST(DesktopEntry, EveryTypeIsOneTheSharedMimeDatabaseKnows)
{
    // Types the desktop does not know would be defaults nobody ever asks for.
    const std::string known = "\n" + ReadFileText("/usr/share/mime/types");
    ASSERT_GT(known.size(), 1u);
    for (const std::string& type : SupportedMimeTypes())
        EXPECT_NE(known.find("\n" + type + "\n"), std::string::npos) << type;
}

}  // namespace
