#pragma once
// The layout audit (command 120): controls whose text does not fit.
#include "ui/LayoutAuditReport.h"

#include <vector>

class wxWindow;

// Every label, check box, radio button, push button and group box under
// `root`, in creation order and at any depth, whose text is wider than the
// control allows. Measured with each control's own font.
std::vector<TruncatedControl> AuditWindowLayout(wxWindow* root);

// Audits a built, translated dialog that is not shown (every page's controls
// at once), destroys it, then shows the findings owned by `owner` and saves
// them to layout_audit.txt. A null dialog does nothing.
void RunLayoutAudit(wxWindow* owner, wxWindow* dialog);
