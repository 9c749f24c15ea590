/*
 * Reads the clipboard's file list and its Unicode text as UTF-8 and passes both to
 * MediaFromClipboard, which decides what they yield; writing converts UTF-8 text to a wxString
 * text object. Each call opens the clipboard and closes it before returning.
 */
#include "ui/Clipboard.h"

#include "playlist/ClipboardMedia.h"

#include <wx/clipbrd.h>
#include <wx/dataobj.h>

std::vector<std::string> CollectClipboardMedia()
{
    std::vector<std::string> files;
    std::string text;
    if (!wxTheClipboard->Open())
        return {};
    if (wxTheClipboard->IsSupported(wxDF_FILENAME)) {
        wxFileDataObject data;
        if (wxTheClipboard->GetData(data)) {
            for (const wxString& f : data.GetFilenames())
                files.push_back(std::string(f.utf8_str()));
        }
    }
    if (wxTheClipboard->IsSupported(wxDF_UNICODETEXT)) {
        wxTextDataObject data;
        if (wxTheClipboard->GetData(data))
            text = std::string(data.GetText().utf8_str());
    }
    // Closed before MediaFromClipboard runs, so the clipboard is held only while reading.
    wxTheClipboard->Close();
    return MediaFromClipboard(files, text);
}

bool CopyTextToClipboard(const std::string& text)
{
    if (!wxTheClipboard->Open())
        return false;
    // The clipboard takes ownership of the new data object.
    wxTheClipboard->SetData(new wxTextDataObject(wxString::FromUTF8(text)));
    wxTheClipboard->Close();
    return true;
}
