#include "radio/DirectoryAnswers.h"
#include "radio/DirectoryText.h"
#include "radio/RadioLimits.h"
#include "radio/XmlAnswer.h"

#include <cstring>
#include <utility>

namespace {

bool EndsWith(const std::string& text, std::string_view tail)
{
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// TuneIn escapes some names twice ("&amp;amp;"); after the parser's own
// decoding, "&amp;", "&apos;" and "&quot;" are undone until none remains.
// Undoing one can only complete another at the end of what is already
// undone, so one pass reaches the same text as repeated replacing.
std::string UndoDoubleEscapes(std::string_view name)
{
    static constexpr std::pair<std::string_view, char> kEscapes[] = {{"&amp;", '&'}, {"&apos;", '\''}, {"&quot;", '"'}};
    std::string out;
    out.reserve(name.size());
    for (const char c : name) {
        out += c;
        if (c != ';')
            continue;
        for (const auto& [escape, plain] : kEscapes) {
            if (EndsWith(out, escape)) {
                out.resize(out.size() - escape.size());
                out += plain;
                break;
            }
        }
    }
    return out;
}

}  // namespace

bool ReadTuneInOutlines(std::string_view answer, std::vector<DirectoryStation>& results)
{
    results.clear();
    const XmlDocument doc = ParseUntrustedXml(answer, kMaxDirectoryAnswerBytes, false);
    if (!doc)
        return false;
    for (xmlNode* node = xmlDocGetRootElement(doc.get()); node; node = NextElement(node)) {
        if (std::strcmp(reinterpret_cast<const char*>(node->name), "outline") != 0 ||
            XmlAttribute(node, "type") != "audio")
            continue;
        DirectoryStation station;
        station.name = UndoDoubleEscapes(XmlAttribute(node, "text"));
        station.url = XmlAttribute(node, "URL");
        station.location = XmlAttribute(node, "subtext");
        station.bitrate = LeadingInt(XmlAttribute(node, "bitrate"));
        station.source = kSourceTuneIn;
        if (!station.name.empty() && !station.url.empty())
            results.push_back(std::move(station));
    }
    return !results.empty();
}
