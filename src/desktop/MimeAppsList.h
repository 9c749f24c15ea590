#pragma once
// Edits of a mimeapps.list text ([Default Applications] lists of desktop
// ids by MIME type) that leave every other byte as it was: comments, other
// groups, other types' lines and their spacing, line ends.
#include <string>
#include <string_view>

// The desktop id heading the type's default list; empty when there is none.
// A type listed twice counts by its last line, as the desktop reads it.
std::string DefaultApplication(std::string_view text, std::string_view mimeType);

// The text with `desktopId` at the head of the type's default list; the ids
// that were there stay after it, so that releasing the type gives them back.
// A type without a line gets one at the end of the group (the group is added
// at the end of the text when missing).
std::string WithDefaultApplication(std::string_view text, std::string_view mimeType, std::string_view desktopId);

// When the type's default is `desktopId`: the text without that id in the
// list, and without the line when nothing else is left in it. Any other
// default is left alone.
std::string WithoutDefaultApplication(std::string_view text, std::string_view mimeType,
                                      std::string_view desktopId);
