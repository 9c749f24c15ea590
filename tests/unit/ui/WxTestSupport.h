#pragma once
// Real wx windows in unit tests: one wx start per test program, cases that
// skip without a display, and stand-ins for the user at modal dialogs.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <wx/modalhook.h>
#include <wx/string.h>

class wxDialog;
class wxWindow;

// Skips the case when wx could not start (no display).
class WxTest : public ::testing::Test {
protected:
    void SetUp() override;
};

// A message box that was shown.
struct ShownMessage {
    std::string caption;
    std::string text;
    long style = 0;
};

// While it lives, every modal dialog is answered instead of shown: message
// boxes are recorded and closed with OK, any other dialog goes to `answer`,
// whose result ShowModal returns. wxID_NONE from `answer` lets the dialog
// be shown for real.
class ModalAnswers : public wxModalDialogHook {
public:
    explicit ModalAnswers(std::function<int(wxDialog*)> answer = {});
    ~ModalAnswers() override;

    std::vector<ShownMessage> messages;
    int dialogsAnswered = 0;

protected:
    int Enter(wxDialog* dialog) override;
    void Exit(wxDialog*) override {}

private:
    std::function<int(wxDialog*)> answer_;
};

// A key press as GTK delivers it to a control: the X key symbol, the
// physical key that carries it, and wx's own code and modifiers (wxMOD_*).
// True when a handler took the key; false when it was left to go on.
bool PressKey(wxWindow* target, uint32_t keysym, int wxKeyCode, int modifiers = 0);

// A button or check box used as a click would: the check box takes `checked` first.
void Click(wxWindow* button);
// Clicks OK in a dialog that is not really shown. True when the click got
// through to the dialog's own OK handling, which closes it with wxID_OK.
bool ClickOk(wxDialog* dialog);
void ClickCheckBox(wxWindow* checkBox, bool checked);

// The accessible name a screen reader hears on the control's focus widget
// (the tree view inside a list box's scrolled window).
std::string AccessibleNameOf(wxWindow* control);

// A wx text as UTF-8, for comparisons with the core's strings.
inline std::string Utf8(const wxString& text)
{
    return text.utf8_string();
}
