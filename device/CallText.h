#pragma once
// One call of a device operation as a line of text, "Name(arguments)": numbers in decimal,
// pointers as "ptr" or "null", the calibration text in quotes, the configuration block as its
// bytes in hexadecimal (at most one whole block, however long the caller says it is). The
// simulated board's trace and the tests' scripted library both write calls with it, so the
// texts a test compares with a trace cannot drift apart.

#include <cstdint>
#include <string>

struct TCallText {
  static std::string ResolveDeviceIndex(uint32_t Selector);
  static std::string QueryDeviceInfo(uint32_t DeviceIndex, const uint32_t* ProductId,
                                     const void* Info1, const void* Info2, const void* Info3,
                                     const void* Info4);
  static std::string ADC_SetCal(uint32_t DeviceIndex, const char* CalMode);
  static std::string ADC_SetConfig(uint32_t DeviceIndex, const uint8_t* Config,
                                   const uint32_t* ConfigSize);
  static std::string ADC_InitFastITScanV(uint32_t DeviceIndex);
  static std::string ADC_GetFastITScanV(uint32_t DeviceIndex, const double* Readings);
  static std::string ADC_ResetFastITScanV(uint32_t DeviceIndex);
};
