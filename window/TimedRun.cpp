/*
 * Keeps a timed run's counts around an optional schedule, whose presence is what marks the run as
 * going.
 */
#include "TimedRun.h"

#include <string>

void TTimedRun::Start(TClock::time_point Now, TClock::duration Interval) {
  FSchedule.emplace(Now, Interval);
  FInterval = Interval;
  FScans = 0;
  FFailed = 0;
  FLastLate = 0;
}

void TTimedRun::Stop() {
  // Copied out before the reset below destroys the schedule and its count.
  if (FSchedule) FLastLate = FSchedule->LateStarts();
  FSchedule.reset();
}

TTimedRun::TClock::time_point TTimedRun::NextStart(TClock::time_point Now) {
  return FSchedule ? FSchedule->NextStart(Now) : Now;
}

void TTimedRun::ScanMade(TClock::time_point Start, bool Ok) {
  if (FScans == 0) FFirstStart = Start;
  FLastStart = Start;
  ++FScans;
  if (!Ok) ++FFailed;
}

double TTimedRun::AchievedRate() const {
  const std::chrono::duration<double> Span = FLastStart - FFirstStart;
  // N scans span N - 1 intervals: 11 scans whose starts lie 1 s apart overall give 10 per second.
  // A zero span would divide by zero.
  if (FScans < 2 || Span.count() <= 0) return 0;
  return static_cast<double>(FScans - 1) / Span.count();
}

std::string IntervalText(std::chrono::milliseconds Interval) {
  const long long Ms = Interval.count();
  if (Ms < 1000) return std::to_string(Ms) + " ms";
  // Whole seconds, or up to three decimals without trailing zeros.
  std::string Text = std::to_string(Ms / 1000);
  if (Ms % 1000 != 0) {
    // Adding 1000 keeps leading zeros: 1050 ms gives "1050", then "050", then "05", so "1.05 s".
    std::string Digits = std::to_string(1000 + Ms % 1000).substr(1);
    while (Digits.back() == '0') Digits.pop_back();
    Text += '.' + Digits;
  }
  return Text + " s";
}
