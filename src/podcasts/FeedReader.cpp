/*
 * Parses podcast feed XML (RSS items and Atom entries) into Episode records. ReadFeed parses the
 * text and walks the tree for item elements without descending into them. It hands each item to
 * ReadItem, keeps those with both a title and an enclosure URL, and then looks up the channel
 * title. ReadItem takes the first title, description, date, guid and duration it meets, reading
 * text through ElementText, which also unescapes text inside CDATA sections. DurationSeconds turns
 * itunes:duration text into seconds through ReadInt and ReadFields, and FetchFeed downloads a feed
 * and fills the caller's outputs and diagnostics.
 */
#include "podcasts/FeedReader.h"

#include "platform/TextEncoding.h"
#include "podcasts/FeedXml.h"

#include <cctype>
#include <climits>
#include <cstdint>

namespace {

constexpr std::string_view kItunesNamespace = "http://www.itunes.com/dtds/podcast-1.0.dtd";
constexpr std::string_view kPodcastNamespace = "https://podcastindex.org/namespace/1.0";
constexpr std::string_view kAtomNamespace = "http://www.w3.org/2005/Atom";

std::string_view NamespaceOf(const xmlNode* element)
{
    // An element without a namespace compares as the empty string.
    if (!element->ns || !element->ns->href)
        return "";
    return reinterpret_cast<const char*>(element->ns->href);
}

// Feeds name the iTunes and Podcasting 2.0 tags by their usual prefixes;
// the namespace itself counts too.
bool IsTag(const xmlNode* element, std::string_view prefix, std::string_view uri, std::string_view name)
{
    if (LocalName(element) != name)
        return false;
    // Either test is enough: a matching prefix under any namespace, or the namespace URI under any
    // prefix.
    return Prefix(element) == prefix || (!uri.empty() && NamespaceOf(element) == uri);
}

bool IsPlain(const xmlNode* element, std::string_view name)
{
    // Only the prefix is tested, so elements in a default namespace, such as Atom's, count as
    // plain.
    return LocalName(element) == name && Prefix(element).empty();
}

bool IsAtomEntry(const xmlNode* element)
{
    return LocalName(element) == "entry" && NamespaceOf(element) == kAtomNamespace;
}

bool IsItem(const xmlNode* element)
{
    return IsPlain(element, "item") || IsAtomEntry(element);
}

void ReplaceAll(std::string& text, std::string_view from, std::string_view to)
{
    std::string out;
    std::size_t pos = 0;
    for (std::size_t hit; (hit = text.find(from, pos)) != std::string::npos; pos = hit + from.size()) {
        out.append(text, pos, hit - pos);
        out.append(to);
    }
    // pos stays 0 only when nothing was found, so the text is then left untouched.
    if (pos == 0)
        return;
    out.append(text, pos);
    text.swap(out);
}

// "&#233;" and "&#xE9;": values up to U+FFFF outside the surrogates;
// anything else stays as written.
void DecodeNumericReferences(std::string& text)
{
    std::string out;
    std::size_t pos = 0;
    for (std::size_t amp; (amp = text.find("&#", pos)) != std::string::npos;) {
        const std::size_t semi = text.find(';', amp);
        // A reference longer than "&#" plus five characters and ";" (as in "&#65535;") cannot be
        // in range. Its "&#" is copied and the search resumes after it.
        if (semi == std::string::npos || semi - amp > 7) {
            out.append(text, pos, amp + 2 - pos);
            pos = amp + 2;
            continue;
        }
        const bool hex = semi > amp + 2 && (text[amp + 2] == 'x' || text[amp + 2] == 'X');
        const std::size_t first = amp + 2 + (hex ? 1 : 0);
        unsigned long value = 0;
        bool valid = first < semi;
        for (std::size_t i = first; i < semi && valid; ++i) {
            const auto c = static_cast<unsigned char>(text[i]);
            if (std::isdigit(c))
                value = value * (hex ? 16 : 10) + (c - '0');
            else if (hex && std::isxdigit(c))
                value = value * 16 + (std::tolower(c) - 'a' + 10);
            else
                valid = false;
        }
        // Example: "&#xE9;" reads 233 and becomes two UTF-8 bytes. "&#0;", "&#xD800;" and "&#12a;"
        // are kept as written, up to and including the ";".
        valid = valid && value >= 1 && value <= 0xFFFF && (value < 0xD800 || value > 0xDFFF);
        out.append(text, pos, amp - pos);
        if (valid)
            AppendUtf8(out, static_cast<char32_t>(value));
        else
            out.append(text, amp, semi + 1 - amp);
        pos = semi + 1;
    }
    if (pos == 0)
        return;
    out.append(text, pos);
    text.swap(out);
}

// Feeds often escape inside CDATA sections as if they were plain text;
// such escapes are read as meant.
std::string CdataText(const xmlChar* content)
{
    // Null content reads as empty.
    std::string text = content ? reinterpret_cast<const char*>(content) : "";
    ReplaceAll(text, "&amp;", "&");
    ReplaceAll(text, "&lt;", "<");
    ReplaceAll(text, "&gt;", ">");
    ReplaceAll(text, "&quot;", "\"");
    ReplaceAll(text, "&apos;", "'");
    ReplaceAll(text, "&nbsp;", " ");
    // Numeric references are decoded after the named ones.
    DecodeNumericReferences(text);
    return text;
}

// An element's text. When it holds CDATA sections, only the stretch from the
// first to the last of them counts, so blanks around them are dropped.
std::string ElementText(xmlNode* element)
{
    xmlNode* first = nullptr;
    xmlNode* last = nullptr;
    for (xmlNode* c = element->children; c; c = c->next) {
        if (c->type == XML_CDATA_SECTION_NODE) {
            first = first ? first : c;
            last = c;
        }
    }
    // Without any CDATA, the element's whole text is used.
    if (!first)
        return XmlText(element);
    std::string text;
    for (xmlNode* c = first;; c = c->next) {
        if (c->type == XML_CDATA_SECTION_NODE)
            text += CdataText(c->content);
        else if (c->type == XML_TEXT_NODE && c->content)
            text += reinterpret_cast<const char*>(c->content);
        if (c == last)
            break;
    }
    return text;
}

// The first value found wins, as in the feed's own order.
void SetOnce(std::string& field, std::string value)
{
    if (field.empty())
        field = std::move(value);
}

Episode ReadItem(xmlNode* item)
{
    Episode e;
    std::string duration;
    // The seen flags, not empty fields, let the first matching element decide even when its text
    // is empty, so a later title cannot replace an empty first one. Enclosure and chapter URLs use
    // SetOnce instead, so an empty url attribute lets a later one through.
    bool seenTitle = false, seenDescription = false, seenDate = false, seenGuid = false, seenDuration = false;
    ForEachDescendant(item, [&](xmlNode* el) {
        if (!seenTitle && IsPlain(el, "title")) {
            seenTitle = true;
            e.title = ElementText(el);
        } else if (!seenDescription && (IsPlain(el, "description") || IsPlain(el, "summary"))) {
            seenDescription = true;
            e.description = ElementText(el);
        } else if (!seenDate && (IsPlain(el, "pubDate") || IsPlain(el, "published"))) {
            seenDate = true;
            e.pubDate = ElementText(el);
        } else if (!seenGuid && (IsPlain(el, "guid") || IsPlain(el, "id"))) {
            seenGuid = true;
            e.guid = ElementText(el);
        } else if (IsPlain(el, "enclosure")) {
            SetOnce(e.enclosureUrl, XmlAttribute(el, "url"));
        } else if (IsPlain(el, "link") && XmlAttribute(el, "rel") == "enclosure") {
            SetOnce(e.enclosureUrl, XmlAttribute(el, "href"));
        } else if (!seenDuration && IsTag(el, "itunes", kItunesNamespace, "duration")) {
            seenDuration = true;
            duration = ElementText(el);
        } else if (IsTag(el, "podcast", kPodcastNamespace, "chapters")) {
            SetOnce(e.chaptersUrl, XmlAttribute(el, "url"));
        }
        return true;
    });
    // Atom: a summary is preferred, the content stands in for it.
    if (!seenDescription && IsAtomEntry(item)) {
        ForEachDescendant(item, [&](xmlNode* el) {
            if (e.description.empty() && IsPlain(el, "content"))
                e.description = ElementText(el);
            return e.description.empty();
        });
    }
    if (e.pubDate.empty() && IsAtomEntry(item)) {
        ForEachDescendant(item, [&](xmlNode* el) {
            if (e.pubDate.empty() && IsPlain(el, "updated"))
                e.pubDate = ElementText(el);
            return e.pubDate.empty();
        });
    }
    // An item without a duration passes empty text and gets 0.
    e.durationSeconds = DurationSeconds(duration);
    return e;
}

// The channel's (or Atom feed's) title: its first title outside the items.
// A channel without any item has no title to offer.
std::string ChannelTitle(xmlNode* root, int itemCount)
{
    if (itemCount == 0)
        return {};
    xmlNode* channel = nullptr;
    // An Atom root is its own channel. For RSS, the first channel element is searched for.
    if (LocalName(root) == "feed" && NamespaceOf(root) == kAtomNamespace) {
        channel = root;
    } else {
        ForEachDescendant(root, [&](xmlNode* el) {
            if (!channel && IsPlain(el, "channel"))
                channel = el;
            return !channel;
        });
    }
    if (!channel)
        return {};
    std::string title;
    bool found = false;
    bool pastFirstItem = false;
    ForEachDescendant(channel, [&](xmlNode* el) {
        // Once the first item is met, pastFirstItem stays set, so a title inside or after any item
        // is never taken.
        pastFirstItem = pastFirstItem || IsItem(el);
        if (found || pastFirstItem)
            return false;
        if (IsPlain(el, "title")) {
            found = true;
            title = ElementText(el);
            return false;
        }
        return true;
    });
    return title;
}

// Reads like sscanf's %d: blanks skipped, an optional sign, at least one
// digit; the value saturates instead of overflowing.
bool ReadInt(std::string_view text, std::size_t& pos, std::int64_t& value)
{
    while (pos < text.size() && std::isspace(static_cast<unsigned char>(text[pos])))
        ++pos;
    bool negative = false;
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-'))
        negative = text[pos++] == '-';
    const std::size_t first = pos;
    std::int64_t v = 0;
    while (pos < text.size() && std::isdigit(static_cast<unsigned char>(text[pos]))) {
        // Digits stop adding once v reaches INT_MAX, so a long digit run stays within int64 and
        // Clamp32 caps it later: "99999999999" ends up as INT_MAX.
        if (v < INT_MAX)
            v = v * 10 + (text[pos] - '0');
        ++pos;
    }
    if (pos == first)
        return false;
    value = negative ? -v : v;
    return true;
}

// Reads "%d:%d:%d"-like patterns: count numbers separated by single colons.
bool ReadFields(std::string_view text, int count, std::int64_t* out)
{
    std::size_t pos = 0;
    for (int i = 0; i < count; ++i) {
        if (i > 0) {
            // Exactly one colon must sit between fields. ReadInt skips blanks before each number.
            if (pos >= text.size() || text[pos] != ':')
                return false;
            ++pos;
        }
        // Text after the last wanted field is not checked, so it is ignored.
        if (!ReadInt(text, pos, out[i]))
            return false;
    }
    return true;
}

std::int32_t Clamp32(std::int64_t v)
{
    return static_cast<std::int32_t>(v > INT_MAX ? INT_MAX : v < INT_MIN ? INT_MIN : v);
}

}  // namespace

std::int32_t DurationSeconds(std::string_view text)
{
    if (text.empty())
        return 0;
    std::int64_t f[3] = {0, 0, 0};
    // Without a colon the text is plain seconds, so "3723" gives 3723.
    if (text.find(':') == std::string_view::npos) {
        std::size_t pos = 0;
        return ReadInt(text, pos, f[0]) ? Clamp32(f[0]) : 0;
    }
    // Three fields are tried first because a two-field read would accept "1:02:03" as 62 seconds.
    // "1:02:03" gives 3600 + 120 + 3 = 3723. "62:03" fails at the missing second colon and then
    // reads as 62*60 + 3 = 3723.
    if (ReadFields(text, 3, f))
        return Clamp32(f[0] * 3600 + f[1] * 60 + f[2]);
    if (ReadFields(text, 2, f))
        return Clamp32(f[0] * 60 + f[1]);
    return 0;
}

FeedContent ReadFeed(std::string_view text)
{
    FeedContent feed;
    // Parsing is bounded by kMaxFeedBytes, and a failed parse gives an empty result.
    XmlDocument doc = ParseOutsideXml(text, kMaxFeedBytes);
    if (!doc)
        return feed;
    xmlNode* root = xmlDocGetRootElement(doc.get());
    if (!root)
        return feed;
    ForEachDescendant(root, [&](xmlNode* el) {
        if (!IsItem(el))
            return true;
        // Counted before filtering, so diagnostics can show items that were dropped.
        ++feed.itemTagCount;
        Episode e = ReadItem(el);
        if (!e.enclosureUrl.empty() && !e.title.empty())
            feed.episodes.push_back(std::move(e));
        return false;   // items inside items are not episodes of the feed
    });
    // The item count is passed so that a feed with no items gets no title.
    feed.channelTitle = ChannelTitle(root, feed.itemTagCount);
    return feed;
}

bool FetchFeed(const std::string& url, const std::string& user, const std::string& password,
               std::string& channelTitle, std::vector<Episode>& episodes, FetchDiagnostics* diagnostics)
{
    episodes.clear();
    const std::string body = HttpGetDiagnosedWithLogin(url, user, password, diagnostics, kMaxFeedBytes);
    // An empty body returns false, with episodes already cleared and channelTitle untouched.
    if (body.empty())
        return false;
    FeedContent feed = ReadFeed(body);
    // An existing channelTitle is kept when the feed names none.
    if (!feed.channelTitle.empty())
        channelTitle = std::move(feed.channelTitle);
    episodes = std::move(feed.episodes);
    if (diagnostics) {
        diagnostics->itemTagCount = feed.itemTagCount;
        diagnostics->episodeCount = static_cast<std::int32_t>(episodes.size());
    }
    return !episodes.empty();
}
