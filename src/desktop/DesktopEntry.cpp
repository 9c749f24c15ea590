/*
 * Builds the text of the player's desktop entry. DesktopExecValue turns a program path into an
 * Exec value: field codes are escaped, the path is quoted when needed, and then the key file's
 * backslash escape is applied. DesktopEntryText places that value into a fixed entry, together
 * with every supported MIME type.
 */
#include "desktop/DesktopEntry.h"

#include "desktop/FileTypes.h"

namespace {

// Characters that make an Exec argument need quotes.
bool NeedsQuotes(const std::string& arg)
{
    // One of these characters anywhere in the path is enough to need quotes; a path with none of
    // them goes into the Exec line bare.
    for (char c : arg) {
        switch (c) {
        case ' ': case '\t': case '"': case '\'': case '\\': case '>': case '<': case '~': case '|':
        case '&': case ';': case '$': case '*': case '?': case '#': case '(': case ')': case '`':
            return true;
        default: break;
        }
    }
    return false;
}

}  // namespace

std::string DesktopExecValue(const std::string& program)
{
    if (program.empty())
        return {};
    std::string arg;
    for (char c : program) {
        const auto u = static_cast<unsigned char>(c);
        // A control character or DEL rejects the whole path, so the caller gets an empty value and
        // writes no entry.
        if (u < 0x20 || u == 0x7f)
            return {};
        if (c == '%')
            arg += "%%";  // field codes start with %
        else
            arg += c;
    }
    std::string exec;
    // Inside the quotes only double quote, backquote, dollar and backslash get a backslash.
    // Example: /opt/My App/run becomes "/opt/My App/run" %F, while 50% stays unquoted as 50%% %F.
    if (NeedsQuotes(arg)) {
        exec += '"';
        for (char c : arg) {
            if (c == '"' || c == '`' || c == '$' || c == '\\')
                exec += '\\';
            exec += c;
        }
        exec += '"';
    } else {
        exec = arg;
    }
    // The key file's own escape comes last: every backslash is written twice.
    std::string escaped;
    // Example: a path a\b leaves the quoting step as "a\\b" and this loop turns it into "a\\\\b".
    for (char c : exec) {
        if (c == '\\')
            escaped += '\\';
        escaped += c;
    }
    return escaped + " %F";
}

std::string DesktopEntryText(const std::string& execValue)
{
    std::string types;
    // SupportedMimeTypes holds no repeats, so each type is listed once, each one followed by ';'.
    for (const std::string& type : SupportedMimeTypes())
        types += type + ";";
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=Corvane\n"
           "GenericName=Media Player\n"
           "GenericName[fr]=Lecteur multimédia\n"
           "Comment=Play audio, radio and video from the keyboard, with speech feedback\n"
           "Comment[fr]=Lire de l'audio, la radio et des vidéos au clavier, avec retour vocal\n"
           "Exec=" + execValue + "\n"
           "Icon=corvane\n"
           "Terminal=false\n"
           "Categories=AudioVideo;Audio;Player;\n"
           "Keywords=music;audio;player;radio;podcast;accessibility;screen reader;\n"
           "Keywords[fr]=musique;audio;lecteur;radio;podcast;accessibilité;lecteur d'écran;\n"
           "MimeType=" + types + "\n";
}
