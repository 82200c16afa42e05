#pragma once
// Start-up of the board: find it, check its family, calibrate, configure, prepare the fast
// scan, and hand back the status line and, on success, every channel's bar range.

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "ChannelRange.h"
#include "DeviceLibrary.h"

struct TBringUpResult {
  uint32_t DeviceIndex;  // as resolved, also after a later step failed
  std::string StatusText;
  std::optional<std::array<TChannelRange, ChannelCount>> Ranges;  // only on success
};

// The product IDs of the supported board family.
bool IsSupportedProductId(uint32_t ProductId);

// Stops at the first failure it tests for; nothing is retried. Results of ADC_SetCal and
// ADC_SetConfig are deliberately not examined: only ADC_InitFastITScanV decides.
TBringUpResult BringUp(TDeviceLibrary& Library);
