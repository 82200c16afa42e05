/*
 * Builds the text of each device call from its arguments without calling the device or keeping any
 * state. The public functions format their arguments with the helpers below, join them with commas
 * and let Call add the name and parentheses. Of the pointers passed in, only CalMode, Config and
 * ConfigSize are read through; the others are just tested for null.
 */
#include "CallText.h"

#include <algorithm>

#include "OrvaneApi.h"

namespace {

std::string Decimal(uint32_t Value) { return std::to_string(Value); }

// The address itself is left out, as it can differ from run to run and would make texts impossible
// to compare.
std::string Pointer(const void* Address) { return Address != nullptr ? "ptr" : "null"; }

std::string Call(const char* Name, const std::string& Arguments) {
  return std::string(Name) + "(" + Arguments + ")";
}

// Writes two digits per byte, high half first, so 0xAF becomes "AF". A Count of 0 gives "[]"
// without reading Bytes.
std::string HexBytes(const uint8_t* Bytes, uint32_t Count) {
  static constexpr char Digits[] = "0123456789ABCDEF";
  std::string Text = "[";
  for (uint32_t Index = 0; Index < Count; ++Index) {
    if (Index != 0) Text += ' ';
    Text += Digits[Bytes[Index] >> 4];
    Text += Digits[Bytes[Index] & 0x0F];
  }
  return Text + "]";
}

}  // namespace

std::string TCallText::ResolveDeviceIndex(uint32_t Selector) {
  return Call("ResolveDeviceIndex", Decimal(Selector));
}

std::string TCallText::QueryDeviceInfo(uint32_t DeviceIndex, const uint32_t* ProductId,
                                       const void* Info1, const void* Info2, const void* Info3,
                                       const void* Info4) {
  return Call("QueryDeviceInfo", Decimal(DeviceIndex) + ", " + Pointer(ProductId) + ", " +
                                     Pointer(Info1) + ", " + Pointer(Info2) + ", " +
                                     Pointer(Info3) + ", " + Pointer(Info4));
}

std::string TCallText::ADC_SetCal(uint32_t DeviceIndex, const char* CalMode) {
  std::string Arguments = Decimal(DeviceIndex) + ", ";
  // The quotes keep a calibration text that reads null apart from a null pointer.
  if (CalMode != nullptr)
    Arguments.append("\"").append(CalMode).append("\"");
  else
    Arguments += "null";
  return Call("ADC_SetCal", Arguments);
}

std::string TCallText::ADC_SetConfig(uint32_t DeviceIndex, const uint8_t* Config,
                                     const uint32_t* ConfigSize) {
  // Never more than a whole block: a caller may claim a larger size than it holds.
  const uint32_t Size = ConfigSize != nullptr ? *ConfigSize : 0;
  // Limits only the bytes read: a claimed 24 shows 21 bytes but is still printed as 24. Config
  // must hold at least Shown bytes.
  const uint32_t Shown = std::min<uint32_t>(Size, AdcConfigSize);
  return Call("ADC_SetConfig", Decimal(DeviceIndex) + ", " +
                                   (Config != nullptr ? HexBytes(Config, Shown) : "null") + ", " +
                                   (ConfigSize != nullptr ? Decimal(*ConfigSize) : "null"));
}

std::string TCallText::ADC_InitFastITScanV(uint32_t DeviceIndex) {
  return Call("ADC_InitFastITScanV", Decimal(DeviceIndex));
}

std::string TCallText::ADC_GetFastITScanV(uint32_t DeviceIndex, const double* Readings) {
  return Call("ADC_GetFastITScanV", Decimal(DeviceIndex) + ", " + Pointer(Readings));
}

std::string TCallText::ADC_ResetFastITScanV(uint32_t DeviceIndex) {
  return Call("ADC_ResetFastITScanV", Decimal(DeviceIndex));
}
