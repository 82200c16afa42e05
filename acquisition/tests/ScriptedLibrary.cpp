#include "ScriptedLibrary.h"

#include <gtest/gtest.h>

#include "CallText.h"

bool TCallerThread::Check(const char* Operation) {
  const std::thread::id Caller = std::this_thread::get_id();
  std::thread::id First{};
  if (FFirst.compare_exchange_strong(First, Caller) || First == Caller) return true;
  ++FOthers;
  ADD_FAILURE() << Operation << " was called from another thread than the device library's "
                << "first call; every call must come from one thread";
  return false;
}

uint32_t TScriptedLibrary::ResolveDeviceIndex(uint32_t Selector) {
  FCaller.Check("ResolveDeviceIndex");
  Calls.push_back(TCallText::ResolveDeviceIndex(Selector));
  return ResolvedIndex;
}

uint32_t TScriptedLibrary::QueryDeviceInfo(uint32_t DeviceIndex, uint32_t* ProductIdOut,
                                           void* Info1, void* Info2, void* Info3, void* Info4) {
  FCaller.Check("QueryDeviceInfo");
  Calls.push_back(
      TCallText::QueryDeviceInfo(DeviceIndex, ProductIdOut, Info1, Info2, Info3, Info4));
  if (QueryStatus == 0 && ProductIdOut != nullptr) *ProductIdOut = ProductId;
  return QueryStatus;
}

uint32_t TScriptedLibrary::ADC_SetCal(uint32_t DeviceIndex, const char* CalMode) {
  FCaller.Check("ADC_SetCal");
  Calls.push_back(TCallText::ADC_SetCal(DeviceIndex, CalMode));
  return SetCalStatus;
}

uint32_t TScriptedLibrary::ADC_SetConfig(uint32_t DeviceIndex, uint8_t* Config,
                                         uint32_t* ConfigSize) {
  FCaller.Check("ADC_SetConfig");
  Calls.push_back(TCallText::ADC_SetConfig(DeviceIndex, Config, ConfigSize));
  const uint32_t Size = ConfigSize != nullptr ? *ConfigSize : 0;
  for (const auto& [Offset, Byte] : ConfigRewrites)
    if (Config != nullptr && Offset < Size) Config[Offset] = Byte;
  return SetConfigStatus;
}

uint32_t TScriptedLibrary::ADC_InitFastITScanV(uint32_t DeviceIndex) {
  FCaller.Check("ADC_InitFastITScanV");
  Calls.push_back(TCallText::ADC_InitFastITScanV(DeviceIndex));
  return InitStatus;
}

uint32_t TScriptedLibrary::ADC_GetFastITScanV(uint32_t DeviceIndex, double* ReadingsOut) {
  FCaller.Check("ADC_GetFastITScanV");
  if (RecordScans) Calls.push_back(TCallText::ADC_GetFastITScanV(DeviceIndex, ReadingsOut));
  if (ScanStatus == 0)
    for (std::size_t Channel = 0; Channel < Readings.size(); ++Channel)
      ReadingsOut[Channel] = Readings[Channel];
  return ScanStatus;
}

uint32_t TScriptedLibrary::ADC_ResetFastITScanV(uint32_t DeviceIndex) {
  FCaller.Check("ADC_ResetFastITScanV");
  Calls.push_back(TCallText::ADC_ResetFastITScanV(DeviceIndex));
  return 0;
}
