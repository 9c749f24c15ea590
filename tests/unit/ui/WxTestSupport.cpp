/*
 * Starts wx once for the whole test program through a googletest global environment, but only when
 * a display variable is set, and records the result in g_wxReady for WxTest::SetUp to skip on. The
 * helpers drive real windows without running an event loop. ModalAnswers intercepts modal dialogs,
 * PressKey builds a key event from a GTK key symbol and its physical key, and Click and
 * ClickCheckBox send command events straight to the handlers. AccessibleNameOf reads the ATK name
 * GTK gives a widget.
 */
#include "unit/ui/WxTestSupport.h"

#include <gtk/gtk.h>
#include <wx/wx.h>

#include <cstdlib>
#include <memory>

namespace {

// Set only by the environment: false when no display was found or wxInitialize failed.
bool g_wxReady = false;

class WxEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        // Without either variable GTK has no display to open, so wx is never started and every
        // WxTest case skips.
        if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY"))
            return;
        wxApp::SetInstance(new wxApp);  // a GUI app object, so GTK gets its display
        g_wxReady = wxInitialize();
    }
    void TearDown() override
    {
        if (g_wxReady)
            wxUninitialize();
        g_wxReady = false;
    }
};

// Registering from a static initializer makes googletest run SetUp before the first test and
// TearDown after the last; googletest owns the environment from here on.
[[maybe_unused]] const ::testing::Environment* const g_environment =
    ::testing::AddGlobalTestEnvironment(new WxEnvironment);

// The first physical key that carries the symbol, as GTK reports it.
unsigned HardwareKeycode(uint32_t keysym)
{
    // GDK allocates the entry array and the caller frees it with g_free. When no key carries the
    // symbol, the keycode stays 0.
    GdkKeymapKey* keys = nullptr;
    gint count = 0;
    unsigned keycode = 0;
    if (gdk_keymap_get_entries_for_keyval(gdk_keymap_get_for_display(gdk_display_get_default()), keysym,
                                          &keys, &count) && count > 0)
        keycode = keys[0].keycode;
    g_free(keys);
    return keycode;
}

}  // namespace

void WxTest::SetUp()
{
    if (!g_wxReady)
        GTEST_SKIP() << "no display for wx";
}

ModalAnswers::ModalAnswers(std::function<int(wxDialog*)> answer) : answer_(std::move(answer))
{
    Register();
}

ModalAnswers::~ModalAnswers()
{
    Unregister();
}

int ModalAnswers::Enter(wxDialog* dialog)
{
    // Message boxes are recorded by caption, text and style and answered with OK, without counting
    // in dialogsAnswered. Every other dialog is counted and passed to answer_, or gets wxID_CANCEL
    // when no answer function was given.
    if (auto* box = dynamic_cast<wxMessageDialog*>(dialog)) {
        messages.push_back({Utf8(box->GetTitle()), Utf8(box->GetMessage()), box->GetMessageDialogStyle()});
        return wxID_OK;
    }
    ++dialogsAnswered;
    return answer_ ? answer_(dialog) : wxID_CANCEL;
}

bool PressKey(wxWindow* target, uint32_t keysym, int wxKeyCode, int modifiers)
{
    wxKeyEvent event(wxEVT_KEY_DOWN);
    event.m_keyCode = wxKeyCode;
    // The raw code carries the X key symbol and the raw flags the physical key, so handlers that
    // read raw values see what GTK would have sent.
    event.m_rawCode = keysym;
    event.m_rawFlags = HardwareKeycode(keysym);
    event.SetControlDown((modifiers & wxMOD_CONTROL) != 0);
    event.SetAltDown((modifiers & wxMOD_ALT) != 0);
    event.SetShiftDown((modifiers & wxMOD_SHIFT) != 0);
    event.SetMetaDown((modifiers & wxMOD_META) != 0);
    event.SetEventObject(target);
    event.SetId(target->GetId());
    // HandleWindowEvent returns true only when some handler processed the event without skipping
    // it.
    return target->HandleWindowEvent(event);
}

void Click(wxWindow* button)
{
    // The event goes straight to the window's handlers, so no native click happens and the
    // widget's own state stays as it was.
    wxCommandEvent event(wxEVT_BUTTON, button->GetId());
    event.SetEventObject(button);
    button->HandleWindowEvent(event);
}

bool ClickOk(wxDialog* dialog)
{
    // Runs before the dialog's own handler, only when nothing stopped the click.
    auto reached = std::make_shared<bool>(false);
    // The shared flag outlives this call because the binding stays on the dialog. Skip passes the
    // click on, so the dialog's own OK handling still runs after this one.
    dialog->Bind(
        wxEVT_BUTTON,
        [reached](wxCommandEvent& event) {
            *reached = true;
            event.Skip();
        },
        wxID_OK);
    // The dialog must have a child window with the id wxID_OK.
    Click(dialog->FindWindow(wxID_OK));
    return *reached;
}

void ClickCheckBox(wxWindow* checkBox, bool checked)
{
    auto* box = wxDynamicCast(checkBox, wxCheckBox);
    ASSERT_NE(box, nullptr);
    // The value is set first so handlers reading the box see the new state; the event is then sent
    // by hand with the matching int.
    box->SetValue(checked);
    wxCommandEvent event(wxEVT_CHECKBOX, box->GetId());
    event.SetInt(checked ? 1 : 0);
    event.SetEventObject(box);
    box->HandleWindowEvent(event);
}

std::string AccessibleNameOf(wxWindow* control)
{
    // For a list box the handle is a scrolled window, and the name sits on its child view. A
    // missing widget, accessible object or name gives an empty string.
    GtkWidget* widget = static_cast<GtkWidget*>(control->GetHandle());
    if (widget && GTK_IS_SCROLLED_WINDOW(widget))
        widget = gtk_bin_get_child(GTK_BIN(widget));
    AtkObject* accessible = widget ? gtk_widget_get_accessible(widget) : nullptr;
    const char* name = accessible ? atk_object_get_name(accessible) : nullptr;
    return name ? name : "";
}
