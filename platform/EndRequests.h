// The system's requests that the program end in order: SIGINT, SIGTERM and SIGHUP on POSIX
// systems, the end of the user's session (log off, shut down) on Windows.
#pragma once

#include <functional>
#include <memory>

class TEndRequests {
 public:
  // Status is the exit status the request stands for: 128 + the signal's number, or 0 for the
  // session's end. Now is true when the program may be ended as soon as Handler returns (the
  // session's end), so what must be done has to be done within it; otherwise the handler runs
  // from the event loop, after the signal. Signals are caught from here on; one that comes
  // before an event loop runs is handed over once one does.
  using THandler = std::function<void(int Status, bool Now)>;
  explicit TEndRequests(THandler Handler);
  ~TEndRequests();
  TEndRequests(const TEndRequests&) = delete;
  TEndRequests& operator=(const TEndRequests&) = delete;

  // No more requests reach the handler. While Ending, the signals stay caught and are ignored,
  // so one more cannot cut the orderly end short; otherwise their earlier handling comes back.
  void Stop(bool Ending);

 private:
  struct TState;
  std::unique_ptr<TState> FState;
};
