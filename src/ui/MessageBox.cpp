/*
 * Hands the caption and text to the speech capture, then shows the message box and returns its
 * result.
 */
#include "ui/MessageBox.h"

#include "speech/CaptureEngine.h"

#include <wx/msgdlg.h>

int ShowMessageBox(const wxString& text, const wxString& caption, long style, wxWindow* parent)
{
    CaptureMessageBox(caption.utf8_string(), text.utf8_string());
    return wxMessageBox(text, caption, style, parent);
}
