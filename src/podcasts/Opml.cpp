/*
 * Converts between OPML text and (name, feed URL) pairs. ReadOpml parses the text with
 * ParseOutsideXml and collects every outline element. ParseOpmlFile checks a file's size, reads it
 * and passes its bytes on to ReadOpml. OpmlExportText builds the export file by joining strings,
 * escaping the attribute values. Reading a file and parsing text are both bounded by
 * kMaxOpmlBytes.
 */
#include "podcasts/Opml.h"

#include "podcasts/FeedXml.h"
#include "storage/Database.h"

#include <fstream>
#include <sys/stat.h>

namespace {

// Escapes text for a double-quoted attribute. With apostrophe set, "Tom & Jerry's" becomes "Tom
// &amp; Jerry&apos;s"; without it, the apostrophe stays as it is.
std::string Escaped(std::string_view text, bool apostrophe)
{
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'':
            if (apostrophe)
                out += "&apos;";
            else
                out += c;
            break;
        default: out += c;
        }
    }
    return out;
}

}  // namespace

std::vector<std::pair<std::string, std::string>> ReadOpml(std::string_view text)
{
    std::vector<std::pair<std::string, std::string>> feeds;
    XmlDocument doc = ParseOutsideXml(text, kMaxOpmlBytes);
    if (!doc)
        return feeds;
    xmlNode* root = xmlDocGetRootElement(doc.get());
    const auto read = [&feeds](xmlNode* el) {
        if (LocalName(el) != "outline")
            return;
        std::string url = XmlAttribute(el, "xmlUrl");
        // Falls back to the all-lowercase attribute name when xmlUrl gives an empty string.
        // Outlines that have neither are skipped.
        if (url.empty())
            url = XmlAttribute(el, "xmlurl");
        if (url.empty())
            return;
        std::string name = XmlAttribute(el, "text");
        if (name.empty())
            name = XmlAttribute(el, "title");
        feeds.emplace_back(std::move(name), std::move(url));
    };
    if (root) {
        // ForEachDescendant visits only the elements below root, so the root itself is checked
        // here first.
        read(root);
        ForEachDescendant(root, [&read](xmlNode* el) {
            read(el);
            return true;
        });
    }
    return feeds;
}

std::vector<std::pair<std::string, std::string>> ParseOpmlFile(const std::string& path)
{
    struct stat st{};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= 0 ||
        static_cast<std::uint64_t>(st.st_size) > kMaxOpmlBytes)
        return {};
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return {};
    std::string text(static_cast<std::size_t>(st.st_size), '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    // gcount shrinks the string when the file turned out shorter than stat reported, so no
    // trailing zero bytes reach the parser.
    text.resize(static_cast<std::size_t>(in.gcount()));
    return ReadOpml(text);
}

std::string OpmlExportText(const std::vector<PodcastSubscription>& subscriptions)
{
    std::string text = "\xEF\xBB\xBF";
    text += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    text += "<opml version=\"2.0\">\n";
    text += "  <head>\n";
    text += "    <title>Corvane Podcast Subscriptions</title>\n";
    text += "  </head>\n";
    text += "  <body>\n";
    for (const PodcastSubscription& s : subscriptions) {
        // Names get &apos; while URLs keep their apostrophes. Both forms are valid inside the
        // double quotes used here.
        text += "    <outline type=\"rss\" text=\"" + Escaped(s.name, true) + "\" xmlUrl=\"" +
                Escaped(s.feedUrl, false) + "\"/>\n";
    }
    text += "  </body>\n";
    text += "</opml>\n";
    return text;
}
