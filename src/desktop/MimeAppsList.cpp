/*
 * Edits the [Default Applications] group of a mimeapps.list text. Each public function splits the
 * text into lines that keep their own line ends, then lets Scan find the type's line and where the
 * group ends. It rebuilds the text with Join or a copy loop that changes, drops or inserts exactly
 * one line. Value lists are split on ';' and compared after trimming blanks, while the parts that
 * are kept go back byte for byte.
 */
#include "desktop/MimeAppsList.h"

#include <vector>

namespace {

constexpr std::string_view kGroup = "[Default Applications]";

// A line held as two views into the caller's text; they stay valid only while that text does.
struct Line {
    std::string_view body;  // without its line end
    std::string_view end;   // "\n", "\r\n" or empty for a last line without one
};

std::vector<Line> SplitLines(std::string_view text)
{
    std::vector<Line> lines;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t nl = text.find('\n', at);
        if (nl == std::string_view::npos) {
            // Example: a\r\nb gives the lines {a, \r\n} and {b, empty}; an empty text gives no
            // lines at all.
            lines.push_back({text.substr(at), {}});
            break;
        }
        std::size_t bodyEnd = nl;
        // A \r right before \n belongs to the line end, so a file with CRLF line ends is written
        // back with CRLF.
        if (bodyEnd > at && text[bodyEnd - 1] == '\r')
            --bodyEnd;
        lines.push_back({text.substr(at, bodyEnd - at), text.substr(bodyEnd, nl + 1 - bodyEnd)});
        at = nl + 1;
    }
    return lines;
}

std::string_view Trim(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    return s;
}

bool IsGroupHeader(std::string_view body)
{
    const std::string_view t = Trim(body);
    return !t.empty() && t.front() == '[';
}

bool IsComment(std::string_view body)
{
    const std::string_view t = Trim(body);
    // Blank lines count as comments too, so they never yield a key.
    return t.empty() || t.front() == '#';
}

// The key of a key=value line, else empty.
std::string_view KeyOf(std::string_view body)
{
    if (IsComment(body) || IsGroupHeader(body))
        return {};
    const std::size_t eq = body.find('=');
    // A line without '=' has no key, and Scan skips it.
    return eq == std::string_view::npos ? std::string_view{} : Trim(body.substr(0, eq));
}

// Where the value starts: after '=' and the blanks that follow it.
std::size_t ValueStart(std::string_view body)
{
    // Only called on lines that KeyOf accepted, so '=' is present. Example: for audio/mpeg =
    // a.desktop; the value starts at the a.
    std::size_t at = body.find('=') + 1;
    while (at < body.size() && (body[at] == ' ' || body[at] == '\t'))
        ++at;
    return at;
}

// Indices into lines, -1 when absent.
struct Layout {
    std::vector<Line> lines;
    int typeLine = -1;        // last line of the type inside the group
    int lastGroupHeader = -1;
    int lastGroupEntry = -1;  // last key line of the last such group
};

Layout Scan(std::string_view text, std::string_view mimeType)
{
    Layout l;
    l.lines = SplitLines(text);
    bool inGroup = false;
    for (int i = 0; i < static_cast<int>(l.lines.size()); ++i) {
        const std::string_view body = l.lines[i].body;
        if (IsGroupHeader(body)) {
            // Any other header closes the group. A second [Default Applications] group opens it
            // again and resets lastGroupEntry, so insertions go into the last such group, while
            // typeLine may come from any of them.
            inGroup = Trim(body) == kGroup;
            if (inGroup) {
                l.lastGroupHeader = i;
                l.lastGroupEntry = -1;
            }
            continue;
        }
        if (!inGroup)
            continue;
        const std::string_view key = KeyOf(body);
        if (key.empty())
            continue;
        l.lastGroupEntry = i;
        // A later line for the same type overwrites typeLine, so the last one wins.
        if (key == mimeType)
            l.typeLine = i;
    }
    return l;
}

// Always returns at least one part: a;b; gives a, b and an empty last part, and an empty value
// gives one empty part.
std::vector<std::string_view> SplitIds(std::string_view value)
{
    std::vector<std::string_view> parts;
    std::size_t at = 0;
    while (true) {
        const std::size_t semi = value.find(';', at);
        if (semi == std::string_view::npos) {
            parts.push_back(value.substr(at));
            return parts;
        }
        parts.push_back(value.substr(at, semi - at));
        at = semi + 1;
    }
}

// The list without `id`, every other part (and a final ';') as it was.
std::string ListWithout(std::string_view value, std::string_view id)
{
    std::string out;
    bool first = true;
    for (std::string_view part : SplitIds(value)) {
        // Every occurrence is dropped, compared without blanks. Example: x;a;b; without x gives
        // a;b;, where the empty last part restores the final ';'. x; without x gives an empty
        // text.
        if (Trim(part) == id)
            continue;
        if (!first)
            out += ';';
        out += part;
        first = false;
    }
    return out;
}

bool HasIds(std::string_view value)
{
    for (std::string_view part : SplitIds(value)) {
        if (!Trim(part).empty())
            return true;
    }
    return false;
}

std::string_view FirstId(std::string_view value)
{
    for (std::string_view part : SplitIds(value)) {
        if (!Trim(part).empty())
            return Trim(part);
    }
    return {};
}

// replaced is -1 when no line is replaced. A null replacement drops that line, and a replacement
// must carry its own line end.
std::string Join(const std::vector<Line>& lines, int replaced, const std::string* replacement)
{
    std::string out;
    for (int i = 0; i < static_cast<int>(lines.size()); ++i) {
        if (i == replaced) {
            if (replacement)
                out += *replacement;
            continue;
        }
        out += lines[i].body;
        out += lines[i].end;
    }
    return out;
}

}  // namespace

std::string DefaultApplication(std::string_view text, std::string_view mimeType)
{
    const Layout l = Scan(text, mimeType);
    if (l.typeLine < 0)
        return {};
    const std::string_view body = l.lines[l.typeLine].body;
    // An empty list, or one made only of blanks and ';', gives an empty id.
    return std::string(FirstId(body.substr(ValueStart(body))));
}

std::string WithDefaultApplication(std::string_view text, std::string_view mimeType, std::string_view desktopId)
{
    Layout l = Scan(text, mimeType);
    // Used only when the type has no line yet.
    const std::string entry = std::string(mimeType) + "=" + std::string(desktopId) + ";";
    if (l.typeLine >= 0) {
        const Line& line = l.lines[l.typeLine];
        const std::size_t start = ValueStart(line.body);
        // The id is taken out of the old list and put at its head; the key, '=' and blanks stay as
        // written. Example: audio/mpeg=vlc.desktop; becomes audio/mpeg=new.desktop;vlc.desktop;
        // and an id further down the list moves to the front.
        const std::string rest = ListWithout(line.body.substr(start), desktopId);
        std::string replaced(line.body.substr(0, start));
        replaced += desktopId;
        replaced += ';';
        replaced += rest;
        replaced += line.end;
        return Join(l.lines, l.typeLine, &replaced);
    }
    if (l.lastGroupHeader < 0) {
        std::string out(text);
        // A missing group is appended after a blank line, with a line end added first if the text
        // lacked one; an empty text becomes just the group header and the entry.
        if (!out.empty() && out.back() != '\n')
            out += '\n';
        if (!out.empty())
            out += '\n';
        out += std::string(kGroup) + "\n" + entry + "\n";
        return out;
    }
    // After the group's last entry, or right under its header.
    const int after = l.lastGroupEntry >= 0 ? l.lastGroupEntry : l.lastGroupHeader;
    std::string out;
    for (int i = 0; i < static_cast<int>(l.lines.size()); ++i) {
        out += l.lines[i].body;
        if (i == after) {
            // The entry follows that line with the same line end. If that line was the last one
            // and had no end, \n is used both before and after the entry.
            const std::string_view end = l.lines[i].end.empty() ? std::string_view("\n") : l.lines[i].end;
            out += end;
            out += entry;
            out += l.lines[i].end.empty() ? std::string_view("\n") : end;
            continue;
        }
        out += l.lines[i].end;
    }
    return out;
}

std::string WithoutDefaultApplication(std::string_view text, std::string_view mimeType,
                                      std::string_view desktopId)
{
    const Layout l = Scan(text, mimeType);
    if (l.typeLine < 0)
        return std::string(text);
    const Line& line = l.lines[l.typeLine];
    const std::size_t start = ValueStart(line.body);
    const std::string_view value = line.body.substr(start);
    // The line changes only when our id heads the list; an id of ours further down stays where it
    // is.
    if (FirstId(value) != desktopId)
        return std::string(text);
    const std::string rest = ListWithout(value, desktopId);
    // Example: new.desktop;vlc.desktop; becomes vlc.desktop; while new.desktop; alone leaves
    // nothing, so the whole line goes.
    if (!HasIds(rest))
        return Join(l.lines, l.typeLine, nullptr);
    std::string replaced(line.body.substr(0, start));
    replaced += rest;
    replaced += line.end;
    return Join(l.lines, l.typeLine, &replaced);
}
