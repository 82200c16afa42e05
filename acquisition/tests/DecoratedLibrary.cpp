// A device library that exports its operations only under the decorated names of 32-bit
// stdcall functions ("_Name@N" or "Name@N"), as some vendors' libraries do; the names come from
// the module definition the build writes. Each operation answers with its own number, so a test
// sees that each name led to its own operation.

#include <cstdint>

extern "C" {
uint32_t DecoratedResolveDeviceIndex(uint32_t) { return 1; }
uint32_t DecoratedQueryDeviceInfo(uint32_t, uint32_t*, void*, void*, void*, void*) { return 2; }
uint32_t DecoratedSetCal(uint32_t, const char*) { return 3; }
uint32_t DecoratedSetConfig(uint32_t, uint8_t*, uint32_t*) { return 4; }
uint32_t DecoratedInitFastITScanV(uint32_t) { return 5; }
uint32_t DecoratedGetFastITScanV(uint32_t, double*) { return 6; }
uint32_t DecoratedResetFastITScanV(uint32_t) { return 7; }
}
