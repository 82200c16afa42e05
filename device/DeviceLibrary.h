#pragma once
// The device library as the rest of the program sees it. The bound vendor library and the
// tests' scripted fakes both sit behind this interface; nothing else calls the library.

#include <cstdint>
#include <type_traits>
#include <utility>

#include "OrvaneOperations.h"

class TDeviceLibrary {
 public:
  virtual ~TDeviceLibrary() = default;

  virtual uint32_t ResolveDeviceIndex(uint32_t Selector) = 0;
  virtual uint32_t QueryDeviceInfo(uint32_t DeviceIndex, uint32_t* ProductId, void* Info1,
                                   void* Info2, void* Info3, void* Info4) = 0;
  virtual uint32_t ADC_SetCal(uint32_t DeviceIndex, const char* CalMode) = 0;
  virtual uint32_t ADC_SetConfig(uint32_t DeviceIndex, uint8_t* Config, uint32_t* ConfigSize) = 0;
  virtual uint32_t ADC_InitFastITScanV(uint32_t DeviceIndex) = 0;
  virtual uint32_t ADC_GetFastITScanV(uint32_t DeviceIndex, double* Readings) = 0;
  virtual uint32_t ADC_ResetFastITScanV(uint32_t DeviceIndex) = 0;

 protected:
  TDeviceLibrary() = default;
  TDeviceLibrary(const TDeviceLibrary&) = default;
  TDeviceLibrary& operator=(const TDeviceLibrary&) = default;
};

// The interface and the list of operations say the same.
#define ORVANE_CHECK_METHOD(Name, Parameters, Arguments)                                       \
  static_assert(                                                                               \
      std::is_same_v<decltype(&TDeviceLibrary::Name), uint32_t(TDeviceLibrary::*) Parameters>, \
      #Name " differs from the list of operations");
ORVANE_OPERATIONS(ORVANE_CHECK_METHOD)
#undef ORVANE_CHECK_METHOD

// Answers every operation with success and touches nothing: a fake that changes one operation
// derives from it and overrides only that one.
class TStubDeviceLibrary : public TDeviceLibrary {
 public:
#define ORVANE_STUB(Name, Parameters, Arguments) \
  uint32_t Name Parameters override {            \
    IgnoreArguments Arguments;                   \
    return 0;                                    \
  }
  ORVANE_OPERATIONS(ORVANE_STUB)
#undef ORVANE_STUB
};

// Hands every operation to a target with the same seven member functions: another device
// library, a simulated board, or a reference to either.
template <class TTarget>
class TForwardingDeviceLibrary final : public TDeviceLibrary {
 public:
  template <class... TArgs>
  explicit TForwardingDeviceLibrary(TArgs&&... Args) : FTarget(std::forward<TArgs>(Args)...) {}

#define ORVANE_FORWARD(Name, Parameters, Arguments) \
  uint32_t Name Parameters override { return FTarget.Name Arguments; }
  ORVANE_OPERATIONS(ORVANE_FORWARD)
#undef ORVANE_FORWARD

 private:
  TTarget FTarget;
};
