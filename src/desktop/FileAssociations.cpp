/*
 * Makes the player the user's default handler for its file types, and can release that again.
 * RegisterFileTypes first writes the desktop entry under UserApplicationsDir. EditMimeApps then
 * runs one edit of mimeapps.list over every MIME type of every row and writes the file only when
 * the text changed. A file that exists but cannot be read stops the change instead of being
 * overwritten, and write results are dropped.
 */
#include "desktop/FileAssociations.h"

#include "desktop/DesktopEntry.h"
#include "desktop/FileTypes.h"
#include "desktop/MimeAppsList.h"
#include "desktop/ToolRunner.h"
#include "platform/Paths.h"
#include "storage/IniFile.h"

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>

namespace {

// The file's bytes; an empty text when it does not exist, nothing when it
// exists but cannot be read (it must not be replaced then).
std::optional<std::string> ReadText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        if (!PathExists(path))
            return std::string();
        return std::nullopt;
    }
    std::ostringstream data;
    data << in.rdbuf();
    // bad() reports a read error partway through, and the partial text is not returned.
    if (in.bad())
        return std::nullopt;
    return data.str();
}

bool WriteIfChanged(const std::string& path, const std::string& before, const std::string& after)
{
    if (before == after)
        return true;
    MakeDirectories(ParentDir(path));
    return WriteFileAtomically(path, after);
}

// Our entry in the user's applications folder, pointing at this executable.
// True when it was written or changed.
bool WriteUserDesktopEntry()
{
    const std::string exec = DesktopExecValue(ExecutablePath());
    if (exec.empty())
        return false;
    const std::string path = UserApplicationsDir() + "/" + kDesktopId;
    const std::optional<std::string> old = ReadText(path);
    const std::string text = DesktopEntryText(exec);
    // An unreadable existing entry is left alone, and an identical one needs no write; either way
    // false also spares the desktop database refresh.
    if (!old || *old == text)
        return false;
    MakeDirectories(UserApplicationsDir());
    return WriteFileAtomically(path, text);
}

template <typename Edit>
void EditMimeApps(Edit edit)
{
    const std::string path = MimeAppsListPath();
    const std::optional<std::string> before = ReadText(path);
    if (!before)
        return;
    std::string text = *before;
    // The edits run one after another on the accumulated text. A type shared by several rows, such
    // as audio/mpeg for .mp3 and .mp1, is edited more than once, and both edits used here leave
    // the text unchanged the second time.
    for (const FileTypeRow& row : RegisteredFileTypes()) {
        for (std::string_view type : row.mimeTypes)
            text = edit(text, type);
    }
    WriteIfChanged(path, *before, text);
}

}  // namespace

std::string MimeAppsListPath()
{
    return XdgConfigHome() + "/mimeapps.list";
}

std::string UserApplicationsDir()
{
    const char* data = std::getenv("XDG_DATA_HOME");
    // XDG_DATA_HOME counts only when it is an absolute path. Trailing slashes are cut, so /data//
    // gives /data/applications.
    std::string base = data && *data == '/' ? std::string(data) : HomeDir() + "/.local/share";
    while (base.size() > 1 && base.back() == '/')
        base.pop_back();
    return base + "/applications";
}

bool IsRegisteredExtension(const std::string& extension)
{
    const std::vector<std::string> types = MimeTypesOfExtension(extension);
    // An extension outside the table, or one with no type such as .cda, is never reported as
    // registered.
    if (types.empty())
        return false;
    const std::optional<std::string> text = ReadText(MimeAppsListPath());
    if (!text)
        return false;
    for (const std::string& type : types) {
        if (DefaultApplication(*text, type) != kDesktopId)
            return false;
    }
    return true;
}

void RegisterFileTypes()
{
    const bool entryChanged = WriteUserDesktopEntry();
    EditMimeApps([](const std::string& text, std::string_view type) {
        // A type whose default is already ours keeps its line untouched, so repeating the
        // registration writes nothing.
        return DefaultApplication(text, type) == kDesktopId ? text : WithDefaultApplication(text, type, kDesktopId);
    });
    // The desktop's cache of which entries open which types.
    if (entryChanged || !PathExists(UserApplicationsDir() + "/mimeinfo.cache"))
        RunTool({"update-desktop-database", "-q", UserApplicationsDir()}, 10000);
}

void UnregisterFileTypes()
{
    EditMimeApps([](const std::string& text, std::string_view type) {
        return WithoutDefaultApplication(text, type, kDesktopId);
    });
}
