#pragma once
// SIGINT and SIGTERM ask a run to stop rather than end the process, so the scan in progress
// finishes, its row is written and the board is released; a second signal changes nothing.
// A broken pipe and an exceeded file size limit become write errors instead of signals.

// Installs the handlers; call once, before touching the board.
void InstallStopSignals();
// The first stop signal received, or 0.
int StopSignal();
