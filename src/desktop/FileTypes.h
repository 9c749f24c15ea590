#pragma once
// The media and playlist types the player offers to open for the desktop:
// its 49 extensions, in their fixed order, each with the MIME types the
// desktop's shared MIME database gives files of that extension.
#include <string>
#include <string_view>
#include <vector>

struct FileTypeRow {
    std::string_view extension;            // with its dot, lower case
    std::vector<std::string_view> mimeTypes;  // empty: the desktop has no type for it
};

// The 49 rows in registration order.
const std::vector<FileTypeRow>& RegisteredFileTypes();

// The MIME types of one extension (".mp3"; case ignored); empty when the
// extension is not one of ours or has no type.
std::vector<std::string> MimeTypesOfExtension(std::string_view extension);

// Every MIME type of every row, once each, in row order.
std::vector<std::string> SupportedMimeTypes();
