#pragma once
// The "Global Hotkeys" page of the Options dialog.
class wxWindow;

// Puts the Global Hotkeys controls (check box 544, list box 540, buttons 541-543) on a page of the Options dialog, with a sizer; they act at once.
void BuildGlobalHotkeysPage(wxWindow* page);
