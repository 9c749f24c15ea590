#include "ui/LayoutAudit.h"

#include "i18n/Translations.h"
#include "ui/MessageBox.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/radiobut.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/window.h>

#include <optional>

namespace {

std::optional<AuditedControl> AuditedKind(wxWindow* window)
{
    if (wxDynamicCast(window, wxStaticText))
        return AuditedControl::Label;
    if (wxDynamicCast(window, wxCheckBox))
        return AuditedControl::CheckBox;
    if (wxDynamicCast(window, wxRadioButton))
        return AuditedControl::RadioButton;
    if (wxDynamicCast(window, wxStaticBox))
        return AuditedControl::GroupBox;
    if (wxDynamicCast(window, wxButton))
        return AuditedControl::PushButton;
    return std::nullopt;
}

// GTK gives a label one pixel past its measured text, short of the two
// the rule asks for. A control at least as wide as its natural width shows
// all of its text, so it is never reported; the natural width counts only
// when it covers the measured text, as GTK may not have caught up with a
// font or label changed since the control was created.
bool ShowsAllText(wxWindow* control, int textWidth)
{
    control->InvalidateBestSize();
    const int natural = control->GetBestSize().x;
    return natural >= textWidth && control->GetSize().x >= natural;
}

void AuditChildren(wxWindow* parent, std::vector<TruncatedControl>& findings)
{
    for (wxWindow* child : parent->GetChildren()) {
        if (child->IsTopLevel())
            continue;  // an owned dialog is not part of this one's layout
        const wxString text = child->GetLabel();
        const std::optional<AuditedControl> kind = AuditedKind(child);
        if (kind && !text.empty()) {
            const std::string utf8 = text.utf8_string();
            const int textWidth = child->GetTextExtent(wxString::FromUTF8(StripMnemonics(utf8))).x;
            const int width = child->GetSize().x;
            if (!ShowsAllText(child, textWidth)) {
                if (auto finding = CheckControlFit(child->GetId(), *kind, utf8, width, textWidth))
                    findings.push_back(std::move(*finding));
            }
        }
        AuditChildren(child, findings);
    }
}

// Hidden pages are measured as well: their controls keep the sizes the
// layout gave them.
void ShowAllChildren(wxWindow* parent)
{
    for (wxWindow* child : parent->GetChildren()) {
        if (child->IsTopLevel())
            continue;
        child->Show();
        ShowAllChildren(child);
    }
}

}  // namespace

std::vector<TruncatedControl> AuditWindowLayout(wxWindow* root)
{
    std::vector<TruncatedControl> findings;
    if (root)
        AuditChildren(root, findings);
    return findings;
}

void RunLayoutAudit(wxWindow* owner, wxWindow* dialog)
{
    if (!dialog)
        return;
    ShowAllChildren(dialog);
    const std::vector<TruncatedControl> findings = AuditWindowLayout(dialog);
    dialog->Destroy();

    const wxString caption = wxString::FromUTF8(Translate("Layout audit"));
    if (findings.empty()) {
        ShowMessageBox(wxString::FromUTF8(Translate("No truncated controls found.")), caption,
                       wxOK | wxICON_INFORMATION, owner);
        return;
    }
    const std::string report = FormatLayoutReport(findings);
    const std::string saved = SaveLayoutReport(report, LayoutReportFolders());
    ShowMessageBox(wxString::FromUTF8(LayoutAuditMessage(report, saved)), caption, wxOK | wxICON_WARNING, owner);
}
