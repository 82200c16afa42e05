#pragma once
// The seven operations of the ORVANE device library, as the library exports them.
// The program never calls these symbols directly: it binds them at run time by name, so it
// does not link against the library. The simulated board defines them with ORVANE_API to
// export exactly these names.

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "OrvaneOperations.h"

#if defined(_WIN32) && !defined(_WIN64)
#define ORVANE_CALL __stdcall
#else
#define ORVANE_CALL
#endif

#if defined(ORVANE_BUILD_LIBRARY)
#if defined(_WIN32)
#define ORVANE_API __declspec(dllexport)
#else
#define ORVANE_API __attribute__((visibility("default")))
#endif
#else
#define ORVANE_API
#endif

// Selector for ResolveDeviceIndex: the single attached board.
constexpr uint32_t diOnly = 0xFFFFFFFDu;
// Returned by ResolveDeviceIndex when no board is resolved.
constexpr uint32_t NoDeviceIndex = 0xFFFFFFFFu;
// Length of the ADC configuration block.
constexpr std::size_t AdcConfigSize = 21;

extern "C" {
ORVANE_API uint32_t ORVANE_CALL ResolveDeviceIndex(uint32_t Selector);
ORVANE_API uint32_t ORVANE_CALL QueryDeviceInfo(uint32_t DeviceIndex, uint32_t* ProductId,
                                                void* Info1, void* Info2, void* Info3, void* Info4);
ORVANE_API uint32_t ORVANE_CALL ADC_SetCal(uint32_t DeviceIndex, const char* CalMode);
ORVANE_API uint32_t ORVANE_CALL ADC_SetConfig(uint32_t DeviceIndex, uint8_t* Config,
                                              uint32_t* ConfigSize);
ORVANE_API uint32_t ORVANE_CALL ADC_InitFastITScanV(uint32_t DeviceIndex);
ORVANE_API uint32_t ORVANE_CALL ADC_GetFastITScanV(uint32_t DeviceIndex, double* Readings);
ORVANE_API uint32_t ORVANE_CALL ADC_ResetFastITScanV(uint32_t DeviceIndex);
}

// The declarations above and the list of operations say the same.
#define ORVANE_CHECK_DECLARATION(Name, Parameters, Arguments)                         \
  static_assert(std::is_same_v<decltype(&::Name), uint32_t(ORVANE_CALL*) Parameters>, \
                #Name " differs from the list of operations");
ORVANE_OPERATIONS(ORVANE_CHECK_DECLARATION)
#undef ORVANE_CHECK_DECLARATION
