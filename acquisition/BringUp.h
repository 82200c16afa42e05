#pragma once
// Start-up of the board: find it, check its family, calibrate, configure, prepare the fast
// scan, and hand back the status line and, on success, every channel's bar range.

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "ChannelRange.h"
#include "DeviceLibrary.h"

// The step at which a bring-up stopped, so callers can tell failures apart without parsing
// the status text.
enum TBringUpFailure {
  bfNone,
  bfLibrary,   // the device library could not be bound
  bfResolve,   // no board resolved
  bfQuery,     // QueryDeviceInfo failed
  bfProduct,   // a board outside the family
  bfFastScan,  // ADC_InitFastITScanV failed
};

struct TBringUpResult {
  uint32_t DeviceIndex;  // as resolved, also after a later step failed
  std::string StatusText;
  std::optional<std::array<TChannelRange, ChannelCount>> Ranges;  // only on success
  TBringUpFailure Failure;
  uint32_t ProductId = 0;  // as the board reported it, once queried
};

// The product IDs of the supported board family.
bool IsSupportedProductId(uint32_t ProductId);

// Stops at the first failure it tests for; nothing is retried. Results of ADC_SetCal and
// ADC_SetConfig are deliberately not examined: only ADC_InitFastITScanV decides.
TBringUpResult BringUp(TDeviceLibrary& Library);
