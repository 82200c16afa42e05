#pragma once
// The recorder's threads are born with the stop signals blocked, so they reach the scanning
// thread, whose wait for the next slot they are meant to cut short.

#include <thread>
#include <utility>

#ifndef _WIN32
#include <signal.h>
#endif

template <class F>
std::thread StartWithoutStopSignals(F Function) {
#ifdef _WIN32
  return std::thread(std::move(Function));
#else
  sigset_t Stops, Before;
  sigemptyset(&Stops);
  for (const int Signal : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&Stops, Signal);
  pthread_sigmask(SIG_BLOCK, &Stops, &Before);
  std::thread Thread(std::move(Function));
  pthread_sigmask(SIG_SETMASK, &Before, nullptr);
  return Thread;
#endif
}
