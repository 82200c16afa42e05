#pragma once
// The device library as the rest of the program sees it. The bound vendor library and the
// tests' scripted fakes both sit behind this interface; nothing else calls the library.

#include <cstdint>

class TDeviceLibrary {
 public:
  virtual ~TDeviceLibrary() = default;

  virtual uint32_t ResolveDeviceIndex(uint32_t Selector) = 0;
  virtual uint32_t QueryDeviceInfo(uint32_t DeviceIndex, uint32_t* ProductId, void* Info1,
                                   void* Info2, void* Info3, void* Info4) = 0;
  virtual uint32_t ADC_SetCal(uint32_t DeviceIndex, const char* CalMode) = 0;
  virtual uint32_t ADC_SetConfig(uint32_t DeviceIndex, uint8_t* Config,
                                 uint32_t* ConfigSize) = 0;
  virtual uint32_t ADC_InitFastITScanV(uint32_t DeviceIndex) = 0;
  virtual uint32_t ADC_GetFastITScanV(uint32_t DeviceIndex, double* Readings) = 0;
  virtual uint32_t ADC_ResetFastITScanV(uint32_t DeviceIndex) = 0;

 protected:
  TDeviceLibrary() = default;
  TDeviceLibrary(const TDeviceLibrary&) = default;
  TDeviceLibrary& operator=(const TDeviceLibrary&) = default;
};
