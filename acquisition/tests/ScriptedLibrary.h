#pragma once
// A device library that answers from a script and records every call as one line of text,
// so a test states the expected calls, in order and with their arguments, as a list. The
// program makes every call from one thread: a call from any thread but the first caller's fails
// the running test, naming the call.

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "DeviceLibrary.h"

// The thread of the first call, and how many calls came from another. Atomic, so the check is
// no race of its own when a second thread calls; copied with the script, which tests reset by
// assigning a fresh one.
class TCallerThread {
 public:
  TCallerThread() = default;
  TCallerThread(const TCallerThread& Other) { *this = Other; }
  TCallerThread& operator=(const TCallerThread& Other) {
    FFirst = Other.FFirst.load();
    FOthers = Other.FOthers.load();
    return *this;
  }

  // False, with the running test failed, when the caller is not the first call's thread.
  bool Check(const char* Operation);
  int Others() const { return FOthers.load(); }

 private:
  std::atomic<std::thread::id> FFirst{};
  std::atomic<int> FOthers{0};
};

class TScriptedLibrary final : public TDeviceLibrary {
 public:
  uint32_t ResolvedIndex = 0;
  uint32_t QueryStatus = 0;
  uint32_t ProductId = 0x8059;
  uint32_t SetCalStatus = 0;
  uint32_t SetConfigStatus = 0;
  uint32_t InitStatus = 0;
  // Bytes that ADC_SetConfig writes into the caller's block, by offset, after logging the call.
  std::vector<std::pair<uint32_t, uint8_t>> ConfigRewrites;
  uint32_t ScanStatus = 0;
  // Written to the caller's readings on a scan, channel 0 first; fewer leave the rest alone.
  std::vector<double> Readings;

  std::vector<std::string> Calls;
  // Off for tests that count the caller's allocations: the log itself allocates.
  bool RecordScans = true;

  uint32_t ResolveDeviceIndex(uint32_t Selector) override;
  uint32_t QueryDeviceInfo(uint32_t DeviceIndex, uint32_t* ProductIdOut, void* Info1, void* Info2,
                           void* Info3, void* Info4) override;
  uint32_t ADC_SetCal(uint32_t DeviceIndex, const char* CalMode) override;
  uint32_t ADC_SetConfig(uint32_t DeviceIndex, uint8_t* Config, uint32_t* ConfigSize) override;
  uint32_t ADC_InitFastITScanV(uint32_t DeviceIndex) override;
  uint32_t ADC_GetFastITScanV(uint32_t DeviceIndex, double* ReadingsOut) override;
  uint32_t ADC_ResetFastITScanV(uint32_t DeviceIndex) override;

  // True while every call so far came from the thread of the first.
  bool OneThread() const { return FCaller.Others() == 0; }
  int OtherThreadCalls() const { return FCaller.Others(); }

 private:
  TCallerThread FCaller;
};
