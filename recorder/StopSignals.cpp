#include "StopSignals.h"

#include <signal.h>

namespace {

volatile sig_atomic_t FirstSignal = 0;

extern "C" void OnStopSignal(int Signal) {
  if (FirstSignal == 0) FirstSignal = Signal;
}

}  // namespace

void InstallStopSignals() {
  struct sigaction Action {};
  Action.sa_handler = OnStopSignal;
  sigemptyset(&Action.sa_mask);
  // Restarted writes; sleeps end early regardless, which is what wakes the run.
  Action.sa_flags = SA_RESTART;
  sigaction(SIGINT, &Action, nullptr);
  sigaction(SIGTERM, &Action, nullptr);
  signal(SIGPIPE, SIG_IGN);
  signal(SIGXFSZ, SIG_IGN);
}

int StopSignal() { return FirstSignal; }
