// A device library that hands every call to something with the same seven operations: a
// script the test keeps after the window is gone (T = TScriptedLibrary&), or a simulated board
// the library owns (T = TSimBoard).
#pragma once

#include "DeviceLibrary.h"

#include <utility>

template <class T>
class TForwardingLibrary final : public TDeviceLibrary {
 public:
  template <class... TArgs>
  explicit TForwardingLibrary(TArgs&&... Args) : FTarget(std::forward<TArgs>(Args)...) {}

  uint32_t ResolveDeviceIndex(uint32_t S) override { return FTarget.ResolveDeviceIndex(S); }
  uint32_t QueryDeviceInfo(uint32_t D, uint32_t* P, void* A, void* B, void* C, void* E) override {
    return FTarget.QueryDeviceInfo(D, P, A, B, C, E);
  }
  uint32_t ADC_SetCal(uint32_t D, const char* M) override { return FTarget.ADC_SetCal(D, M); }
  uint32_t ADC_SetConfig(uint32_t D, uint8_t* C, uint32_t* S) override {
    return FTarget.ADC_SetConfig(D, C, S);
  }
  uint32_t ADC_InitFastITScanV(uint32_t D) override { return FTarget.ADC_InitFastITScanV(D); }
  uint32_t ADC_GetFastITScanV(uint32_t D, double* R) override {
    return FTarget.ADC_GetFastITScanV(D, R);
  }
  uint32_t ADC_ResetFastITScanV(uint32_t D) override { return FTarget.ADC_ResetFastITScanV(D); }

 private:
  T FTarget;
};
