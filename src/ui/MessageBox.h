#pragma once
// Every message box the program shows goes through here, so that a headless
// run (CORVANE_SPEECH_LOG) reads the same text a sighted user would.
#include <wx/string.h>

class wxWindow;

// wxMessageBox's contract: wxOK, wxYES, wxNO or wxCANCEL.
int ShowMessageBox(const wxString& text, const wxString& caption, long style, wxWindow* parent = nullptr);
