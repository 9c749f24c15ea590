/*
 * Reads station lists from PLS or M3U files for import, writes favourites as M3U for export,
 * reorders favourites and tells why the playing item cannot be added. Import reads the file, picks
 * the parser by extension and caps every name and address; export writes a byte order mark and
 * CRLF line ends.
 */
#include "radio/RadioFavorites.h"

#include "i18n/Translations.h"
#include "platform/TextEncoding.h"
#include "playback/PlaybackSession.h"
#include "playlist/MediaExtensions.h"
#include "storage/Database.h"
#include "storage/IniDocument.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <strings.h>

namespace {

bool StartsWithNoCase(const std::string& text, const char* prefix)
{
    const size_t n = std::char_traits<char>::length(prefix);
    return text.size() >= n && strncasecmp(text.c_str(), prefix, n) == 0;
}

bool IsHttpUrl(const std::string& text)
{
    return StartsWithNoCase(text, "http://") || StartsWithNoCase(text, "https://");
}

// Station files are small; anything past this is not one.
constexpr std::streamsize kMaxImportBytes = 16 * 1024 * 1024;

bool ReadWholeFile(const std::string& path, std::string& bytes)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (static_cast<std::streamsize>(bytes.size()) > kMaxImportBytes)
        bytes.resize(static_cast<size_t>(kMaxImportBytes));
    return true;
}

// Cut to at most `bytes` bytes without splitting a UTF-8 sequence.
std::string Limited(std::string text, size_t bytes)
{
    if (text.size() <= bytes)
        return text;
    size_t end = bytes;
    // Steps back over UTF-8 continuation bytes: "aé" is 61 C3 A9, and with a 2-byte limit text[2]
    // is A9, so the cut moves to 1 and leaves "a".
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    text.resize(end);
    return text;
}

std::vector<std::pair<std::string, std::string>> ReadPls(const std::string& bytes)
{
    std::vector<std::pair<std::string, std::string>> out;
    const IniDocument doc = IniParse(bytes);
    // Numbering stops at the first missing File key, unlike PlaylistEntries, which skips gaps.
    for (int n = 1; n <= 1000; ++n) {
        const std::string file = IniGetString(doc, "playlist", "File" + std::to_string(n), "", 4096);
        if (file.empty())
            break;
        // Non-HTTP entries are skipped but do not end the scan.
        if (!IsHttpUrl(file))
            continue;
        const std::string title = IniGetString(doc, "playlist", "Title" + std::to_string(n), "", 512);
        // A missing title falls back to the address itself.
        out.emplace_back(title.empty() ? file : title, file);
    }
    return out;
}

std::string TrimmedLine(const std::string& line)
{
    size_t begin = 0, end = line.size();
    while (begin < end && (line[begin] == ' ' || line[begin] == '\t'))
        ++begin;
    while (end > begin && (line[end - 1] == ' ' || line[end - 1] == '\t' || line[end - 1] == '\r' ||
                           line[end - 1] == '\n'))
        --end;
    return line.substr(begin, end - begin);
}

std::vector<std::pair<std::string, std::string>> ReadM3u(const std::string& bytes)
{
    std::vector<std::pair<std::string, std::string>> out;
    // A leading UTF-8 byte order mark is skipped.
    size_t pos = bytes.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
    std::string pending;
    while (pos < bytes.size()) {
        size_t end = bytes.find('\n', pos);
        if (end == std::string::npos)
            end = bytes.size();
        // Lines longer than the reader's buffer are read in pieces.
        const std::string raw = bytes.substr(pos, std::min<size_t>(end - pos, 4095));
        // A line longer than 4095 bytes continues at the next 4095-byte piece rather than at the
        // next line feed.
        pos = (end - pos > 4095) ? pos + 4095 : end + 1;
        const std::string trimmed = TrimmedLine(raw);
        if (trimmed.empty())
            continue;
        // Lines that are not valid UTF-8 are taken as Windows-1252 and converted.
        const std::string line = IsValidUtf8(trimmed) ? trimmed : Windows1252ToUtf8(trimmed);
        if (StartsWithNoCase(line, "#EXTINF:")) {
            const size_t comma = line.find(',');
            if (comma != std::string::npos) {
                size_t start = comma + 1;
                while (start < line.size() && (line[start] == ' ' || line[start] == '\t'))
                    ++start;
                // Leading blanks after the comma are dropped from the title.
                pending = line.substr(start);
            }
        } else if (line[0] == '#') {
            continue;
        } else if (IsHttpUrl(line)) {
            out.emplace_back(pending.empty() ? line : pending, line);
            pending.clear();
        } else {
            // Any other line clears a waiting title, so it does not attach to a later address.
            pending.clear();
        }
    }
    return out;
}

}  // namespace

std::vector<std::pair<std::string, std::string>> ReadStationsForImport(const std::string& path)
{
    std::string bytes;
    if (!ReadWholeFile(path, bytes))
        return {};
    // Any extension other than .pls is read as M3U.
    auto stations = LowerExtension(path) == ".pls" ? ReadPls(bytes) : ReadM3u(bytes);
    for (auto& [name, url] : stations) {
        // Names are capped at 512 bytes and addresses at 4096.
        name = Limited(name, 512);
        url = Limited(url, 4096);
    }
    return stations;
}

std::string FavoritesExportText(const std::vector<RadioFavorite>& favorites)
{
    std::string text = "\xEF\xBB\xBF#EXTM3U\r\n";
    for (const RadioFavorite& f : favorites)
        text += "#EXTINF:-1," + f.name + "\r\n" + f.url + "\r\n";
    return text;
}

bool MoveFavorite(std::vector<RadioFavorite>& list, int index, bool up, int& newIndex, std::string& announcement)
{
    const int count = static_cast<int>(list.size());
    const int target = up ? index - 1 : index + 1;
    // Moving past either end returns false and leaves the list and both outputs untouched.
    if (index < 0 || index >= count || target < 0 || target >= count)
        return false;
    std::swap(list[index], list[target]);
    newIndex = target;
    // With [A, B, C], moving index 2 up gives [A, C, B] and "C moved below A"; a move into index 0
    // says "moved to top".
    announcement = list[target].name;
    if (target == 0)
        announcement += TranslateUtf8(" moved to top");
    else
        announcement += TranslateUtf8(" moved below ") + list[target - 1].name;
    return true;
}

// An empty answer means the item may be added; null means nothing is playing.
std::string AddStreamRefusal(const std::string* currentItem, const std::vector<RadioFavorite>& favorites)
{
    if (!currentItem)
        return TranslateUtf8("No stream playing");
    if (!IsStreamUrl(*currentItem))
        return TranslateUtf8("Not a stream");
    for (const RadioFavorite& f : favorites) {
        // Addresses are compared ignoring ASCII case, so an address that differs only in case
        // counts as already present.
        if (strcasecmp(f.url.c_str(), currentItem->c_str()) == 0)
            return TranslateUtf8("Stream already in favorites");
    }
    return {};
}
