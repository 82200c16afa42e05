#include "StopRequests.h"

#include <signal.h>
#include <time.h>

#include <atomic>

namespace {

// Read by the run's other threads too (a recording waiting for room): an atomic, which a
// handler may set as long as it is lock-free.
std::atomic<int> FirstSignal{0};
static_assert(std::atomic<int>::is_always_lock_free);

extern "C" void OnStopSignal(int Signal) {
  int None = 0;
  FirstSignal.compare_exchange_strong(None, Signal);
}

}  // namespace

void InstallStopRequests() {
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

TStopRequest StopRequest() {
  switch (FirstSignal.load()) {
    case 0:
      return srNone;
    case SIGINT:
      return srInterrupt;
    default:
      return srTerminate;
  }
}

void SleepUntilStopRequest(std::chrono::steady_clock::time_point Deadline) {
  if (FirstSignal.load() != 0) return;
  // steady_clock is CLOCK_MONOTONIC; a signal ends the sleep early with EINTR.
  const auto Since = Deadline.time_since_epoch();
  const auto Seconds = std::chrono::duration_cast<std::chrono::seconds>(Since);
  timespec Until{};
  Until.tv_sec = static_cast<time_t>(Seconds.count());
  Until.tv_nsec = static_cast<long>(
      std::chrono::duration_cast<std::chrono::nanoseconds>(Since - Seconds).count());
  ::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &Until, nullptr);
}
