#pragma once
// The layout audit's rules and report, without the windows: which controls
// it measures and how, what it writes, and where.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// A control whose text does not fit its width.
struct TruncatedControl {
    int id = 0;
    std::string className;  // "Static" or "Button", as the report names them
    std::string text;       // the full text, mnemonic markers included
    int width = 0;          // the control's width in pixels
    int neededWidth = 0;    // the text's width plus the control's padding
};

// What the audit measures, by what each draws beside its text.
enum class AuditedControl { Label, PushButton, CheckBox, RadioButton, GroupBox };

const char* AuditClassName(AuditedControl kind);
// Pixels a control needs beyond its text: 2 for a label, 18 for a check
// box or radio button (the box before the text), 10 for other buttons.
int AuditPadding(AuditedControl kind);

// The text as drawn: "&x" shows as "x", "&&" as "&".
std::string StripMnemonics(std::string_view text);

// A finding when `width` is less than `textWidth` (the stripped text
// measured with the control's font) plus the padding.
std::optional<TruncatedControl> CheckControlFit(int id, AuditedControl kind, const std::string& text,
                                                int width, int textWidth);

// "Truncated controls:" (translated), a blank line, then one line per
// finding; texts over 60 characters are cut to 57 and "...".
std::string FormatLayoutReport(const std::vector<TruncatedControl>& findings);

// Writes "layout_audit.txt" (UTF-8 with a byte-order mark) into the first
// of `folders` that takes it; its full path, or "" when none did.
std::string SaveLayoutReport(const std::string& report, const std::vector<std::string>& folders);
// The executable's folder, then the settings file's folder for a copy
// installed where the user cannot write.
std::vector<std::string> LayoutReportFolders();

// The on-screen text: the report, and where it was saved when it was.
std::string LayoutAuditMessage(const std::string& report, const std::string& savedPath);
