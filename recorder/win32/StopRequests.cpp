#include "StopRequests.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <algorithm>
#include <atomic>

// Windows 10 1803 and later; older systems refuse it and get a timer of the usual resolution.
#ifndef CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
#define CREATE_WAITABLE_TIMER_HIGH_RESOLUTION 0x00000002
#endif

namespace {

std::atomic<int> First{srNone};
// Set by the console handler, so a sleeping run wakes at once.
std::atomic<HANDLE> StopEvent{nullptr};

// Runs on a thread of its own that the system starts for each console event.
BOOL WINAPI OnConsoleEvent(DWORD Event) {
  const bool Interrupt = Event == CTRL_C_EVENT || Event == CTRL_BREAK_EVENT;
  int None = srNone;
  First.compare_exchange_strong(None, Interrupt ? srInterrupt : srTerminate);
  SetEvent(StopEvent.load());
  if (Interrupt) return TRUE;  // handled: the process goes on and finishes its run
  // After a close, logoff or shutdown event the system ends the process as soon as this
  // returns; waiting here lets the run release the board and exit with its own status.
  Sleep(INFINITE);
  return TRUE;
}

}  // namespace

void InstallStopRequests() {
  if (StopEvent.load() == nullptr) StopEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
}

TStopRequest StopRequest() { return static_cast<TStopRequest>(First.load()); }

void SleepUntilStopRequest(std::chrono::steady_clock::time_point Deadline) {
  using TTicks = std::chrono::duration<LONGLONG, std::ratio<1, 10000000>>;  // 100 ns
  const auto Left = std::chrono::ceil<TTicks>(Deadline - std::chrono::steady_clock::now());
  if (Left.count() <= 0 || First.load() != srNone) return;
  const HANDLE Stop = StopEvent.load();
  HANDLE Timer = CreateWaitableTimerExW(nullptr, nullptr, CREATE_WAITABLE_TIMER_HIGH_RESOLUTION,
                                        TIMER_ALL_ACCESS);
  if (Timer == nullptr) Timer = CreateWaitableTimerExW(nullptr, nullptr, 0, TIMER_ALL_ACCESS);
  LARGE_INTEGER Due;
  Due.QuadPart = -Left.count();  // negative: relative to now
  if (Timer == nullptr || !SetWaitableTimer(Timer, &Due, 0, nullptr, nullptr, FALSE)) {
    const auto Millis = std::min<long long>(
        std::chrono::ceil<std::chrono::milliseconds>(Left).count(), INFINITE - 1);
    if (Stop != nullptr)
      WaitForSingleObject(Stop, static_cast<DWORD>(Millis));
    else
      Sleep(static_cast<DWORD>(Millis));
  } else {
    const HANDLE Waits[] = {Timer, Stop};
    WaitForMultipleObjects(Stop != nullptr ? 2 : 1, Waits, FALSE, INFINITE);
  }
  if (Timer != nullptr) CloseHandle(Timer);
}
