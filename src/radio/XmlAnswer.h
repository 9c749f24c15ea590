#pragma once
// Outside XML (directory OPML, ASX playlists) read with libxml2 under tight
// rules: no network, no DTD (a document carrying one is refused, which also
// shuts out entity expansion), no entity substitution, libxml2's own depth
// limit, and a size bound. Errors are never printed.
#include <libxml/tree.h>
#include <memory>
#include <string>
#include <string_view>

struct XmlDocumentFree {
    void operator()(xmlDoc* doc) const { xmlFreeDoc(doc); }
};
using XmlDocument = std::unique_ptr<xmlDoc, XmlDocumentFree>;

// The text is UTF-8 whatever its declaration says (HttpGetText decoded it).
// With recover, broken markup yields what libxml2 can make of it; without,
// a document that is not well-formed gives null.
XmlDocument ParseUntrustedXml(std::string_view text, std::size_t maxBytes, bool recover);

// The next element after `node` in document order (children first), or null.
xmlNode* NextElement(xmlNode* node);

// The attribute's value with references decoded; empty when absent. With
// anyCase the name is compared without regard to ASCII case.
std::string XmlAttribute(xmlNode* element, const char* name, bool anyCase = false);

// All text inside the element.
std::string XmlText(xmlNode* element);
