#pragma once
// The Scheduler dialog (Ctrl+S) and its Add/Edit event dialog.
class wxWindow;

void ShowSchedulerDialog(wxWindow* owner);
