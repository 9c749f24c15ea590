#include "app/Startup.h"

#include "app/InstanceBatch.h"
#include "app/Lifecycle.h"
#include "app/MainFrame.h"
#include "app/SignalShutdown.h"
#include "app/SingleInstance.h"
#include "desktop/FileAssociations.h"
#include "hotkeys/Hotkeys.h"
#include "i18n/Translations.h"
#include "i18n/TranslateWx.h"
#include "log/Log.h"
#include "net/HttpClient.h"
#include "platform/Paths.h"
#include "playback/PlaybackSession.h"
#include "playlist/Playlist.h"
#include "storage/IniFile.h"
#include "storage/Settings.h"
#include "ui/Accessibility.h"
#include "ui/MessageBox.h"
#include "update/ReleaseKey.h"
#include "video/HybridVideo.h"
#include "youtube/Extractor.h"
#include "youtube/YouTubeCache.h"

#include <wx/app.h>
#include <wx/log.h>

#include <gdk/gdk.h>

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace {

class CorvaneApp : public wxApp {
public:
    bool OnInit() override { return true; }  // the window is made by RunCorvane
};

void ShowStartError(const char* text)
{
    ShowMessageBox(wxString::FromUTF8(Translate(text)), "Corvane", wxOK | wxICON_ERROR);
}

constexpr int kHandOverWaitMs = 10000;

// The running instance may still be starting: its listener comes up with
// its window. Wait for it a while before giving up.
HandOverResult HandOverLaunch(const std::vector<std::string>& files)
{
    const std::vector<InstanceRecord> records = RecordsForLaunch(files);
    HandOverResult result = HandOverResult::NoListener;
    for (int waited = 0; waited <= kHandOverWaitMs; waited += 100) {
        result = SendToRunningInstance(records);
        if (result != HandOverResult::NoListener)
            return result;
        usleep(100 * 1000);
    }
    return result;
}

int ReportFailedHandOver(int argc, char** argv, HandOverResult why)
{
    BuildTranslationTables();
    const std::string language = IniReadString(SettingsFilePath(), "General", "Language", "", 8);
    SetLanguage(language.empty() ? SystemLanguageCode() : language);
    const char* text = why == HandOverResult::NoListener
                           ? "Corvane is already running but does not answer, so the files were not handed over to it."
                           : "Corvane is already running but did not take the files handed over to it.";
    std::fprintf(stderr, "Corvane: %s\n", Translate(text));
    Log("START", text);
    LogStop();
    wxApp::SetInstance(new CorvaneApp);
    if (!wxEntryStart(argc, argv))
        return 1;
    wxTheApp->CallOnInit();
    InstallShutdownSignals();
    ShowStartError(text);
    wxTheApp->OnExit();
    wxEntryCleanup();
    return 1;
}

}  // namespace

int RunCorvane(int argc, char** argv)
{
    LogStart();
    // Only a build made for the tests lets them serve over TLS from an
    // authority of their own.
    if (const char* ca = std::getenv("CORVANE_TEST_CA_FILE"); BuiltForTests() && ca && *ca)
        SetHttpTrustedCaFile(ca);

    const bool allowMultiple = IniReadInt(SettingsFilePath(), "Playback", "AllowMultipleInstances", 0) != 0;

    // Only existing paths count; switches and URLs are ignored everywhere.
    std::vector<std::string> files;
    for (int i = 1; i < argc; ++i) {
        if (PathExists(argv[i]))
            files.push_back(argv[i]);
    }

    const bool mustHandOver = !allowMultiple || !files.empty();
    const bool firstInstance = AcquireInstanceLock();
    if (!firstInstance && mustHandOver) {
        const HandOverResult handOver = HandOverLaunch(files);
        if (handOver == HandOverResult::Delivered)
            return 0;
        // Where several instances are allowed, this launch opens its own
        // window instead; otherwise it must not pretend the files arrived.
        if (!allowMultiple)
            return ReportFailedHandOver(argc, argv, handOver);
    }

    BuildTranslationTables();
    LoadSettings();
    g_settings.youTube.ytdlpPath = LocateExtractor();
    SetLanguage(g_settings.general.language);
    // Taken back at every start, so the command follows a moved executable.
    if (g_settings.playback.registerFileTypes)
        RegisterFileTypes();
    LoadHotkeys();
    CleanYouTubeWorkingState();
    InstallHybridVideo();
    if (g_settings.youTube.cacheLimitMB > 0)
        EnforceCacheLimit(g_settings.youTube.cacheLimitMB);

    for (const std::string& f : files) {
        for (std::string& entry : ExpandLaunchPath(f))
            g_playlist.entries.push_back(std::move(entry));
    }

    // The device opens while the window toolkit starts.
    BeginAudioStartup();

    // The video picture is handed to the player as an X11 window, so the
    // window layer runs on X11 (XWayland on a Wayland desktop) where it can.
    gdk_set_allowed_backends("x11,*");
    wxApp::SetInstance(new CorvaneApp);
    if (!wxEntryStart(argc, argv)) {
        std::fprintf(stderr, "Corvane: cannot open the display.\n");
        if (AudioStartup())
            AudioShutdown();
        return 1;
    }
    int exitCode = 0;
    // wx's debug chatter would mix with speech captured on standard output.
    wxLog::SetLogLevel(wxLOG_Warning);
    wxTheApp->CallOnInit();
    InstallWindowRoles();
    InstallShutdownSignals();

    ConnectMessageSinks();
    if (!EngineSteps()) {
        DisconnectMessageSinks();
        ShowStartError("Failed to create window.");
        exitCode = 1;
    } else {
        PlayCommandLineQueueEarly();
        auto* frame = new MainFrame;
        frame->Show();
        frame->RefreshTitle();
        if (g_playlist.entries.empty())
            RestoreQueueFromSettings(*frame);
        wxTheApp->OnRun();
    }
    wxTheApp->OnExit();
    wxEntryCleanup();
    ReleaseInstanceLock();
    return exitCode;
}
