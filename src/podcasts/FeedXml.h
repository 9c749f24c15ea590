#pragma once
// Feeds and OPML files read with libxml2 under fixed rules: no network, no
// external DTD, entity declarations ignored (so nothing can expand), libxml2's
// own nesting limit, a size bound, errors never printed, and recover mode so
// the broken markup common in published feeds still yields what it can.
#include "radio/XmlAnswer.h"

#include <cstddef>
#include <functional>
#include <string_view>

// Null for empty or oversized text, or text libxml2 makes nothing of. The
// text is taken as UTF-8 whatever its declaration says. An undeclared
// "&nbsp;" reads as a blank; other undeclared references read as nothing.
XmlDocument ParseOutsideXml(std::string_view text, std::size_t maxBytes);

// The element's name without prefix, and its prefix ("" for none).
std::string_view LocalName(const xmlNode* element);
std::string_view Prefix(const xmlNode* element);

// Calls visit for every element below root, in document order. visit
// returns false to skip that element's own descendants.
void ForEachDescendant(xmlNode* root, const std::function<bool(xmlNode*)>& visit);
