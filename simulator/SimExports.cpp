// The seven exported operations of the simulated board's library. Its one board is created
// when the library is loaded, which is when the knobs are read.

#include <cstdlib>

#include "OrvaneApi.h"
#include "SimBoard.h"

namespace {

TSimBoard Board(ReadSimKnobs([](const char* Name) { return std::getenv(Name); },
                             TSimHooks::System().Log),
                TSimHooks::System());

}  // namespace

extern "C" {

ORVANE_API uint32_t ORVANE_CALL ResolveDeviceIndex(uint32_t Selector) {
  return Board.ResolveDeviceIndex(Selector);
}

ORVANE_API uint32_t ORVANE_CALL QueryDeviceInfo(uint32_t DeviceIndex, uint32_t* ProductId,
                                                void* Info1, void* Info2, void* Info3,
                                                void* Info4) {
  return Board.QueryDeviceInfo(DeviceIndex, ProductId, Info1, Info2, Info3, Info4);
}

ORVANE_API uint32_t ORVANE_CALL ADC_SetCal(uint32_t DeviceIndex, const char* CalMode) {
  return Board.ADC_SetCal(DeviceIndex, CalMode);
}

ORVANE_API uint32_t ORVANE_CALL ADC_SetConfig(uint32_t DeviceIndex, uint8_t* Config,
                                              uint32_t* ConfigSize) {
  return Board.ADC_SetConfig(DeviceIndex, Config, ConfigSize);
}

ORVANE_API uint32_t ORVANE_CALL ADC_InitFastITScanV(uint32_t DeviceIndex) {
  return Board.ADC_InitFastITScanV(DeviceIndex);
}

ORVANE_API uint32_t ORVANE_CALL ADC_GetFastITScanV(uint32_t DeviceIndex, double* Readings) {
  return Board.ADC_GetFastITScanV(DeviceIndex, Readings);
}

ORVANE_API uint32_t ORVANE_CALL ADC_ResetFastITScanV(uint32_t DeviceIndex) {
  return Board.ADC_ResetFastITScanV(DeviceIndex);
}

}  // extern "C"
