/*
 * The main window routes every command, timer tick and posted message on the UI thread, and it
 * carries the program's start-up and shutdown. Other threads reach it through the sinks installed
 * in RunCreationSequence. Each post becomes a wx event queued on the frame, or, while g_frame is
 * null, is parked in g_earlyEvents until the frame takes it over; g_frameMutex guards both. Menu
 * picks, keys and posted commands all end in RunCommand, which looks the id up in the command
 * table. Five timers drive the status refresh, the instance batch, the scheduler and the video
 * pointer. Files handed over by another launch arrive through the instance server listener, which
 * waits for the UI thread's answer.
 */
#include "app/MainFrame.h"

#include "app/CommandTable.h"
#include "app/Commands.h"
#include "app/InstanceBatch.h"
#include "app/KeyMapping.h"
#include "app/MessageHandlers.h"
#include "app/RecentMenu.h"
#include "app/Lifecycle.h"
#include "app/StatusView.h"
#include "app/SingleInstance.h"
#include "app/StatusBarPanel.h"
#include "desktop/MediaControl.h"
#include "hotkeys/TrayIcon.h"
#include "playback/FollowingItem.h"
#include "storage/Settings.h"
#include "i18n/TranslateWx.h"
#include "platform/Clock.h"
#include "resources/MenuTable.h"
#include "video/VideoWindow.h"

#include <wx/app.h>
#include <wx/menu.h>
#include <wx/sizer.h>

#include <algorithm>
#include <cstdint>
#include <ctime>
#include <future>
#include <mutex>
#include <vector>

namespace {

std::mutex g_frameMutex;
MainFrame* g_frame = nullptr;  // guarded by g_frameMutex for other threads
std::vector<wxEvent*> g_earlyEvents;  // posted before the window existed; same guard

wxDEFINE_EVENT(EVT_APP_MESSAGE, wxThreadEvent);

// Posted messages travel inside a wxThreadEvent; the payload is shared only
// so the event can be cloned, and is taken out once by the receiver.
struct MessageBox {
    PostedMessage message;
};

// Called with g_frameMutex held.
void Deliver(wxEvent* event)
{
    // With no window yet, the event is parked. RunCreationSequence queues the parked events in
    // order when the frame appears, and DisconnectMessageSinks deletes any that are still parked.
    if (g_frame)
        wxQueueEvent(g_frame, event);
    else
        g_earlyEvents.push_back(event);
}

void PostMessageSink(PostedMessage&& message)
{
    // The message is moved into a box shared through the event payload, and the lock is held only
    // for the hand-off.
    auto* event = new wxThreadEvent(EVT_APP_MESSAGE);
    event->SetPayload(std::make_shared<MessageBox>(MessageBox{std::move(message)}));
    std::lock_guard lock(g_frameMutex);
    Deliver(event);
}

void PostCommandSink(PostedCommand command)
{
    // Commands become ordinary menu events, so OnMenu runs them, and the extra long carries lParam
    // through to RunCommand.
    auto* event = new wxCommandEvent(wxEVT_MENU, command.id);
    event->SetExtraLong(command.lParam);
    std::lock_guard lock(g_frameMutex);
    Deliver(event);
}

int HandleInstanceRecordFromListener(const InstanceRecord& record)
{
    // The promise is shared with the queued lambda, so it stays alive even after this thread has
    // stopped waiting; a late answer then goes nowhere.
    auto reply = std::make_shared<std::promise<int>>();
    std::future<int> result = reply->get_future();
    {
        std::lock_guard lock(g_frameMutex);
        // With no window, the record is answered with 0 right away.
        if (!g_frame)
            return 0;
        g_frame->CallAfter([record, reply] {
            // The frame is looked up again when the call runs, and 0 is the answer if no frame is
            // registered by then.
            MainFrame* frame = TheMainFrame();
            reply->set_value(frame ? frame->ReceiveInstanceRecord(static_cast<unsigned>(record.kind), record.path) : 0);
        });
    }
    // The window may be busy for a moment; at exit it will never answer.
    for (int waited = 0; waited < 5000; waited += 50) {
        // The loop allows up to 100 waits of 50 ms, about five seconds in all. A stopping server
        // ends the wait early, and both that and a timeout give 0.
        if (result.wait_for(std::chrono::milliseconds(50)) == std::future_status::ready)
            return result.get();
        if (InstanceServerStopping())
            break;
    }
    return 0;
}

}  // namespace

MainFrame* TheMainFrame()
{
    return g_frame;
}

void ConnectMessageSinks()
{
    SetMessageSinks(PostMessageSink, PostCommandSink);
}

void DisconnectMessageSinks()
{
    // The sinks are detached first so nothing new gets parked; then the parked events that never
    // reached a window are deleted.
    SetMessageSinks(nullptr, nullptr);
    std::lock_guard lock(g_frameMutex);
    for (wxEvent* event : g_earlyEvents)
        delete event;
    g_earlyEvents.clear();
}

MainFrame::MainFrame()
    : wxFrame(nullptr, wxID_ANY, "Corvane", wxDefaultPosition, wxSize(500, 150)),
      statusTimer_(this, timer_id::Status),
      batchTimer_(this, timer_id::Batch),
      schedulerTimer_(this, timer_id::Scheduler),
      scheduledEndTimer_(this, timer_id::ScheduledEnd),
      pointerTimer_(this, timer_id::HidePointer)
{
    SetName("CorvaneWindow");
    Bind(wxEVT_CHAR_HOOK, &MainFrame::OnCharHook, this);
    Bind(wxEVT_MENU, &MainFrame::OnMenu, this);
    Bind(wxEVT_TIMER, &MainFrame::OnTimer, this);
    Bind(wxEVT_CLOSE_WINDOW, &MainFrame::OnClose, this);
    Bind(wxEVT_MENU_OPEN, &MainFrame::OnMenuOpen, this);
    Bind(wxEVT_SIZE, &MainFrame::OnSize, this);
    Bind(wxEVT_ICONIZE, &MainFrame::OnIconize, this);
    // The handler takes the box from the payload and passes its message to OnAppMessage; an empty
    // payload is ignored.
    Bind(EVT_APP_MESSAGE, [this](wxThreadEvent& e) {
        auto box = e.GetPayload<std::shared_ptr<MessageBox>>();
        if (box)
            OnAppMessage(box->message);
    });
    RunCreationSequence();
}

MainFrame::~MainFrame()
{
    RunShutdownSequence();
}

wxTimer& MainFrame::Timer(int id)
{
    // Any id without its own timer, timer_id::Status included, gives the status timer.
    switch (id) {
    case timer_id::Batch: return batchTimer_;
    case timer_id::Scheduler: return schedulerTimer_;
    case timer_id::ScheduledEnd: return scheduledEndTimer_;
    case timer_id::HidePointer: return pointerTimer_;
    default: return statusTimer_;
    }
}

void MainFrame::RunCreationSequence()
{
    {
        std::lock_guard lock(g_frameMutex);
        // g_frame is set and the parked events are queued under one lock. A post from another
        // thread therefore lands either in the parked list before it is drained or directly on the
        // frame, and the order is kept.
        g_frame = this;
        for (wxEvent* event : g_earlyEvents)
            wxQueueEvent(this, event);
        g_earlyEvents.clear();
    }
    ConnectMessageSinks();

    // The menu bar has to exist before WindowSteps, which ticks the Shuffle item on it.
    BuildMenuBar();

    // The video surface fills the client area above the status bar; it stays
    // hidden until a video plays.
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    videoHost_ = new wxWindow(this, wxID_ANY, wxPoint(0, 0), wxSize(100, 100));
    videoHost_->SetBackgroundColour(*wxBLACK);
    videoHost_->Hide();
    sizer->Add(videoHost_, 1, wxEXPAND);
    // The video host starts hidden, so this adds a stretch spacer of proportion 1 that takes the
    // free space above the status bar.
    sizer->AddStretchSpacer(videoHost_->IsShown() ? 0 : 1);
    statusBar_ = new StatusBarPanel(this);
    sizer->Add(statusBar_, 0, wxEXPAND);
    SetSizer(sizer);
    ConnectVideoWindow(*this);

    WindowSteps(*this);

    TranslateMenu(GetMenuBar());
    // The status tick runs every 250 ms, and OnTimer saves the queue on every fourth tick.
    statusTimer_.Start(250);
    schedulerTimer_.Start(SchedulerCheckIntervalMs());
    // The start tick is taken before the instance server starts below, so it is already set when
    // the first file from another launch is received.
    g_instanceBatch.startTick = TickCount();
    StartBackgroundChecks(*this);
    StartInstanceServer(HandleInstanceRecordFromListener);
    // Playing may show a box: that belongs in the running loop, where the
    // window exists and signals are heard, not inside its construction.
    CallAfter([this] {
        // Each step checks again that this frame is still the registered one, in case the frame
        // was shut down before or during the notices.
        if (TheMainFrame() != this)
            return;
        ShowStartupNotices(*this);
        if (TheMainFrame() != this)
            return;
        PlayCommandLineQueue(*this);
        RefreshStatus();
    });
    // The media-control bus costs tens of milliseconds: it comes up once the
    // first item has started (or while a start-up notice is shown).
    CallAfter([this] {
        if (TheMainFrame() != this)
            return;
        StartMediaControl();
        RefreshMediaControl(true);
    });
    RefreshStatus();
}

void MainFrame::RunShutdownSequence()
{
    // The guard makes the sequence run once: OnClose runs it, and the destructor's call then
    // returns at once.
    if (shutDown_)
        return;
    shutDown_ = true;
    // The instance server stops first so no further file hand-over is queued, and the timers stop
    // before ShutdownSteps takes down what their handlers use.
    StopInstanceServer();
    statusTimer_.Stop();
    schedulerTimer_.Stop();
    scheduledEndTimer_.Stop();
    batchTimer_.Stop();
    pointerTimer_.Stop();
    ShutdownSteps(*this);
    // The sinks are detached before g_frame is cleared, so a post that arrives after this point is
    // dropped rather than parked.
    SetMessageSinks(nullptr, nullptr);
    std::lock_guard lock(g_frameMutex);
    g_frame = nullptr;
}

void MainFrame::BuildMenuBar()
{
    auto* bar = new wxMenuBar;
    // Items are added in the table's order. A SubMenuBegin redirects appends into a new submenu
    // until SubMenuEnd attaches it under its title and stores it as recentMenu_.
    for (const MenuDef& def : MainMenuBar()) {
        auto* menu = new wxMenu;
        wxMenu* target = menu;
        wxString subTitle;
        wxMenu* sub = nullptr;
        for (const MenuItemDef& item : def.items) {
            switch (item.kind) {
            case MenuItemKind::Command: target->Append(item.id, wxString::FromUTF8(item.text)); break;
            case MenuItemKind::Check: target->AppendCheckItem(item.id, wxString::FromUTF8(item.text)); break;
            case MenuItemKind::Separator: target->AppendSeparator(); break;
            case MenuItemKind::Disabled: target->Append(wxID_ANY, wxString::FromUTF8(item.text))->Enable(false); break;
            case MenuItemKind::SubMenuBegin:
                sub = new wxMenu;
                subTitle = wxString::FromUTF8(item.text);
                target = sub;
                break;
            case MenuItemKind::SubMenuEnd:
                menu->AppendSubMenu(sub, subTitle);
                recentMenu_ = sub;
                target = menu;
                break;
            }
        }
        // The first top-level menu built becomes fileMenu_, and opening it triggers the
        // recent-files rebuild.
        if (!fileMenu_)
            fileMenu_ = menu;
        bar->Append(menu, wxString::FromUTF8(def.title));
    }
    SetMenuBar(bar);
}

void MainFrame::OnCharHook(wxKeyEvent& event)
{
    // Alt+F4 closes the window the same way where no window manager does it.
    if (event.GetKeyCode() == WXK_F4 && event.GetModifiers() == wxMOD_ALT) {
        Close(true);
        return;
    }
    // Escape in fullscreen runs the Fullscreen command, the same route its menu item takes.
    if (event.GetKeyCode() == WXK_ESCAPE && event.GetModifiers() == wxMOD_NONE && VideoFullscreen()) {
        RunCommand(cmd::Fullscreen, 0);
        return;
    }
    const int id = AcceleratorForKey(event);
    // Keys without an accelerator are skipped on, so normal key handling still sees them.
    if (id == 0) {
        event.Skip();
        return;
    }
    RunCommand(id, 0);
}

void MainFrame::OnMenu(wxCommandEvent& event)
{
    RunCommand(event.GetId(), event.GetExtraLong());
}

void MainFrame::RunCommand(int id, long lParam)
{
    // An id with no route is ignored, but the following item is still refreshed.
    if (const CommandRoute* route = FindCommandRoute(id))
        route->run(*this, id, lParam);
    // Any command may change which item comes next.
    RefreshFollowingItem();
}

void MainFrame::OnTimer(wxTimerEvent& event)
{
    switch (event.GetId()) {
    case timer_id::Status:
        RefreshFollowingItem();
        RefreshStatus();
        // At 250 ms per tick, every fourth tick saves the queue, about once a second.
        if (++statusTicks_ % 4 == 0)
            SaveQueueWhenChanged();
        break;
    case timer_id::Batch:
        FlushPendingBatch();
        break;
    case timer_id::Scheduler:
        // The scheduler is checked against the wall clock in seconds since the epoch.
        CheckSchedule(static_cast<int64_t>(std::time(nullptr)), SchedulerHostHere(), SchedulerMinuteMs());
        RefreshStatus();
        break;
    case timer_id::ScheduledEnd:
        scheduledEndTimer_.Stop();
        EndScheduledEvent(SchedulerHostHere());
        RefreshStatus();
        break;
    case timer_id::HidePointer:
        HideVideoPointer(*this);
        break;
    }
}

SchedulerHost MainFrame::SchedulerHostHere()
{
    // The host's end callback restarts the one-shot end timer with the delay clamped to the range
    // 1 to INT32_MAX ms, so 0 becomes 1 ms and 3,000,000,000 becomes 2,147,483,647.
    return LiveSchedulerHost([this](int64_t ms) {
        scheduledEndTimer_.Stop();
        scheduledEndTimer_.StartOnce(static_cast<int>(std::clamp<int64_t>(ms, 1, INT32_MAX)));
    });
}

void MainFrame::OnClose(wxCloseEvent&)
{
    // Every way out (Alt+F4, File > Exit, the tray's Exit, a signal) ends here.
    RunShutdownSequence();
    // The window is destroyed right after the shutdown sequence, and the destructor's own shutdown
    // call then finds the work already done.
    Destroy();
    // The main window's end is the program's end; don't wait for an idle turn.
    wxTheApp->ExitMainLoop();
}

void MainFrame::OnMenuOpen(wxMenuEvent& event)
{
    // Opening the first top-level menu or the recent submenu rebuilds the recent list, so it is
    // current when seen.
    if (event.GetMenu() == fileMenu_ || event.GetMenu() == recentMenu_)
        RebuildRecentMenu();
    event.Skip();
}

void MainFrame::OnSize(wxSizeEvent& event)
{
    event.Skip();
}

void MainFrame::OnIconize(wxIconizeEvent& event)
{
    // With minimise-to-tray on, minimising also hides the window to the tray, except during
    // shutdown.
    if (event.IsIconized() && g_settings.playback.minimizeToTray && !shutDown_)
        HideToTray(this);
    event.Skip();
}

void MainFrame::OnAppMessage(PostedMessage& message)
{
    HandleAppMessage(*this, message);
}

int MainFrame::ReceiveInstanceRecord(unsigned kind, const std::string& path)
{
    // A bring-forward request only raises the window. Kinds other than the two file kinds are
    // acknowledged with 1 and otherwise ignored.
    if (kind == static_cast<unsigned>(InstanceKind::BringForward)) {
        BringForward();
        return 1;
    }
    if (kind != static_cast<unsigned>(InstanceKind::FirstFile) &&
        kind != static_cast<unsigned>(InstanceKind::FurtherFile))
        return 1;
    const ReceiveResult r = ReceiveFileFromQueueOwner(path);
    // Restarting pushes the flush back to the new delay given by the batch logic.
    if (r.restartTimer) {
        batchTimer_.Stop();
        // A zero period still waits for the next turn of the event loop.
        batchTimer_.StartOnce(std::max<int>(1, static_cast<int>(r.timerMs)));
    }
    return 1;
}

void MainFrame::FlushPendingBatch()
{
    // The timer is stopped first, so no tick is left pending after this flush.
    batchTimer_.Stop();
    PlayPendingBatch(*this);
}

void MainFrame::BringForward()
{
    // RestoreFromTray comes first, for a window hidden in the tray; then minimising is undone and
    // the window is shown, raised and focused.
    RestoreFromTray(this);
    if (IsIconized())
        Iconize(false);
    Show();
    Raise();
    SetFocus();
}

void MainFrame::RefreshStatus()
{
    RefreshStatusBar(*this);
    // Status refreshes pass false to RefreshMediaControl, while title refreshes pass true.
    RefreshMediaControl(false);
}

void MainFrame::RefreshTitle()
{
    RefreshWindowTitle(*this);
    RefreshMediaControl(true);
}

void MainFrame::RebuildRecentMenu()
{
    RebuildRecentFilesMenu(*this, recentMenu_);
}
