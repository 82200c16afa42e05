#include "ScriptedLibrary.h"

#include "CallText.h"

uint32_t TScriptedLibrary::ResolveDeviceIndex(uint32_t Selector) {
  Calls.push_back(TCallText::ResolveDeviceIndex(Selector));
  return ResolvedIndex;
}

uint32_t TScriptedLibrary::QueryDeviceInfo(uint32_t DeviceIndex, uint32_t* ProductIdOut,
                                           void* Info1, void* Info2, void* Info3, void* Info4) {
  Calls.push_back(
      TCallText::QueryDeviceInfo(DeviceIndex, ProductIdOut, Info1, Info2, Info3, Info4));
  if (QueryStatus == 0 && ProductIdOut != nullptr) *ProductIdOut = ProductId;
  return QueryStatus;
}

uint32_t TScriptedLibrary::ADC_SetCal(uint32_t DeviceIndex, const char* CalMode) {
  Calls.push_back(TCallText::ADC_SetCal(DeviceIndex, CalMode));
  return SetCalStatus;
}

uint32_t TScriptedLibrary::ADC_SetConfig(uint32_t DeviceIndex, uint8_t* Config,
                                         uint32_t* ConfigSize) {
  Calls.push_back(TCallText::ADC_SetConfig(DeviceIndex, Config, ConfigSize));
  const uint32_t Size = ConfigSize != nullptr ? *ConfigSize : 0;
  for (const auto& [Offset, Byte] : ConfigRewrites)
    if (Config != nullptr && Offset < Size) Config[Offset] = Byte;
  return SetConfigStatus;
}

uint32_t TScriptedLibrary::ADC_InitFastITScanV(uint32_t DeviceIndex) {
  Calls.push_back(TCallText::ADC_InitFastITScanV(DeviceIndex));
  return InitStatus;
}

uint32_t TScriptedLibrary::ADC_GetFastITScanV(uint32_t DeviceIndex, double* ReadingsOut) {
  if (RecordScans) Calls.push_back(TCallText::ADC_GetFastITScanV(DeviceIndex, ReadingsOut));
  if (ScanStatus == 0)
    for (std::size_t Channel = 0; Channel < Readings.size(); ++Channel)
      ReadingsOut[Channel] = Readings[Channel];
  return ScanStatus;
}

uint32_t TScriptedLibrary::ADC_ResetFastITScanV(uint32_t DeviceIndex) {
  Calls.push_back(TCallText::ADC_ResetFastITScanV(DeviceIndex));
  return 0;
}
