#pragma once
// Binding of the vendor's device library at run time, from the program's own folder only.

#include <filesystem>
#include <memory>
#include <string>

#include "DeviceLibrary.h"
#include "OrvaneApi.h"

// Addresses of the seven operations in a loaded library.
struct TOrvaneEntryPoints {
  TResolveDeviceIndexFn ResolveDeviceIndex;
  TQueryDeviceInfoFn QueryDeviceInfo;
  TAdcSetCalFn ADC_SetCal;
  TAdcSetConfigFn ADC_SetConfig;
  TAdcInitFastITScanVFn ADC_InitFastITScanV;
  TAdcGetFastITScanVFn ADC_GetFastITScanV;
  TAdcResetFastITScanVFn ADC_ResetFastITScanV;
};

// Forwards each operation to the loaded library and unloads it when destroyed.
class TBoundDeviceLibrary final : public TDeviceLibrary {
 public:
  struct TModuleCloser {
    void operator()(void* Module) const noexcept;
  };
  using TModule = std::unique_ptr<void, TModuleCloser>;

  TBoundDeviceLibrary(TModule Module, const TOrvaneEntryPoints& EntryPoints);

  uint32_t ResolveDeviceIndex(uint32_t Selector) override;
  uint32_t QueryDeviceInfo(uint32_t DeviceIndex, uint32_t* ProductId, void* Info1, void* Info2,
                           void* Info3, void* Info4) override;
  uint32_t ADC_SetCal(uint32_t DeviceIndex, const char* CalMode) override;
  uint32_t ADC_SetConfig(uint32_t DeviceIndex, uint8_t* Config, uint32_t* ConfigSize) override;
  uint32_t ADC_InitFastITScanV(uint32_t DeviceIndex) override;
  uint32_t ADC_GetFastITScanV(uint32_t DeviceIndex, double* Readings) override;
  uint32_t ADC_ResetFastITScanV(uint32_t DeviceIndex) override;

 private:
  TModule FModule;
  TOrvaneEntryPoints FEntryPoints;
};

// "libORVANE.so" (Windows: "ORVANE.dll").
const char* DeviceLibraryFileName();

// Loads the library from the folder of the running executable, links resolved, by its full
// path: never from the current directory, the loader's search path or a variable of the
// environment, so a library planted there is not picked up. On failure returns null and sets
// Reason to a short text naming the file and why it failed, or the operation it lacks.
std::unique_ptr<TDeviceLibrary> BindDeviceLibrary(std::string& Reason);

// The same from a given absolute folder.
std::unique_ptr<TDeviceLibrary> BindDeviceLibraryFrom(const std::filesystem::path& Folder,
                                                      std::string& Reason);
