#pragma once
// What a scan session hands on: each scan as one frame, to every sink attached. A sink is told
// when it joins (Begin) and when it leaves or the session ends (End), and sees every scan in
// between, a Scan press or a timed one, on the session's thread.

#include <array>
#include <chrono>
#include <cstdint>
#include <string>

#include "ChannelRange.h"
#include "WrittenChannels.h"

struct TScanFrame {
  uint64_t Index = 0;  // scans since the bring-up, failed ones included
  std::chrono::steady_clock::time_point SlotStart{};  // when it was due (a press: when pressed)
  std::chrono::steady_clock::time_point Completed{};
  std::chrono::system_clock::time_point CompletedUtc{};
  bool Ok = false;
  std::string StatusText;  // the board's text for a failed scan
  // Only meaningful when Ok. A channel the board did not write has its Written bit clear and
  // its reading NaN; what to make of it is decided by the bit, never by the reading.
  std::array<double, ChannelCount> Readings{};
  TWrittenChannels Written;  // none when !Ok
};

class TScanSink {
 public:
  virtual ~TScanSink() = default;
  // NextIndex is the index the sink's first frame will carry.
  virtual void Begin(uint64_t NextIndex) { (void)NextIndex; }
  virtual void Scan(const TScanFrame& Frame) = 0;
  virtual void End() {}
};
