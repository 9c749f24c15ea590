#pragma once
// Names for controls as screen readers see them. GTK links a label to the
// control after it only as "labelled-by" and leaves the control's own name
// empty, so every input control gets its label as its name here.
class wxWindow;
class wxString;

void SetAccessibleName(wxWindow* control, const wxString& name);

// Screen readers announce a window by its role. GTK gives every plain window
// the frame role, so a dialog opening would sound like a new main window:
// from this call on, every window the toolkit shows as a dialog carries the
// dialog role, and every message box the alert role and its title as name.
void InstallWindowRoles();
