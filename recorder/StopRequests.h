#pragma once
// A stop request asks a run to stop rather than end the process, so the scan in progress
// finishes, its row is written and the board is released; a second request changes nothing.
// POSIX: SIGINT and SIGTERM, and a broken pipe and an exceeded file size limit become write
// errors instead of signals. Windows: Ctrl+C and Ctrl+Break, and the console's closing, a
// logoff or a shutdown, after which the system allows the program a few seconds only.

#include <chrono>

enum TStopRequest {
  srNone,
  srInterrupt,  // SIGINT; Ctrl+C or Ctrl+Break
  srTerminate,  // SIGTERM; the console closing, a logoff or a shutdown
};

// Installs the handlers; call once, before touching the board.
void InstallStopRequests();
// The first stop request received, or srNone.
TStopRequest StopRequest();
// Returns at Deadline on the monotonic clock, or earlier once a stop request has come.
void SleepUntilStopRequest(std::chrono::steady_clock::time_point Deadline);
