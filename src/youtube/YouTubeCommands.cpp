/*
 * Two Help menu commands that talk to the user only through message boxes. TestYouTube checks, in
 * order, that the extractor exists and that asking for its version gives a non-empty answer, and
 * stops with a warning or error at the first failure; otherwise it reports the version, whether
 * the video engine is available and where the log file is. ClearCacheCommand shows the cache's
 * current size in its question before anything is deleted, then reports how many files ClearCache
 * removed.
 */
#include "youtube/YouTubeCommands.h"

#include "i18n/Translations.h"
#include "log/Log.h"
#include "ui/MessageBox.h"
#include "ui/OptionsActions.h"
#include "youtube/Extractor.h"
#include "youtube/HybridStream.h"
#include "youtube/YouTubeCache.h"

#include <wx/window.h>

namespace {

std::string Text(const char* key) { return TranslateUtf8(key); }

}  // namespace

void TestYouTube(wxWindow* owner)
{
    const wxString caption = wxString::FromUTF8(Text("Test YouTube playback"));
    if (!IsYtdlpAvailable()) {
        ShowMessageBox(wxString::FromUTF8(Text("The YouTube extractor was not found. Please reinstall Corvane.")),
                       caption, wxOK | wxICON_WARNING, owner);
        return;
    }
    const ExtractorVersionResult version = ExtractorVersion();
    // A run that started but printed no version counts as a failure too, so a broken install gets
    // an error rather than the not-found warning.
    if (!version.started || version.version.empty()) {
        ShowMessageBox(
            wxString::FromUTF8(Text("The YouTube extractor was found but failed to run. Please reinstall Corvane.")),
            caption, wxOK | wxICON_ERROR, owner);
        return;
    }
    const std::string report = Text("The YouTube extractor is working.\n\n") + Text("Version: ") + version.version +
                               "\n" + Text("Video engine: ") +
                               Text(HybridStreamAvailable() ? "available" : "not available") + "\n\n" +
                               Text("If a YouTube video still fails, check the log file at:\n") + LogFilePath();
    ShowMessageBox(wxString::FromUTF8(report), caption, wxOK | wxICON_INFORMATION, owner);
}

void ClearCacheCommand(wxWindow* owner)
{
    const wxString caption = wxString::FromUTF8(Text("Clear YouTube cache"));
    const wxString question = wxString::FromUTF8(ClearCacheQuestion(CacheSize()));
    // Any answer but Yes, closing the box included, leaves the cache untouched.
    if (ShowMessageBox(question, caption, wxYES_NO | wxICON_QUESTION, owner) != wxYES)
        return;
    const int removed = ClearCache();
    ShowMessageBox(wxString::FromUTF8(ClearCacheResult(removed)), caption, wxOK | wxICON_INFORMATION, owner);
}
