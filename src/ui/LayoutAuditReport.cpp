/*
 * The layout audit's rules and report. CheckControlFit compares a control's width with its
 * measured text plus a padding that depends on the control kind, and returns a TruncatedControl
 * when the text does not fit. FormatLayoutReport turns those findings into one report, with a line
 * for each finding built by FindingLine and shortened by ShownText. SaveLayoutReport writes the
 * report into the first folder that accepts it, and the path it returns decides what
 * LayoutAuditMessage adds to the text shown. No state is kept between calls.
 */
#include "ui/LayoutAuditReport.h"

#include "i18n/Translations.h"
#include "platform/Paths.h"
#include "storage/IniFile.h"
#include "storage/Settings.h"

#include <cstdio>

namespace {

// A text over 60 characters keeps 57 of them plus "...", so a shortened text is still 60
// characters long.
constexpr size_t kMaxShownChars = 60;
constexpr size_t kCutChars = 57;

bool IsContinuationByte(char c)
{
    // UTF-8 continuation bytes have the form 10xxxxxx; skipping them means each character is
    // counted once, at its lead byte.
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// Counted in characters, not bytes, so a French label is never cut inside
// a letter.
std::string ShownText(const std::string& text)
{
    size_t chars = 0;
    size_t cut = text.size();
    for (size_t i = 0; i < text.size(); ++i) {
        if (IsContinuationByte(text[i]))
            continue;
        // `cut` is set at the lead byte of the 58th character, so substr keeps exactly 57 whole
        // characters. A 61-character ASCII text gives cut = 57 and prints 57 characters plus
        // "..."; a text of exactly 60 characters is returned unchanged.
        if (chars == kCutChars)
            cut = i;
        ++chars;
    }
    return chars > kMaxShownChars ? text.substr(0, cut) + "..." : text;
}

std::string FindingLine(const TruncatedControl& finding)
{
    static constexpr const char* kFormat = "  [%d] %s \u2014 \"%s\" (needs %d px, has %d px)\n";
    const std::string shown = ShownText(finding.text);
    // A first call with a null buffer only measures the length. A negative result means a
    // formatting error, and the finding then adds nothing to the report.
    const int size = std::snprintf(nullptr, 0, kFormat, finding.id, finding.className.c_str(), shown.c_str(),
                                   finding.neededWidth, finding.width);
    if (size <= 0)
        return {};
    // The extra byte holds the terminator that snprintf writes; the resize below drops it again.
    std::string line(static_cast<size_t>(size) + 1, '\0');
    std::snprintf(line.data(), line.size(), kFormat, finding.id, finding.className.c_str(), shown.c_str(),
                  finding.neededWidth, finding.width);
    line.resize(static_cast<size_t>(size));
    return line;
}

}  // namespace

const char* AuditClassName(AuditedControl kind)
{
    // Only labels are reported as "Static"; every other kind, group boxes included, is reported as
    // "Button".
    return kind == AuditedControl::Label ? "Static" : "Button";
}

int AuditPadding(AuditedControl kind)
{
    // Push buttons and group boxes leave the switch and get 10. Any value outside the listed kinds
    // also gets 10.
    switch (kind) {
    case AuditedControl::Label:
        return 2;
    case AuditedControl::CheckBox:
    case AuditedControl::RadioButton:
        return 18;
    case AuditedControl::PushButton:
    case AuditedControl::GroupBox:
        break;
    }
    return 10;
}

std::string StripMnemonics(std::string_view text)
{
    std::string shown;
    // "Save &As" becomes "Save As" and "A&&B" becomes "A&B". A lone "&" at the end has no
    // character after it, so it is kept.
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '&' && i + 1 < text.size())
            ++i;  // the marker goes; the character after it stays, "&" included
        shown += text[i];
    }
    return shown;
}

std::optional<TruncatedControl> CheckControlFit(int id, AuditedControl kind, const std::string& text,
                                                int width, int textWidth)
{
    // Worked example: a check box whose text measures 80 px needs 98 px. A width of 97 gives a
    // finding and 98 fits. The finding keeps the unstripped text.
    const int needed = textWidth + AuditPadding(kind);
    if (width >= needed)
        return std::nullopt;
    return TruncatedControl{id, AuditClassName(kind), text, width, needed};
}

std::string FormatLayoutReport(const std::vector<TruncatedControl>& findings)
{
    // Only the heading is translated; the class names in each line stay in English.
    std::string report = TranslateUtf8("Truncated controls:");
    report += "\n\n";
    for (const TruncatedControl& finding : findings)
        report += FindingLine(finding);
    return report;
}

std::string SaveLayoutReport(const std::string& report, const std::vector<std::string>& folders)
{
    // Folders are tried in order and the first successful write wins. An empty entry is skipped so
    // the file is not written to "/layout_audit.txt".
    for (const std::string& folder : folders) {
        if (folder.empty())
            continue;
        const std::string path = folder + "/layout_audit.txt";
        if (WriteFileAtomically(path, "\xEF\xBB\xBF" + report))
            return path;
    }
    return {};
}

std::vector<std::string> LayoutReportFolders()
{
    // The executable's folder comes first, so the settings folder is used only when writing there
    // fails.
    return {ExecutableDir(), ParentDir(SettingsFilePath())};
}

std::string LayoutAuditMessage(const std::string& report, const std::string& savedPath)
{
    // When no folder took the file, the message is the report alone.
    if (savedPath.empty())
        return report;
    return report + "\n" + TranslateUtf8("Report saved to:") + "\n" + savedPath;
}
