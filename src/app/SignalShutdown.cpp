#include "app/SignalShutdown.h"

#include "app/MainFrame.h"

#include <gtk/gtk.h>
#include <wx/app.h>
#include <wx/dialog.h>
#include <wx/timer.h>

#include <csignal>

namespace {

// Native boxes and choosers run loops of their own: answer them as if the
// user had closed them. Returns true when one was open.
bool EndNativeModals()
{
    bool found = false;
    GList* windows = gtk_window_list_toplevels();
    for (GList* item = windows; item; item = item->next) {
        GtkWindow* window = GTK_WINDOW(item->data);
        if (GTK_IS_DIALOG(window) && gtk_window_get_modal(window) && gtk_widget_get_visible(GTK_WIDGET(window))) {
            gtk_dialog_response(GTK_DIALOG(window), GTK_RESPONSE_DELETE_EVENT);
            found = true;
        }
    }
    g_list_free(windows);
    return found;
}

bool EndWxModals()
{
    bool found = false;
    for (wxWindow* window : wxTopLevelWindows) {
        auto* dialog = dynamic_cast<wxDialog*>(window);  // checks before it casts
        if (dialog && dialog->IsModal()) {
            dialog->EndModal(wxID_CANCEL);
            found = true;
        }
    }
    return found;
}

bool EndOpenModals()
{
    const bool native = EndNativeModals();
    const bool own = EndWxModals();
    return native || own;
}

void CloseMainWindow()
{
    if (MainFrame* frame = TheMainFrame())
        frame->Close(true);
    else if (wxTheApp)
        wxTheApp->ExitMainLoop();
}

// Code after a modal may open another one (a question after an error, say),
// so keep ending them until none is left, then close the main window from
// the outermost loop.
class ShutdownDriver : public wxTimer {
public:
    void Notify() override
    {
        if (EndOpenModals())
            return;
        Stop();
        CloseMainWindow();
    }
};

ShutdownDriver* g_driver = nullptr;  // lives until the process ends

void OnShutdownSignal(int)
{
    if (g_driver)
        return;  // already on its way out: shut down once
    g_driver = new ShutdownDriver;
    if (EndOpenModals())
        g_driver->Start(50);
    else
        CloseMainWindow();
}

}  // namespace

void InstallShutdownSignals()
{
    for (int sig : {SIGTERM, SIGINT, SIGHUP})
        wxTheApp->SetSignalHandler(sig, OnShutdownSignal);
}
