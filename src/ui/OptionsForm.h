#pragma once
// Builds the Options pages' controls one row at a time, each tied to its
// field of OptionsChoices: a control starts from its field and Store() puts
// every control's value back. Controls are created in visual order, which
// is also the keyboard order.
#include "ui/OptionsApply.h"

#include <array>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

class wxButton;
class wxCheckBox;
class wxChoice;
class wxControl;
class wxSizer;
class wxStaticText;
class wxTextCtrl;
class wxWindow;

// Drop-down items from numbers, each printed with `format` ("%d ms").
template <size_t N>
std::vector<std::string> NumberItems(const std::array<int, N>& values, const char* format)
{
    std::vector<std::string> items;
    for (int v : values) {
        char text[32];
        std::snprintf(text, sizeof text, format, v);
        items.push_back(text);
    }
    return items;
}

class OptionsForm {
public:
    explicit OptionsForm(OptionsChoices& choices) : choices_(choices) {}

    OptionsChoices& Choices() { return choices_; }

    // A page of the notebook with its vertical sizer; rows go into Sizer().
    wxWindow* StartPage(wxWindow* notebook);
    wxSizer* Sizer() const { return sizer_; }
    wxWindow* Page() const { return page_; }

    wxStaticText* Note(int id, const char* text);
    wxCheckBox* Check(int id, const char* label, bool& value);
    // A label and a drop-down list on one row; the items are not translated.
    wxChoice* Choice(int labelId, const char* label, int id, const std::vector<std::string>& items, int& item);
    // A label and an edit on one row.
    wxTextCtrl* Edit(int labelId, const char* label, int id, std::string& text, long style = 0);
    // A button at the end of the last labelled row, or on a row of its own.
    wxButton* Button(int id, const char* label, bool besideLast);

    // Every control back into its field.
    void Store();
    // After translation: each control's accessible name becomes its label.
    void NameControls();

private:
    // Lists keep their own width; edits take the rest of the row.
    wxSizer* Row(wxStaticText* label, wxWindow* control, bool stretch);

    OptionsChoices& choices_;
    wxWindow* page_ = nullptr;
    wxSizer* sizer_ = nullptr;
    wxSizer* lastRow_ = nullptr;
    std::vector<std::function<void()>> stores_;
    struct Named {
        wxWindow* control;
        wxControl* label;  // the control itself for check boxes and buttons
    };
    std::vector<Named> named_;
};

// The page builders, in tab order; each fills the page StartPage made.
void BuildPlaybackPage(OptionsForm& form);
void BuildRecordingPage(OptionsForm& form);
void BuildDownloadsPage(OptionsForm& form);
void BuildSpeechPage(OptionsForm& form);
void BuildMovementPage(OptionsForm& form);
void BuildEffectsPage(OptionsForm& form);
void BuildAdvancedPage(OptionsForm& form);
void BuildYouTubePage(OptionsForm& form);
void BuildSoundTouchPage(OptionsForm& form);
void BuildSpeedyPage(OptionsForm& form);
void BuildSignalsmithPage(OptionsForm& form);
void BuildMidiPage(OptionsForm& form);
