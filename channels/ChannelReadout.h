#pragma once
// A channel's row as the window shows it, with the channel table: a plain channel (no name,
// volts) reads exactly as without a table, "Ch 5: -9.998"; a named or scaled one shows its
// name, its value in the unit and the unit, "Inlet: 101.325 kPa", by the same number rules.
// The bar keeps to the reading in volts, over the channel's input range.

#include <string_view>

#include "ChannelTable.h"
#include "ScanReadout.h"

// What a row shows of its channel besides the caption: where the reading stands against the
// limits (lsNone without one). Written is the channel's bit of the scan's mask: a channel the
// board left unwritten reads "???" at position 0, whatever Volts holds.
void TableReadoutOf(const TChannelTable& Table, int Channel, double Volts, bool Written,
                    std::string_view DecimalSeparator, TChannelReadout& Readout,
                    TLimitState& Limit);

// The words a screen reader gives for a limit state, "" within the limits.
std::string_view LimitText(TLimitState Limit);
