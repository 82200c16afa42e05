#pragma once
// The seven operations of the device library as one list: the source of every fact that is
// repeated about them. The binding looks up these names, the simulated board exports them and
// accepts them in ORVANE_SIM_FAIL, the build writes the export map from them, and forwarding
// code is generated from them. The readable declarations in OrvaneApi.h and DeviceLibrary.h
// are checked against the list at compile time.
//
// ORVANE_OPERATIONS(X) expands X(Name, Parameters, Arguments) once per operation, in the order
// of a run: Parameters is the parenthesised parameter list, Arguments the parenthesised names.
// The build reads the names from the lines that begin with "X(", so keep one per line.

#include <cstddef>
#include <cstdint>

// clang-format off
#define ORVANE_OPERATIONS(X) \
  X(ResolveDeviceIndex, (uint32_t Selector), (Selector)) \
  X(QueryDeviceInfo, (uint32_t DeviceIndex, uint32_t* ProductId, void* Info1, void* Info2, void* Info3, void* Info4), \
    (DeviceIndex, ProductId, Info1, Info2, Info3, Info4)) \
  X(ADC_SetCal, (uint32_t DeviceIndex, const char* CalMode), (DeviceIndex, CalMode)) \
  X(ADC_SetConfig, (uint32_t DeviceIndex, uint8_t* Config, uint32_t* ConfigSize), (DeviceIndex, Config, ConfigSize)) \
  X(ADC_InitFastITScanV, (uint32_t DeviceIndex), (DeviceIndex)) \
  X(ADC_GetFastITScanV, (uint32_t DeviceIndex, double* Readings), (DeviceIndex, Readings)) \
  X(ADC_ResetFastITScanV, (uint32_t DeviceIndex), (DeviceIndex))
// clang-format on

// The operations by position in the list: opResolveDeviceIndex, opQueryDeviceInfo, ...
enum TOrvaneOperation : std::size_t {
#define ORVANE_ENUMERATOR(Name, Parameters, Arguments) op##Name,
  ORVANE_OPERATIONS(ORVANE_ENUMERATOR)
#undef ORVANE_ENUMERATOR
      OperationCount
};

// The exported name of each operation, indexed by TOrvaneOperation.
inline constexpr const char* OperationNames[OperationCount] = {
#define ORVANE_NAME(Name, Parameters, Arguments) #Name,
    ORVANE_OPERATIONS(ORVANE_NAME)
#undef ORVANE_NAME
};

// Marks arguments that generated code receives but does not use.
template <class... TArgs>
constexpr void IgnoreArguments(const TArgs&...) noexcept {}
