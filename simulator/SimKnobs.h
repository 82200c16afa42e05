#pragma once
// The simulated board's knobs, read once from the environment when the library is loaded.
// They are the simulated hardware's settings for tests and demos, not the program's.
//
//   ORVANE_SIM_BOARD=none          no board attached ("present", the default, attaches one)
//   ORVANE_SIM_PID=805E            product ID in hexadecimal (default 8059)
//   ORVANE_SIM_FAIL=Op:code,...    the named operations return code (decimal, 0..4294967295)
//                                  at once, without doing their work
//   ORVANE_SIM_READINGS=1.5,-,nan  fixed readings repeated over the channels; "-" leaves a
//                                  channel unwritten; nan, inf, -inf allowed
//   ORVANE_SIM_RAMP=0.25           instead of the live signals, a sawtooth over -10..10 V that
//                                  moves that many volts per scan (any finite number; negative
//                                  falls): channel c at the board's n-th fast scan reads
//                                  ((n × step + c × 0.5) mod 20) - 10 (SimRampReading), n
//                                  counted from 0 since the library was loaded, whatever the
//                                  channel's range. ORVANE_SIM_READINGS wins: with both set the
//                                  readings are fixed and one line says the ramp is ignored
//   ORVANE_SIM_SCAN_MS=200         each fast scan takes that long (at most 60000)
//   ORVANE_SIM_TRACE=1             every call is written to standard error ("0" is off)
//
// An empty variable counts as unset. A malformed value is reported in one line, escaped where
// it is not printable ASCII, and leaves that knob at its default.

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "OrvaneOperations.h"

struct TSimKnobs {
  bool BoardPresent = true;
  uint32_t ProductId = 0x8059;
  std::array<std::optional<uint32_t>, OperationCount> Failures{};  // by TOrvaneOperation
  std::vector<std::optional<double>> Readings;                     // empty: live signals
  std::optional<double> RampStep;  // volts per scan; only without Readings
  std::chrono::milliseconds ScanTime{0};
  bool Trace = false;
};

// Value of an environment variable, or null when unset.
using TEnvironmentLookup = std::function<const char*(const char* Name)>;
// Receives one line of diagnostics, without the line break.
using TSimLog = std::function<void(std::string_view Line)>;

TSimKnobs ReadSimKnobs(const TEnvironmentLookup& Lookup, const TSimLog& Log);
