#pragma once
// What the chart and the statistics show: the scans of one source, the board live or a
// recording read back. The views read either the same way; opening a recording puts its source
// in the live one's place, and closing it puts the live one back.

#include <array>
#include <cstdint>
#include <string>

#include "ChannelRange.h"

class TChannelStatistics;
class TChannelTable;
class TScanHistory;

class TScanSource {
 public:
  virtual ~TScanSource() = default;

  // The scans held: null while the source keeps none (the live one keeps them from the first
  // time the chart is shown on).
  virtual const TScanHistory* History() const = 0;
  // The names, units, scaling and limits each channel is shown with.
  virtual const TChannelTable& Table() const = 0;
  // The history column of each channel, -1 for a channel the source has not.
  virtual const std::array<int, ChannelCount>& Columns() const = 0;
  // The time axis' elapsed 0:00, in the history's times.
  virtual int64_t OriginUs() const = 0;
  // Every channel's figures in its unit: the live run's since their reset, a recording's over
  // the whole file.
  virtual const TChannelStatistics& Statistics() const = 0;
  // Holds every scan it will ever hold (a file), so the chart offers a slider over the whole;
  // a live source grows.
  virtual bool Complete() const = 0;
  // What the status bar says of it in place of the run's state; empty for the live board.
  virtual std::string Caption() const = 0;
};
