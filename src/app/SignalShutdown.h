#pragma once
// SIGTERM, SIGINT and SIGHUP end the program through its normal shutdown,
// also while a message box, a file chooser or another modal window is open.
void InstallShutdownSignals();
