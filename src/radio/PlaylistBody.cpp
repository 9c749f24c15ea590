// The playlist-body scanners: PLS keys, M3U lines, and ASX through libxml2.
#include "radio/AsxBody.h"
#include "radio/DirectoryText.h"
#include "radio/StationDirectories.h"

namespace {

// Blanks and tabs at the start; blanks, tabs and carriage returns at the end.
std::string_view TrimLine(std::string_view line)
{
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t'))
        line.remove_prefix(1);
    while (!line.empty() && (line.back() == ' ' || line.back() == '\t' || line.back() == '\r'))
        line.remove_suffix(1);
    return line;
}

// Calls visit with each trimmed, non-empty line (lines end with a line feed).
template <typename Visit>
void ForEachLine(std::string_view body, Visit visit)
{
    std::size_t start = 0;
    // Using <= lets a final line with no line feed be visited; after a trailing line feed, the
    // last pass sees an empty piece, which is skipped, and start then passes the end.
    while (start <= body.size()) {
        std::size_t end = body.find('\n', start);
        if (end == std::string_view::npos)
            end = body.size();
        const std::string_view line = TrimLine(body.substr(start, end - start));
        if (!line.empty() && !visit(line))
            return;
        start = end + 1;
    }
}

// The value after `key` (found in the lower-cased copy) up to the line end,
// read from the body as received and trimmed; empty when the key is absent.
std::string PlsValue(const std::string& body, const std::string& lower, const std::string& key)
{
    // The position found in the lower-cased copy is used as an offset into the body as received,
    // so the two strings must line up byte for byte; only the first occurrence of the key is read.
    const std::size_t at = lower.find(key);
    if (at == std::string::npos)
        return {};
    const std::size_t start = at + key.size();
    std::size_t end = body.find_first_of("\r\n", start);
    if (end == std::string::npos)
        end = body.size();
    return std::string(TrimBlanks(std::string_view(body).substr(start, end - start)));
}

}  // namespace

bool IsPlaylistUrl(const std::string& url)
{
    std::string path = LowerAscii(url.substr(0, url.find('?')));
    const auto endsWith = [&path](std::string_view tail) {
        // Strictly longer than the tail, so a bare ".pls" is not counted.
        return path.size() > tail.size() && path.compare(path.size() - tail.size(), tail.size(), tail) == 0;
    };
    return endsWith(".m3u") || endsWith(".pls") || endsWith(".m3u8") || endsWith(".asx");
}

std::string FirstStreamInPlaylist(const std::string& body)
{
    const std::string lower = LowerAscii(body);
    // PLS is tried first, then ASX, then a plain line scan; a PLS whose file1 value is empty falls
    // through to the later forms.
    if (lower.find("[playlist]") != std::string::npos && lower.find("file1=") != std::string::npos) {
        std::string value = PlsValue(body, lower, "file1=");
        if (!value.empty())
            return value;
    }
    if (lower.find("<asx") != std::string::npos) {
        const auto entries = AsxEntries(body);
        if (!entries.empty())
            return entries.front().first;
    }
    // The M3U fallback takes the first trimmed line beginning with "http"; the result is empty
    // when there is none.
    std::string answer;
    ForEachLine(body, [&answer](std::string_view line) {
        if (line.front() != '#' && line.rfind("http", 0) == 0) {
            answer = line;
            return false;
        }
        return true;
    });
    return answer;
}

std::vector<std::pair<std::string, std::string>> PlaylistEntries(const std::string& body)
{
    std::vector<std::pair<std::string, std::string>> entries;
    const std::string lower = LowerAscii(body);
    if (lower.find("[playlist]") != std::string::npos) {
        // Only File1 to File20 are read, and a missing number is skipped rather than ending the
        // scan.
        for (int i = 1; i <= 20; ++i) {
            std::string url = PlsValue(body, lower, "file" + std::to_string(i) + "=");
            if (url.empty())
                continue;
            std::string title = PlsValue(body, lower, "title" + std::to_string(i) + "=");
            if (title.empty())
                title = "Stream " + std::to_string(i);
            entries.emplace_back(std::move(url), std::move(title));
        }
    }
    // ASX is consulted only when the PLS pass produced nothing.
    if (entries.empty() && lower.find("<asx") != std::string::npos)
        entries = AsxEntries(body);
    if (!entries.empty())
        return entries;

    int counter = 1;
    std::string pending;
    ForEachLine(body, [&](std::string_view line) {
        // An #EXTINF title waits in pending for the next address line, which takes it and clears
        // it.
        if (line.rfind("#EXTINF:", 0) == 0) {
            const std::size_t comma = line.find(',');
            if (comma != std::string_view::npos && comma + 1 < line.size())
                pending = line.substr(comma + 1);
        } else if (line.front() != '#' && line.rfind("http", 0) == 0) {
            entries.emplace_back(std::string(line), pending.empty() ? "Stream " + std::to_string(counter) : pending);
            pending.clear();
            ++counter;
        }
        return true;
    });
    return entries;
}
