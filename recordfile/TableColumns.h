#pragma once
// A recording's columns from the channel table, for both programs: each column named after its
// channel and holding its unit, or volts when asked, with what the sidecar says of it.

#include <vector>

#include "ChannelTable.h"
#include "RecordingMeta.h"
#include "RowFormat.h"

struct TTableColumns {
  std::vector<TRowColumn> Rows;
  std::vector<TColumnMeta> Meta;
};

// With Volts the columns keep their names and hold volts, with no limits in a unit.
TTableColumns ColumnsOf(const TChannelTable& Table, const std::vector<int>& Channels, bool Volts);
