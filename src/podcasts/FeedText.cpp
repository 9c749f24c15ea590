/*
 * Turns feed descriptions into plain text for display. DescriptionToText keeps paragraph and line
 * structure as CRLF line breaks. EpisodeSummary and EpisodeLine give a one-line entry for an
 * episode list, and FeedDiagnosticsText writes a fetch report. Tags are removed and a fixed set of
 * named entities is decoded by plain text replacement, not by HTML parsing.
 */
#include "podcasts/FeedText.h"

#include <cstdio>

namespace {

void ReplaceAll(std::string& text, std::string_view from, std::string_view to)
{
    // Text without a hit is returned without building a copy.
    if (text.find(from) == std::string::npos)
        return;
    std::string out;
    out.reserve(text.size());
    std::size_t pos = 0;
    for (std::size_t hit; (hit = text.find(from, pos)) != std::string::npos; pos = hit + from.size()) {
        out.append(text, pos, hit - pos);
        out.append(to);
    }
    out.append(text, pos);
    text.swap(out);
}

// Every "<" up to the next ">" removed; a "<" with no ">" after it ends the
// removal and stays with the rest.
std::string WithoutTags(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    std::size_t pos = 0;
    while (pos < text.size()) {
        // Example: "a<b>c" gives "ac", while "a<b" stays "a<b".
        const std::size_t open = text.find('<', pos);
        if (open == std::string_view::npos)
            break;
        const std::size_t close = text.find('>', open);
        if (close == std::string_view::npos)
            break;
        out.append(text.substr(pos, open - pos));
        pos = close + 1;
    }
    out.append(text.substr(pos));
    return out;
}

// Each "<br" through the next ">" becomes one line feed.
std::string BreaksToLineFeeds(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t open = text.find("<br", pos);
        if (open == std::string_view::npos)
            break;
        // "<br>", "<br/>" and "<br />" each become one line feed.
        const std::size_t close = text.find('>', open + 3);
        if (close == std::string_view::npos)
            break;
        out.append(text.substr(pos, open - pos));
        out.push_back('\n');
        pos = close + 1;
    }
    out.append(text.substr(pos));
    return out;
}

// Whole UTF-8 characters, so a cut never splits one.
std::size_t CharacterCount(std::string_view text)
{
    std::size_t n = 0;
    for (const char c : text)
        n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return n;
}

std::string FirstCharacters(std::string_view text, std::size_t count)
{
    std::size_t seen = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Returns at the first byte of character number count (counting from 0), so exactly count
        // characters are kept.
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80 && seen++ == count)
            return std::string(text.substr(0, i));
    }
    return std::string(text);
}

}  // namespace

std::string DescriptionToText(std::string_view description)
{
    // Breaks and closing paragraph and div tags become line feeds before WithoutTags runs, since
    // it would otherwise drop them without a trace.
    std::string text = BreaksToLineFeeds(description);
    ReplaceAll(text, "</p>", "\n\n");
    ReplaceAll(text, "</div>", "\n");
    text = WithoutTags(text);
    ReplaceAll(text, "&nbsp;", " ");
    ReplaceAll(text, "&amp;", "&");
    ReplaceAll(text, "&quot;", "\"");
    ReplaceAll(text, "&apos;", "'");
    ReplaceAll(text, "&lt;", "<");
    ReplaceAll(text, "&gt;", ">");
    ReplaceAll(text, "&#39;", "'");

    std::string out;
    out.reserve(text.size() + text.size() / 8);
    int lineFeedsInRow = 0;
    // Each line feed gets a carriage return before it unless one is already there. A run of line
    // feeds with nothing between them keeps only two, so "a\n\n\n\nb" becomes "a\r\n\r\nb".
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\n') {
            if (++lineFeedsInRow > 2)
                continue;
            if (i == 0 || text[i - 1] != '\r')
                out.push_back('\r');
        } else {
            lineFeedsInRow = 0;
        }
        out.push_back(c);
    }
    return out;
}

std::string EpisodeSummary(std::string_view description)
{
    std::string text = WithoutTags(description);
    ReplaceAll(text, "&nbsp;", " ");
    ReplaceAll(text, "&amp;", "&");
    ReplaceAll(text, "&quot;", "\"");
    ReplaceAll(text, "&apos;", "'");
    ReplaceAll(text, "&lt;", "<");
    ReplaceAll(text, "&gt;", ">");
    // Leading blanks and line breaks are removed so the summary starts with text.
    text.erase(0, text.find_first_not_of(" \n\r\t"));
    // Counts are in characters, not bytes. A 200-character text keeps its first 147 characters
    // plus "...", 150 in all.
    if (CharacterCount(text) > 150)
        text = FirstCharacters(text, 147) + "...";
    return text;
}

std::string EpisodeLine(const Episode& episode)
{
    std::string line = episode.title;
    const std::size_t comma = episode.pubDate.find(',');
    // Needs at least 12 bytes after the comma. It then takes the 11 characters after the comma and
    // its following blank, which hold the day, month and year in the RFC 822 form that RSS dates
    // use.
    if (comma != std::string::npos && episode.pubDate.size() - comma - 1 >= 12)
        line += " (" + FirstCharacters(std::string_view(episode.pubDate).substr(comma + 2), 11) + ")";
    const std::string summary = EpisodeSummary(episode.description);
    if (!summary.empty())
        line += " - " + summary;
    return line;
}

std::string FeedDiagnosticsText(const std::string& url, const FetchDiagnostics& d)
{
    std::string text = "Feed URL:\r\n" + url + "\r\n\r\n";
    // Status 0 means no response was reached.
    text += "HTTP status: " + (d.status == 0 ? std::string("(not reached)") : std::to_string(d.status)) + "\r\n";
    // A network error code is shown with its text when there is one. Otherwise any error text is
    // shown on its own.
    if (d.lastError != 0) {
        text += "Network error: " + std::to_string(d.lastError);
        if (!d.errorText.empty())
            text += " - " + d.errorText;
        text += "\r\n";
    } else if (!d.errorText.empty()) {
        text += "Error: " + d.errorText + "\r\n";
    }
    text += "Bytes received: " + std::to_string(d.bytesReceived) + "\r\n";
    text += "<item> tags in XML: " + std::to_string(d.itemTagCount) + "\r\n";
    text += "Episodes extracted (had audio URL + title): " + std::to_string(d.episodeCount);
    if (!d.preview.empty())
        text += "\r\n\r\nResponse preview (first 400 chars):\r\n" + d.preview;
    return text;
}
