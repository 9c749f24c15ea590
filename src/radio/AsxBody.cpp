/*
 * Extracts playable stream URLs and titles from ASX playlists. The body first has stray ampersands
 * escaped, then goes to libxml2 with a size limit. Every element named ref, in any case, is then
 * visited in document order. Its href is kept only when it is http or https and has no control
 * characters, and it is titled from the title child of an enclosing entry, else numbered.
 */
#include "radio/AsxBody.h"

#include "radio/DirectoryText.h"
#include "radio/RadioLimits.h"
#include "radio/XmlAnswer.h"

#include <cctype>
#include <strings.h>

namespace {

// ASCII only, so an "&" followed by a non-ASCII letter is treated as bare and escaped.
bool IsNameStart(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == ':';
}

bool IsNameChar(char c)
{
    return IsNameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.';
}

// "&" that does not begin a reference ("&name;", "&#123;", "&#x1F;") becomes
// "&amp;", as an unescaped query string would otherwise be cut.
std::string EscapeBareAmpersands(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '&') {
            out += text[i];
            continue;
        }
        std::size_t j = i + 1;
        bool reference = false;
        // "&#x1F;" is kept: the x is skipped, the digits "1F" are read, and ";" follows. "&#;" has
        // no digits and becomes "&amp;#;".
        if (j < text.size() && text[j] == '#') {
            ++j;
            const bool hex = j < text.size() && (text[j] == 'x' || text[j] == 'X');
            if (hex)
                ++j;
            const std::size_t digits = j;
            // In the decimal form only 0-9 count, so "&#1a;" stops at "a", finds no ";" and is
            // escaped.
            while (j < text.size() && (std::isxdigit(static_cast<unsigned char>(text[j])) &&
                                       (hex || (text[j] >= '0' && text[j] <= '9'))))
                ++j;
            reference = j > digits && j < text.size() && text[j] == ';';
        } else if (j < text.size() && IsNameStart(text[j])) {
            while (j < text.size() && IsNameChar(text[j]))
                ++j;
            reference = j < text.size() && text[j] == ';';
        }
        // Only the ampersand itself is rewritten; the characters after it are copied by later
        // iterations. For "a=1&b=2" the name "b" is followed by "=", not ";", so the output is
        // "a=1&amp;b=2".
        out += reference ? "&" : "&amp;";
    }
    return out;
}

// A character reference can put a line break into an attribute; such a
// URL is not one to hand to playback.
bool HasControlCharacter(std::string_view text)
{
    for (const char c : text) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            return true;
    }
    return false;
}

bool IsNamed(xmlNode* node, const char* name)
{
    return node && node->type == XML_ELEMENT_NODE && node->name &&
           strcasecmp(reinterpret_cast<const char*>(node->name), name) == 0;
}

std::string EntryTitle(xmlNode* entry)
{
    // Only direct children are searched; the first title wins and is trimmed of blanks and tabs
    // only.
    for (xmlNode* child = entry->children; child; child = child->next) {
        if (IsNamed(child, "title"))
            return std::string(TrimBlanks(XmlText(child)));
    }
    return {};
}

}  // namespace

std::vector<std::pair<std::string, std::string>> AsxEntries(std::string_view body)
{
    std::vector<std::pair<std::string, std::string>> entries;
    // The size check is made on the raw body. Escaping can make the text longer, so the parser is
    // given a larger limit.
    if (body.size() > kMaxPlaylistBodyBytes)
        return entries;
    const XmlDocument doc = ParseUntrustedXml(EscapeBareAmpersands(body), 2 * kMaxPlaylistBodyBytes, true);
    if (!doc)
        return entries;
    // A ref whose parent is not an entry is still accepted; it simply gets a numbered title.
    for (xmlNode* node = xmlDocGetRootElement(doc.get()); node; node = NextElement(node)) {
        if (!IsNamed(node, "ref"))
            continue;
        const std::string url(TrimBlanks(XmlAttribute(node, "href", true)));
        // The scheme test ignores case. The control-character test runs after trimming, so only
        // characters inside the URL count.
        if ((!StartsWithNoCase(url, "http://") && !StartsWithNoCase(url, "https://")) || HasControlCharacter(url))
            continue;
        std::string title = IsNamed(node->parent, "entry") ? EntryTitle(node->parent) : std::string();
        // The number is the one-based position among the entries kept so far, so skipped refs
        // leave no gaps: the third kept ref without a title becomes "Stream 3".
        if (title.empty())
            title = "Stream " + std::to_string(entries.size() + 1);
        entries.emplace_back(url, std::move(title));
    }
    return entries;
}
