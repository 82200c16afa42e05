#include "SimBoard.h"

#include <cstdio>
#include <optional>
#include <thread>
#include <utility>

#include "CallText.h"
#include "OrvaneApi.h"

namespace {

constexpr uint32_t BoardIndex = 0;
// Bytes of the configuration block that hold range codes: one per group of eight channels.
constexpr uint32_t RangeCodeBytes = ChannelCount / 8;

}  // namespace

TSimHooks TSimHooks::System() {
  return {
      [] { return std::chrono::steady_clock::now(); },
      [](std::chrono::milliseconds Duration) { std::this_thread::sleep_for(Duration); },
      [](std::string_view Line) {
        std::fprintf(stderr, "ORVANE simulator: %.*s\n", static_cast<int>(Line.size()),
                     Line.data());
      },
  };
}

TSimBoard::TSimBoard(TSimKnobs Knobs, TSimHooks Hooks)
    : FKnobs(std::move(Knobs)),
      FHooks(std::move(Hooks)),
      FAttached(FHooks.Now()),
      FScanReady(false) {
  // Until configured, every channel is on code 0 (0..10 V).
  FRanges.fill(RangeForCode(0));
}

bool TSimBoard::IsBoard(uint32_t DeviceIndex) const {
  return FKnobs.BoardPresent && DeviceIndex == BoardIndex;
}

// The call's text is built only when the trace is on: scans must stay cheap without it.
template <class TWork, class TText>
uint32_t TSimBoard::Answer(TOrvaneOperation Operation, TWork Work, TText Text) {
  const std::optional<uint32_t>& Forced = FKnobs.Failures[Operation];
  const uint32_t Result = Forced ? *Forced : Work();
  if (FKnobs.Trace) FHooks.Log(Text() + " -> " + std::to_string(Result));
  return Result;
}

uint32_t TSimBoard::ResolveDeviceIndex(uint32_t Selector) {
  std::lock_guard Guard(FLock);
  return Answer(
      opResolveDeviceIndex,
      [&] { return FKnobs.BoardPresent && Selector == diOnly ? BoardIndex : NoDeviceIndex; },
      [&] { return TCallText::ResolveDeviceIndex(Selector); });
}

uint32_t TSimBoard::QueryDeviceInfo(uint32_t DeviceIndex, uint32_t* ProductId, void* Info1,
                                    void* Info2, void* Info3, void* Info4) {
  std::lock_guard Guard(FLock);
  return Answer(
      opQueryDeviceInfo,
      [&]() -> uint32_t {
        if (!IsBoard(DeviceIndex)) return ssNoSuchDevice;
        if (ProductId == nullptr) return ssBadArgument;
        *ProductId = FKnobs.ProductId;
        return ssOk;
      },
      [&] {
        return TCallText::QueryDeviceInfo(DeviceIndex, ProductId, Info1, Info2, Info3, Info4);
      });
}

uint32_t TSimBoard::ADC_SetCal(uint32_t DeviceIndex, const char* CalMode) {
  std::lock_guard Guard(FLock);
  return Answer(
      opADC_SetCal,
      [&]() -> uint32_t {
        if (!IsBoard(DeviceIndex)) return ssNoSuchDevice;
        if (CalMode == nullptr) return ssBadArgument;
        return ssOk;
      },
      [&] { return TCallText::ADC_SetCal(DeviceIndex, CalMode); });
}

uint32_t TSimBoard::ADC_SetConfig(uint32_t DeviceIndex, uint8_t* Config, uint32_t* ConfigSize) {
  std::lock_guard Guard(FLock);
  return Answer(
      opADC_SetConfig,
      [&]() -> uint32_t {
        if (!IsBoard(DeviceIndex)) return ssNoSuchDevice;
        const uint32_t Size = ConfigSize != nullptr ? *ConfigSize : 0;
        if (Config == nullptr || Size < RangeCodeBytes) return ssBadArgument;
        for (std::size_t Channel = 0; Channel < FRanges.size(); ++Channel)
          FRanges[Channel] = RangeForCode(Config[Channel / 8]);
        return ssOk;
      },
      [&] { return TCallText::ADC_SetConfig(DeviceIndex, Config, ConfigSize); });
}

uint32_t TSimBoard::ADC_InitFastITScanV(uint32_t DeviceIndex) {
  std::lock_guard Guard(FLock);
  return Answer(
      opADC_InitFastITScanV,
      [&]() -> uint32_t {
        if (!IsBoard(DeviceIndex)) return ssNoSuchDevice;
        FScanReady = true;
        return ssOk;
      },
      [&] { return TCallText::ADC_InitFastITScanV(DeviceIndex); });
}

uint32_t TSimBoard::ADC_GetFastITScanV(uint32_t DeviceIndex, double* Readings) {
  std::lock_guard Guard(FLock);
  return Answer(
      opADC_GetFastITScanV,
      [&]() -> uint32_t {
        if (!IsBoard(DeviceIndex)) return ssNoSuchDevice;
        if (Readings == nullptr) return ssBadArgument;
        if (!FScanReady) return ssScanNotReady;
        if (FKnobs.ScanTime.count() > 0) FHooks.Sleep(FKnobs.ScanTime);
        FillReadings(Readings);
        return ssOk;
      },
      [&] { return TCallText::ADC_GetFastITScanV(DeviceIndex, Readings); });
}

uint32_t TSimBoard::ADC_ResetFastITScanV(uint32_t DeviceIndex) {
  std::lock_guard Guard(FLock);
  return Answer(
      opADC_ResetFastITScanV,
      [&]() -> uint32_t {
        if (!IsBoard(DeviceIndex)) return ssNoSuchDevice;
        FScanReady = false;
        return ssOk;
      },
      [&] { return TCallText::ADC_ResetFastITScanV(DeviceIndex); });
}

void TSimBoard::FillReadings(double* Readings) {
  const uint64_t Scan = FScans++;
  if (!FKnobs.Readings.empty()) {
    for (std::size_t Channel = 0; Channel < ChannelCount; ++Channel)
      if (const auto& Reading = FKnobs.Readings[Channel % FKnobs.Readings.size()])
        Readings[Channel] = *Reading;
    return;
  }
  if (FKnobs.RampStep) {
    for (std::size_t Channel = 0; Channel < ChannelCount; ++Channel)
      Readings[Channel] = SimRampReading(*FKnobs.RampStep, Scan, Channel);
    return;
  }
  const std::chrono::duration<double> Elapsed = FHooks.Now() - FAttached;
  FSignals.Fill(Elapsed.count(), FRanges, Readings);
}
