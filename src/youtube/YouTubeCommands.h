#pragma once
// The Help menu's YouTube commands: the extractor self-test and clearing the cache.
class wxWindow;

void TestYouTube(wxWindow* owner);
void ClearCacheCommand(wxWindow* owner);
