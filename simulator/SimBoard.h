#pragma once
// One simulated board at index 0. It answers the seven operations as the real board does
// for the program: the fast scan is ready only between a successful ADC_InitFastITScanV and
// ADC_ResetFastITScanV, and readings follow the ranges of the last ADC_SetConfig.

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

#include "ChannelRange.h"
#include "SimKnobs.h"
#include "SimSignals.h"

// Non-zero results of the simulated board.
enum TSimStatus : uint32_t {
  ssOk = 0,
  ssNoSuchDevice = 1,  // the index is not the attached board, or none is attached
  ssBadArgument = 2,   // a null pointer or a configuration block too short
  ssScanNotReady = 3,  // fast scan not initialised, or already reset
};

// The board's contact with the outside world, replaceable in tests.
struct TSimHooks {
  std::function<std::chrono::steady_clock::time_point()> Now;
  std::function<void(std::chrono::milliseconds)> Sleep;
  TSimLog Log;

  // Real time, real sleeping, and standard error.
  static TSimHooks System();
};

class TSimBoard {
 public:
  TSimBoard(TSimKnobs Knobs, TSimHooks Hooks);

  uint32_t ResolveDeviceIndex(uint32_t Selector);
  uint32_t QueryDeviceInfo(uint32_t DeviceIndex, uint32_t* ProductId, void* Info1, void* Info2,
                           void* Info3, void* Info4);
  uint32_t ADC_SetCal(uint32_t DeviceIndex, const char* CalMode);
  uint32_t ADC_SetConfig(uint32_t DeviceIndex, uint8_t* Config, uint32_t* ConfigSize);
  uint32_t ADC_InitFastITScanV(uint32_t DeviceIndex);
  uint32_t ADC_GetFastITScanV(uint32_t DeviceIndex, double* Readings);
  uint32_t ADC_ResetFastITScanV(uint32_t DeviceIndex);

 private:
  bool IsBoard(uint32_t DeviceIndex) const;
  void FillReadings(double* Readings);
  // Work's result, or the one the knobs force without doing the work; traced when asked.
  template <class TWork, class TText>
  uint32_t Answer(TOrvaneOperation Operation, TWork Work, TText Text);

  const TSimKnobs FKnobs;
  const TSimHooks FHooks;
  const std::chrono::steady_clock::time_point FAttached;
  std::mutex FLock;
  std::array<TChannelRange, ChannelCount> FRanges;
  bool FScanReady;
  uint64_t FScans = 0;  // fast scans delivered, for the ramp
  TSimSignals FSignals;
};
