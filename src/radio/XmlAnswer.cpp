/*
 * Parses XML from outside under fixed rules and reads values back out of it. ParseUntrustedXml
 * sets up a libxml2 parser context that stops at any DOCTYPE, silences errors and forbids network
 * access. Callers then walk the tree with NextElement and read values with XmlAttribute and
 * XmlText. These two copy libxml2's allocated strings into std::string and free the originals.
 */
#include "radio/XmlAnswer.h"

#include <climits>
#include <libxml/parser.h>
#include <mutex>
#include <strings.h>

namespace {

void InitOnce()
{
    // xmlInitParser runs once per process, on whichever thread parses first.
    static std::once_flag once;
    std::call_once(once, [] { xmlInitParser(); });
}

// Any DOCTYPE ends the parse before its declarations are read.
void RefuseDoctype(void* context, const xmlChar*, const xmlChar*, const xmlChar*)
{
    // _private points at the sawDoctype flag of the ParseUntrustedXml call in progress.
    auto* ctxt = static_cast<xmlParserCtxtPtr>(context);
    *static_cast<bool*>(ctxt->_private) = true;
    xmlStopParser(ctxt);
}

void IgnoreError(void*, xmlErrorPtr) {}

std::string Owned(xmlChar* text)
{
    std::string out = text ? reinterpret_cast<const char*>(text) : "";
    xmlFree(text);
    return out;
}

}  // namespace

XmlDocument ParseUntrustedXml(std::string_view text, std::size_t maxBytes, bool recover)
{
    // Empty text, text over the caller's bound, or text longer than libxml2's int length is
    // refused before any parser context is made.
    if (text.empty() || text.size() > maxBytes || text.size() > static_cast<std::size_t>(INT_MAX))
        return nullptr;
    InitOnce();
    xmlParserCtxtPtr ctxt = xmlNewParserCtxt();
    if (!ctxt)
        return nullptr;
    bool sawDoctype = false;
    ctxt->_private = &sawDoctype;
    ctxt->sax->internalSubset = RefuseDoctype;
    ctxt->sax->serror = IgnoreError;
    int options = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;
    if (recover)
        options |= XML_PARSE_RECOVER;
    XmlDocument doc(xmlCtxtReadMemory(ctxt, text.data(), static_cast<int>(text.size()), nullptr, "UTF-8", options));
    // Read before the context is freed; the document outlives the context.
    const bool wellFormed = ctxt->wellFormed != 0;
    xmlFreeParserCtxt(ctxt);
    // A document that carried a DOCTYPE is refused even with recover, and without recover any
    // well-formedness error refuses it. The unique_ptr frees the refused document.
    if (sawDoctype || (!recover && !wellFormed))
        return nullptr;
    return doc;
}

xmlNode* NextElement(xmlNode* node)
{
    xmlNode* cur = node;
    while (cur) {
        // Only elements are walked into: an entity reference's children
        // belong to its declaration, not to the document.
        if (cur->type == XML_ELEMENT_NODE && cur->children) {
            cur = cur->children;
        } else {
            // Climbing stops at the first parent that is not an element, so the walk never leaves
            // the element tree. From a root element with no siblings, the walk reaches the
            // document node and gives null.
            while (!cur->next) {
                cur = cur->parent;
                if (!cur || cur->type != XML_ELEMENT_NODE)
                    return nullptr;
            }
            cur = cur->next;
        }
        // Text, comments and other non-element nodes are stepped past, and the walk goes on from
        // them.
        if (cur->type == XML_ELEMENT_NODE)
            return cur;
    }
    return nullptr;
}

std::string XmlAttribute(xmlNode* element, const char* name, bool anyCase)
{
    if (!element || element->type != XML_ELEMENT_NODE)
        return {};
    for (xmlAttr* attr = element->properties; attr; attr = attr->next) {
        const char* attrName = reinterpret_cast<const char*>(attr->name);
        // Namespaced attributes are skipped, so a prefixed attribute never matches the name.
        if (!attrName || attr->ns)
            continue;
        // The value is built from the attribute's child nodes, with entity references decoded by
        // the 1 flag.
        if (anyCase ? strcasecmp(attrName, name) == 0 : std::string_view(attrName) == name)
            return Owned(xmlNodeListGetString(element->doc, attr->children, 1));
    }
    return {};
}

std::string XmlText(xmlNode* element)
{
    // xmlNodeGetContent can give null, which Owned turns into empty text.
    return Owned(xmlNodeGetContent(element));
}
