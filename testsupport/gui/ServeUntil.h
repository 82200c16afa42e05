#pragma once
// Runs the window's events until Done holds, for tests whose answer comes from another thread
// (a broker, a publisher); false after the timeout.

#include <QApplication>
#include <chrono>
#include <functional>
#include <thread>

inline bool ServeUntil(const std::function<bool()>& Done,
                       std::chrono::milliseconds Timeout = std::chrono::seconds(20)) {
  const auto Until = std::chrono::steady_clock::now() + Timeout;
  while (!Done()) {
    if (std::chrono::steady_clock::now() >= Until) return false;
    QApplication::processEvents(QEventLoop::AllEvents, 10);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}
