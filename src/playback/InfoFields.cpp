/*
 * Turns the playing item's tags, stream details and queue entry into the texts of the information
 * commands, in a spoken form and a shorter shown form. ReadPlayingInfo first takes a PlayingInfo
 * snapshot from the tag channel, the output channel, the tempo processor's length and the queue.
 * SpeakInfoText and InfoText then work only from that snapshot. Tag fields go through Value, which
 * prefers the tag blocks and falls back to ID3v1, while format, duration and file name each have
 * their own path. SpokenInfoField and ShownInfoField map command ids onto the field enum by
 * offset.
 */
#include "playback/InfoFields.h"

#include <cstdio>

#include "app/Commands.h"
#include "app/StatusText.h"
#include "i18n/Translations.h"
#include "platform/Paths.h"
#include "playback/Id3v1.h"
#include "playback/StreamTitle.h"
#include "playback/TagReader.h"
#include "playback/TimeText.h"

namespace {

// Creation flag of 8-bit sample channels; this engine makes float ones only,
// but the readout names the depth the channel reports.
constexpr std::uint32_t kSample8Bits = 1;

// One field's text, plus whether the album slot was filled from the station name, so the spoken
// form can say "Station:" instead of "Album:".
struct FieldValue {
    std::string text;
    bool isStation = false;   // album field: the value is the station name
};

// Tries the names in order and returns the first non-empty value, else the fallback. For Year,
// DATE wins over YEAR, and the ID3v1 year is used only when both are empty.
std::string FirstTag(const TagBlocks& tags, std::initializer_list<const char*> names, const std::string& fallback)
{
    for (const char* name : names) {
        std::string value = GetTag(tags, name);
        if (!value.empty())
            return value;
    }
    return fallback;
}

FieldValue Value(InfoField field, const PlayingInfo& info)
{
    // ID3v1 is parsed on every call, even for fields that end up taken from other tag blocks, so
    // each branch has its fallback ready.
    Id3v1Fields v1;
    ReadId3v1(info.tags.id3v1, &v1);
    FieldValue out;
    switch (field) {
    case InfoField::Title: {
        // A stream title from the tags wins outright; otherwise the text is built from TITLE and
        // ARTIST.
        out.text = StreamTitle(info.tags);
        if (!out.text.empty())
            break;
        const std::string title = FirstTag(info.tags, {"TITLE"}, v1.title);
        const std::string artist = FirstTag(info.tags, {"ARTIST"}, v1.artist);
        // With both present the result is "Artist - Title". With one missing, the other stands
        // alone. With both missing the text stays empty, so the caller gives the "No title" text.
        if (!artist.empty() && !title.empty())
            out.text = artist + " - " + title;
        else
            out.text = title.empty() ? artist : title;
        break;
    }
    case InfoField::Artist: out.text = FirstTag(info.tags, {"ARTIST"}, v1.artist); break;
    case InfoField::Album:
        out.text = FirstTag(info.tags, {"ALBUM"}, v1.album);
        // An empty album falls back to the station name, and isStation is set only when that
        // yielded something.
        if (out.text.empty()) {
            out.text = StationName(info.tags);
            out.isStation = !out.text.empty();
        }
        break;
    case InfoField::Year: out.text = FirstTag(info.tags, {"DATE", "YEAR"}, v1.year); break;
    case InfoField::Track:
        // An ID3v1 track of 0 means no track, so it gives an empty fallback instead of "0".
        out.text = FirstTag(info.tags, {"TRACKNUMBER", "TRACK"}, v1.track > 0 ? std::to_string(v1.track) : "");
        break;
    case InfoField::Genre: out.text = FirstTag(info.tags, {"GENRE"}, Id3v1GenreName(v1.genre)); break;
    case InfoField::Comment: out.text = FirstTag(info.tags, {"COMMENT", "DESCRIPTION"}, v1.comment); break;
    default: break;
    }
    return out;
}

// Texts for an empty field; only Track differs between the spoken and shown forms. The default
// covers fields that have no tag value.
const char* EmptyText(InfoField field, bool spoken)
{
    switch (field) {
    case InfoField::Title: return "No title";
    case InfoField::Artist: return "No artist";
    case InfoField::Album: return "No album";
    case InfoField::Year: return "No year";
    case InfoField::Track: return spoken ? "No track number" : "No track";
    case InfoField::Genre: return "No genre";
    case InfoField::Comment: return "No comment";
    default: return "Nothing playing";
    }
}

// Title has no label, so its spoken text is the value alone.
const char* Label(InfoField field)
{
    switch (field) {
    case InfoField::Artist: return "Artist: ";
    case InfoField::Album: return "Album: ";
    case InfoField::Year: return "Year: ";
    case InfoField::Track: return "Track: ";
    case InfoField::Genre: return "Genre: ";
    case InfoField::Comment: return "Comment: ";
    default: return nullptr;
    }
}

bool IsUrlEntry(const std::string& entry)
{
    return StartsWithIgnoreCase(entry, "http://") || StartsWithIgnoreCase(entry, "https://") ||
           StartsWithIgnoreCase(entry, "ftp://");
}

// What the file holds, not the stereo it may be folded to.
int FileChannels(const audio::ChannelInfo& info) { return info.fileChannels > 0 ? info.fileChannels : info.channels; }

// The spoken format prefers a bitrate: the tag channel's attribute first, then the one in the tag
// headers. Without either it names the sample depth instead. The 8-bit flag gives 8, a float
// channel gives 32 and anything else gives 16, as in "32-bit, 44100 Hz, stereo".
std::string SpokenFormat(const PlayingInfo& info)
{
    if (!info.outputInfoKnown)
        return TranslateUtf8("Cannot get info");
    int bitrate = info.tagBitrate > 0 ? static_cast<int>(info.tagBitrate) : 0;
    if (bitrate <= 0)
        bitrate = HeaderBitrate(info.tags);
    int channels = FileChannels(info.outputInfo);
    // A 6-channel file decoded to 2 channels has fileChannels 6 > channels 2, so it is spoken as
    // multi-channel, not stereo.
    if (info.tagInfoKnown && info.tagInfo.fileChannels > info.tagInfo.channels)
        channels = info.tagInfo.fileChannels;   // folded to stereo as it was decoded
    const std::string layout = TranslateUtf8(channels == 1 ? "mono" : channels == 2 ? "stereo" : "multi-channel");
    char text[256];
    if (bitrate > 0) {
        std::snprintf(text, sizeof text, TranslateUtf8("%d kbps, %d Hz, %s").c_str(), bitrate, info.outputInfo.freq,
                      layout.c_str());
    } else {
        const std::uint32_t flags = info.outputInfo.flags;
        const int bits = (flags & kSample8Bits) ? 8 : (info.outputInfo.isFloat || (flags & audio::kSampleFloat)) ? 32 : 16;
        std::snprintf(text, sizeof text, TranslateUtf8("%d-bit, %d Hz, %s").c_str(), bits, info.outputInfo.freq,
                      layout.c_str());
    }
    return text;
}

// The shown format needs the tag channel's bitrate attribute. "%.0f" rounds it, so 127.6 is shown
// as "128 kbps".
std::string ShownBitrate(const PlayingInfo& info)
{
    if (!(info.tagBitrate > 0))
        return TranslateUtf8("Unknown bitrate");
    const int channels = info.tagInfoKnown ? FileChannels(info.tagInfo) : 0;
    const std::string layout = TranslateUtf8(channels == 1 ? "Mono" : channels == 2 ? "Stereo" : "Multi-channel");
    char text[256];
    std::snprintf(text, sizeof text, TranslateUtf8("%.0f kbps, %d Hz, %s").c_str(), static_cast<double>(info.tagBitrate),
                  info.tagInfoKnown ? info.tagInfo.freq : 0, layout.c_str());
    return text;
}

// The spoken duration uses only the tempo processor's length. Without one, a URL entry is called a
// live stream and any other entry an unknown duration.
std::string SpokenDurationText(const PlayingInfo& info)
{
    if (info.processorActive && info.processorLength > 0)
        return SpokenDuration(info.processorLength);
    return TranslateUtf8(IsUrlEntry(info.currentEntry) ? "Live stream" : "Unknown duration");
}

// An active processor is trusted even at length 0. Only otherwise does this fall back to the tag
// channel's length.
std::string ShownDuration(const PlayingInfo& info)
{
    if (info.processorActive)
        return FormatTime(info.processorLength);
    if (info.tagLength > 0)
        return FormatTime(info.tagLength);
    return TranslateUtf8("Unknown duration");
}

}  // namespace

// SpeakNowPlaying and SpeakTitle both give Title, and the file name has its own command. The eight
// commands after SpeakTitle map by offset, so SpeakTitle + 1 gives field value 1 and SpeakTitle +
// 8 gives value 8. Any other command returns false and leaves *field untouched.
bool SpokenInfoField(int command, InfoField* field)
{
    if (command == cmd::SpeakNowPlaying || command == cmd::SpeakTitle) {
        *field = InfoField::Title;
        return true;
    }
    if (command == cmd::SpeakFileName) {
        *field = InfoField::FileName;
        return true;
    }
    if (command > cmd::SpeakTitle && command <= cmd::SpeakTitle + 8) {
        *field = static_cast<InfoField>(command - cmd::SpeakTitle);
        return true;
    }
    return false;
}

// The ten Show commands starting at ShowTitle map by offset onto field values 0 to 9.
bool ShownInfoField(int command, InfoField* field)
{
    if (command < cmd::ShowTitle || command > cmd::ShowTitle + 9)
        return false;
    *field = static_cast<InfoField>(command - cmd::ShowTitle);
    return true;
}

const char* InfoFieldCaption(InfoField field)
{
    // Indexed by the field's value, so the order must follow the InfoField enumerators.
    static constexpr const char* kCaptions[] = {"Title", "Artist", "Album", "Year", "Track",
                                                "Genre", "Comment", "Bitrate", "Duration", "Filename"};
    return kCaptions[static_cast<int>(field)];
}

// Gathers everything the text functions need in one pass, so they hold no engine handles. A failed
// attribute or info call leaves the default of 0 or false, and a negative byte length leaves
// tagLength at 0.
PlayingInfo ReadPlayingInfo(audio::Handle tagChannel, audio::Handle output, bool processorActive,
                            double processorLength, const Playlist& queue)
{
    PlayingInfo info;
    info.hasTagChannel = tagChannel != 0;
    if (info.hasTagChannel) {
        info.tags = ReadTagBlocks(tagChannel);
        float kbps = 0;
        if (audio::ChannelGetAttribute(tagChannel, audio::kAttribBitrate, &kbps))
            info.tagBitrate = kbps;
        info.tagInfoKnown = audio::ChannelGetInfo(tagChannel, &info.tagInfo);
        const std::int64_t bytes = audio::ChannelGetLength(tagChannel);
        if (bytes >= 0)
            info.tagLength = audio::ChannelBytes2Seconds(tagChannel, bytes);
    }
    info.hasOutput = output != 0;
    if (info.hasOutput)
        info.outputInfoKnown = audio::ChannelGetInfo(output, &info.outputInfo);
    info.processorActive = processorActive;
    info.processorLength = processorLength;
    if (queue.current >= 0 && queue.current < static_cast<int>(queue.entries.size())) {
        info.hasCurrentEntry = true;
        info.currentEntry = queue.entries[static_cast<std::size_t>(queue.current)];
    }
    return info;
}

std::string SpeakInfoText(InfoField field, const PlayingInfo& info)
{
    // Without a tag channel every field says "Nothing playing", the file name included.
    if (!info.hasTagChannel)
        return TranslateUtf8("Nothing playing");
    switch (field) {
    case InfoField::Format:
        // Format and duration also need the output channel.
        return info.hasOutput ? SpokenFormat(info) : TranslateUtf8("Nothing playing");
    case InfoField::Duration:
        return info.hasOutput ? SpokenDurationText(info) : TranslateUtf8("Nothing playing");
    case InfoField::FileName:
        if (!info.hasCurrentEntry)
            return TranslateUtf8("Nothing playing");
        // URLs are spoken whole after a "URL:" label; files are spoken by their name part only.
        if (IsUrlEntry(info.currentEntry))
            return TranslateUtf8("URL: ") + info.currentEntry;
        return TranslateUtf8("Filename: ") + FileNamePart(info.currentEntry);
    default: break;
    }
    // The remaining fields are tag values. An empty one gives the spoken "No ..." text, a station
    // album gets "Station:", and the others get their label.
    const FieldValue value = Value(field, info);
    if (value.text.empty())
        return TranslateUtf8(EmptyText(field, true));
    if (value.isStation)
        return TranslateUtf8("Station: ") + value.text;
    const char* label = Label(field);
    return label ? TranslateUtf8(label) + value.text : value.text;
}

std::string InfoText(InfoField field, const PlayingInfo& info)
{
    if (!info.hasTagChannel)
        return TranslateUtf8("Nothing playing");
    switch (field) {
    // Shown texts carry no labels. Format here is the tag channel's bitrate, not the output's
    // sample depth.
    case InfoField::Format: return ShownBitrate(info);
    case InfoField::Duration: return ShownDuration(info);
    case InfoField::FileName:
        if (!info.hasCurrentEntry)
            return TranslateUtf8("Nothing playing");
        return IsUrlEntry(info.currentEntry) ? info.currentEntry : FileNamePart(info.currentEntry);
    default: break;
    }
    const FieldValue value = Value(field, info);
    return value.text.empty() ? TranslateUtf8(EmptyText(field, false)) : value.text;
}
