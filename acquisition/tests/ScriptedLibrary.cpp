#include "ScriptedLibrary.h"

#include <cstdio>

namespace {

std::string Pointer(const void* Address) { return Address != nullptr ? "ptr" : "null"; }

}  // namespace

uint32_t TScriptedLibrary::ResolveDeviceIndex(uint32_t Selector) {
  Calls.push_back("ResolveDeviceIndex(" + std::to_string(Selector) + ")");
  return ResolvedIndex;
}

uint32_t TScriptedLibrary::QueryDeviceInfo(uint32_t DeviceIndex, uint32_t* ProductIdOut,
                                           void* Info1, void* Info2, void* Info3, void* Info4) {
  Calls.push_back("QueryDeviceInfo(" + std::to_string(DeviceIndex) + ", " +
                  Pointer(ProductIdOut) + ", " + Pointer(Info1) + ", " + Pointer(Info2) + ", " +
                  Pointer(Info3) + ", " + Pointer(Info4) + ")");
  if (QueryStatus == 0 && ProductIdOut != nullptr) *ProductIdOut = ProductId;
  return QueryStatus;
}

uint32_t TScriptedLibrary::ADC_SetCal(uint32_t DeviceIndex, const char* CalMode) {
  Calls.push_back("ADC_SetCal(" + std::to_string(DeviceIndex) + ", \"" +
                  (CalMode != nullptr ? CalMode : "<null>") + "\")");
  return SetCalStatus;
}

uint32_t TScriptedLibrary::ADC_SetConfig(uint32_t DeviceIndex, uint8_t* Config,
                                         uint32_t* ConfigSize) {
  std::string Call = "ADC_SetConfig(" + std::to_string(DeviceIndex) + ", [";
  const uint32_t Size = ConfigSize != nullptr ? *ConfigSize : 0;
  for (uint32_t Index = 0; Config != nullptr && Index < Size; ++Index) {
    char Byte[4];
    std::snprintf(Byte, sizeof Byte, "%02X", Config[Index]);
    Call += (Index == 0 ? "" : " ");
    Call += Byte;
  }
  Call += "], " + (ConfigSize != nullptr ? std::to_string(*ConfigSize) : std::string("null")) + ")";
  Calls.push_back(Call);
  for (const auto& [Offset, Byte] : ConfigRewrites)
    if (Config != nullptr && Offset < Size) Config[Offset] = Byte;
  return SetConfigStatus;
}

uint32_t TScriptedLibrary::ADC_InitFastITScanV(uint32_t DeviceIndex) {
  Calls.push_back("ADC_InitFastITScanV(" + std::to_string(DeviceIndex) + ")");
  return InitStatus;
}

uint32_t TScriptedLibrary::ADC_GetFastITScanV(uint32_t DeviceIndex, double* ReadingsOut) {
  if (RecordScans)
    Calls.push_back("ADC_GetFastITScanV(" + std::to_string(DeviceIndex) + ", " +
                    Pointer(ReadingsOut) + ")");
  if (ScanStatus == 0)
    for (std::size_t Channel = 0; Channel < Readings.size(); ++Channel)
      ReadingsOut[Channel] = Readings[Channel];
  return ScanStatus;
}

uint32_t TScriptedLibrary::ADC_ResetFastITScanV(uint32_t DeviceIndex) {
  Calls.push_back("ADC_ResetFastITScanV(" + std::to_string(DeviceIndex) + ")");
  return 0;
}
