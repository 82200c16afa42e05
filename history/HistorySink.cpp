#include "HistorySink.h"

#include <array>
#include <cstdint>
#include <span>

#include "ScanReadout.h"

void THistorySink::Begin(uint64_t NextIndex) {
  (void)NextIndex;
  FBreak = true;
}

void THistorySink::Scan(const TScanFrame& Frame) {
  using namespace std::chrono;
  // Rounded down, so times keep their order on either side of the origin.
  const int64_t TimeUs = floor<microseconds>(Frame.Completed - FOrigin).count();
  const int64_t UtcMs = floor<milliseconds>(Frame.CompletedUtc.time_since_epoch()).count();
  static constexpr std::array<double, ChannelCount> Unwritten = [] {
    std::array<double, ChannelCount> Readings{};
    Readings.fill(ScanSentinel);
    return Readings;
  }();
  FHistory.Append(TimeUs, UtcMs, std::span<const double>(Frame.Ok ? Frame.Readings : Unwritten),
                  FBreak);
  FBreak = false;
}
