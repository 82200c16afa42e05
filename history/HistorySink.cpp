#include "HistorySink.h"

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
  // A failed scan's mask is empty; it is asked all the same, so a frame's readings are never read
  // for what the board did not write.
  const TWrittenChannels Written = Frame.Ok ? Frame.Written : TWrittenChannels();
  FHistory.Append(TimeUs, UtcMs, std::span<const double>(Frame.Readings), Written, FBreak);
  FBreak = false;
}
