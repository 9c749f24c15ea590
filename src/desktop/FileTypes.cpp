#include "desktop/FileTypes.h"

#include <algorithm>

namespace {

// Names as shared-mime-info spells them. Three extensions have no type of
// their own there and take the type of what they hold: .mp1 is MPEG audio,
// .rmi a MIDI file in a RIFF wrapper, .alac Apple Lossless in an MP4
// container. .cda (a CD track shortcut) and .umx (an Unreal package) have
// none at all. A glob that the database shares with something else (.ts with
// translation files, .mod with object files) keeps only the media type.
const std::vector<FileTypeRow> kRows = {
    {".mp3", {"audio/mpeg"}},
    {".mp2", {"audio/mp2", "video/mpeg"}},
    {".mp1", {"audio/mpeg"}},
    {".wav", {"audio/x-wav"}},
    {".ogg", {"audio/ogg", "audio/x-vorbis+ogg", "audio/x-flac+ogg", "audio/x-speex+ogg", "video/ogg",
              "video/x-theora+ogg"}},
    {".oga", {"audio/ogg", "audio/x-vorbis+ogg", "audio/x-flac+ogg", "audio/x-speex+ogg"}},
    {".aiff", {"audio/x-aiff"}},
    {".aif", {"audio/x-aiff"}},
    {".flac", {"audio/flac"}},
    {".aac", {"audio/aac"}},
    {".m4a", {"audio/mp4"}},
    {".m4b", {"audio/x-m4b"}},
    {".m4r", {"audio/x-m4r"}},
    {".mp4", {"video/mp4"}},
    {".wma", {"audio/x-ms-wma"}},
    {".wmv", {"video/x-ms-wmv"}},
    {".opus", {"audio/ogg", "audio/x-opus+ogg"}},
    {".wv", {"audio/x-wavpack"}},
    {".ape", {"audio/x-ape"}},
    {".alac", {"audio/mp4"}},
    {".mid", {"audio/midi"}},
    {".midi", {"audio/midi"}},
    {".rmi", {"audio/midi"}},
    {".kar", {"audio/midi"}},
    {".dff", {"audio/x-dff"}},
    {".dsf", {"audio/x-dsf"}},
    {".cda", {}},
    {".mod", {"audio/x-mod"}},
    {".s3m", {"audio/x-s3m"}},
    {".xm", {"audio/x-xm"}},
    {".it", {"audio/x-it"}},
    {".mtm", {"audio/x-mod"}},
    {".umx", {}},
    {".m3u", {"audio/x-mpegurl", "application/vnd.apple.mpegurl"}},
    {".m3u8", {"audio/x-mpegurl", "application/vnd.apple.mpegurl"}},
    {".pls", {"audio/x-scpls"}},
    {".mkv", {"video/x-matroska"}},
    {".avi", {"video/x-msvideo"}},
    {".mov", {"video/quicktime"}},
    {".webm", {"video/webm"}},
    {".flv", {"video/x-flv"}},
    {".ts", {"video/mp2t"}},
    {".m2ts", {"video/mp2t"}},
    {".vob", {"video/mpeg"}},
    {".ogv", {"video/ogg"}},
    {".3gp", {"video/3gpp"}},
    {".mpg", {"video/mpeg"}},
    {".mpeg", {"video/mpeg"}},
    {".m4v", {"video/mp4"}},
};

bool SameAscii(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
               return lower(x) == lower(y);
           });
}

}  // namespace

const std::vector<FileTypeRow>& RegisteredFileTypes()
{
    return kRows;
}

std::vector<std::string> MimeTypesOfExtension(std::string_view extension)
{
    for (const FileTypeRow& row : kRows) {
        if (SameAscii(row.extension, extension))
            return {row.mimeTypes.begin(), row.mimeTypes.end()};
    }
    return {};
}

std::vector<std::string> SupportedMimeTypes()
{
    std::vector<std::string> out;
    for (const FileTypeRow& row : kRows) {
        for (std::string_view type : row.mimeTypes) {
            if (std::find(out.begin(), out.end(), type) == out.end())
                out.emplace_back(type);
        }
    }
    return out;
}
