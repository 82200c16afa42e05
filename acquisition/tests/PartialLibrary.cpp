// A device library that lacks ADC_GetFastITScanV, for the binding's refusal.

#include "OrvaneApi.h"

extern "C" {
ORVANE_API uint32_t ORVANE_CALL ResolveDeviceIndex(uint32_t) { return 0; }
ORVANE_API uint32_t ORVANE_CALL QueryDeviceInfo(uint32_t, uint32_t*, void*, void*, void*, void*) {
  return 0;
}
ORVANE_API uint32_t ORVANE_CALL ADC_SetCal(uint32_t, const char*) { return 0; }
ORVANE_API uint32_t ORVANE_CALL ADC_SetConfig(uint32_t, uint8_t*, uint32_t*) { return 0; }
ORVANE_API uint32_t ORVANE_CALL ADC_InitFastITScanV(uint32_t) { return 0; }
ORVANE_API uint32_t ORVANE_CALL ADC_ResetFastITScanV(uint32_t) { return 0; }
}
