#include "podcasts/FeedXml.h"

#include "platform/TextEncoding.h"

#include <climits>
#include <cstring>
#include <libxml/SAX2.h>
#include <libxml/entities.h>
#include <libxml/parser.h>
#include <mutex>
#include <string>

namespace {

xmlEntityPtr NoBreakSpace();

void InitOnce()
{
    static std::once_flag once;
    std::call_once(once, [] {
        xmlInitParser();
        NoBreakSpace();
    });
}

void IgnoreError(void*, xmlErrorPtr) {}

// Declared entities are never defined, so "billion laughs" has nothing to
// expand, and an external subset is never fetched.
void IgnoreEntityDecl(void*, const xmlChar*, int, const xmlChar*, const xmlChar*, xmlChar*) {}
void IgnoreExternalSubset(void*, const xmlChar*, const xmlChar*, const xmlChar*) {}

// HTML's no-break space is the one undeclared entity feeds use a lot; it
// reads as a blank, like the five entities XML itself defines.
xmlEntityPtr NoBreakSpace()
{
    static xmlEntityPtr entity = xmlNewEntity(nullptr, reinterpret_cast<const xmlChar*>("nbsp"),
                                              XML_INTERNAL_PREDEFINED_ENTITY, nullptr, nullptr,
                                              reinterpret_cast<const xmlChar*>(" "));
    return entity;
}

xmlEntityPtr LookUpEntity(void* context, const xmlChar* name)
{
    if (name && std::strcmp(reinterpret_cast<const char*>(name), "nbsp") == 0)
        return NoBreakSpace();
    return xmlSAX2GetEntity(context, name);
}

}  // namespace

XmlDocument ParseOutsideXml(std::string_view text, std::size_t maxBytes)
{
    if (text.empty() || text.size() > maxBytes || text.size() > static_cast<std::size_t>(INT_MAX))
        return nullptr;
    // libxml2 lets some invalid sequences through in recover mode; the
    // readers promise valid UTF-8, so the text is made valid first.
    std::string repaired;
    if (!IsValidUtf8(text)) {
        repaired = SanitizeUtf8(text);
        text = repaired;
        if (text.size() > maxBytes || text.size() > static_cast<std::size_t>(INT_MAX))
            return nullptr;
    }
    InitOnce();
    xmlParserCtxtPtr ctxt = xmlNewParserCtxt();
    if (!ctxt)
        return nullptr;
    ctxt->sax->entityDecl = IgnoreEntityDecl;
    ctxt->sax->externalSubset = IgnoreExternalSubset;
    ctxt->sax->getEntity = LookUpEntity;
    ctxt->sax->serror = IgnoreError;
    const int options = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_RECOVER;
    XmlDocument doc(xmlCtxtReadMemory(ctxt, text.data(), static_cast<int>(text.size()), nullptr, "UTF-8", options));
    xmlFreeParserCtxt(ctxt);
    return doc;
}

std::string_view LocalName(const xmlNode* element)
{
    return element && element->name ? reinterpret_cast<const char*>(element->name) : "";
}

std::string_view Prefix(const xmlNode* element)
{
    if (!element || !element->ns || !element->ns->prefix)
        return "";
    return reinterpret_cast<const char*>(element->ns->prefix);
}

void ForEachDescendant(xmlNode* root, const std::function<bool(xmlNode*)>& visit)
{
    if (!root)
        return;
    xmlNode* cur = root->children;
    while (cur) {
        bool descend = false;
        if (cur->type == XML_ELEMENT_NODE)
            descend = visit(cur) && cur->children;
        if (descend) {
            cur = cur->children;
            continue;
        }
        while (cur && cur != root && !cur->next)
            cur = cur->parent;
        if (!cur || cur == root)
            return;
        cur = cur->next;
    }
}
