#include "SimBoard.h"

#include <cstdio>
#include <thread>
#include <utility>

#include "OrvaneApi.h"

namespace {

constexpr uint32_t BoardIndex = 0;
// Bytes of the configuration block that hold range codes: one per group of eight channels.
constexpr uint32_t RangeCodeBytes = ChannelCount / 8;

std::string Decimal(uint32_t Value) { return std::to_string(Value); }

std::string PointerText(const void* Pointer) { return Pointer != nullptr ? "ptr" : "null"; }

std::string HexBytes(const uint8_t* Bytes, uint32_t Count) {
  std::string Text = "[";
  for (uint32_t Index = 0; Index < Count; ++Index) {
    char Byte[4];
    std::snprintf(Byte, sizeof Byte, "%02X", Bytes[Index]);
    if (Index != 0) Text += ' ';
    Text += Byte;
  }
  return Text + "]";
}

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

uint32_t TSimBoard::Traced(TSimOperation Operation, const std::string& Arguments,
                           uint32_t Result) {
  if (FKnobs.Trace)
    FHooks.Log(std::string(OperationName(Operation)) + "(" + Arguments + ") -> " +
               Decimal(Result));
  return Result;
}

uint32_t TSimBoard::ResolveDeviceIndex(uint32_t Selector) {
  std::lock_guard Guard(FLock);
  const std::string Arguments = Decimal(Selector);
  if (const auto& Forced = FKnobs.Failures[soResolveDeviceIndex])
    return Traced(soResolveDeviceIndex, Arguments, *Forced);
  const uint32_t Index = FKnobs.BoardPresent && Selector == diOnly ? BoardIndex : NoDeviceIndex;
  return Traced(soResolveDeviceIndex, Arguments, Index);
}

uint32_t TSimBoard::QueryDeviceInfo(uint32_t DeviceIndex, uint32_t* ProductId, void* Info1,
                                    void* Info2, void* Info3, void* Info4) {
  std::lock_guard Guard(FLock);
  const std::string Arguments = Decimal(DeviceIndex) + ", " + PointerText(ProductId) + ", " +
                                PointerText(Info1) + ", " + PointerText(Info2) + ", " +
                                PointerText(Info3) + ", " + PointerText(Info4);
  if (const auto& Forced = FKnobs.Failures[soQueryDeviceInfo])
    return Traced(soQueryDeviceInfo, Arguments, *Forced);
  if (!IsBoard(DeviceIndex)) return Traced(soQueryDeviceInfo, Arguments, ssNoSuchDevice);
  if (ProductId == nullptr) return Traced(soQueryDeviceInfo, Arguments, ssBadArgument);
  *ProductId = FKnobs.ProductId;
  return Traced(soQueryDeviceInfo, Arguments, ssOk);
}

uint32_t TSimBoard::ADC_SetCal(uint32_t DeviceIndex, const char* CalMode) {
  std::lock_guard Guard(FLock);
  const std::string Arguments =
      Decimal(DeviceIndex) + ", " + (CalMode != nullptr ? "\"" + std::string(CalMode) + "\"" : "null");
  if (const auto& Forced = FKnobs.Failures[soSetCal]) return Traced(soSetCal, Arguments, *Forced);
  if (!IsBoard(DeviceIndex)) return Traced(soSetCal, Arguments, ssNoSuchDevice);
  if (CalMode == nullptr) return Traced(soSetCal, Arguments, ssBadArgument);
  return Traced(soSetCal, Arguments, ssOk);
}

uint32_t TSimBoard::ADC_SetConfig(uint32_t DeviceIndex, uint8_t* Config, uint32_t* ConfigSize) {
  std::lock_guard Guard(FLock);
  // The board reads at most a whole block, however long the caller says it is.
  const uint32_t Size = ConfigSize != nullptr ? *ConfigSize : 0;
  const uint32_t Shown = Config != nullptr ? std::min<uint32_t>(Size, AdcConfigSize) : 0;
  const std::string Arguments =
      Decimal(DeviceIndex) + ", " + (Config != nullptr ? HexBytes(Config, Shown) : "null") +
      ", " + (ConfigSize != nullptr ? Decimal(*ConfigSize) : "null");
  if (const auto& Forced = FKnobs.Failures[soSetConfig])
    return Traced(soSetConfig, Arguments, *Forced);
  if (!IsBoard(DeviceIndex)) return Traced(soSetConfig, Arguments, ssNoSuchDevice);
  if (Config == nullptr || Size < RangeCodeBytes) return Traced(soSetConfig, Arguments, ssBadArgument);
  for (std::size_t Channel = 0; Channel < FRanges.size(); ++Channel)
    FRanges[Channel] = RangeForCode(Config[Channel / 8]);
  return Traced(soSetConfig, Arguments, ssOk);
}

uint32_t TSimBoard::ADC_InitFastITScanV(uint32_t DeviceIndex) {
  std::lock_guard Guard(FLock);
  const std::string Arguments = Decimal(DeviceIndex);
  if (const auto& Forced = FKnobs.Failures[soInitFastITScanV])
    return Traced(soInitFastITScanV, Arguments, *Forced);
  if (!IsBoard(DeviceIndex)) return Traced(soInitFastITScanV, Arguments, ssNoSuchDevice);
  FScanReady = true;
  return Traced(soInitFastITScanV, Arguments, ssOk);
}

uint32_t TSimBoard::ADC_GetFastITScanV(uint32_t DeviceIndex, double* Readings) {
  std::lock_guard Guard(FLock);
  const std::string Arguments = Decimal(DeviceIndex) + ", " + PointerText(Readings);
  if (const auto& Forced = FKnobs.Failures[soGetFastITScanV])
    return Traced(soGetFastITScanV, Arguments, *Forced);
  if (!IsBoard(DeviceIndex)) return Traced(soGetFastITScanV, Arguments, ssNoSuchDevice);
  if (Readings == nullptr) return Traced(soGetFastITScanV, Arguments, ssBadArgument);
  if (!FScanReady) return Traced(soGetFastITScanV, Arguments, ssScanNotReady);
  if (FKnobs.ScanTime.count() > 0) FHooks.Sleep(FKnobs.ScanTime);
  FillReadings(Readings);
  return Traced(soGetFastITScanV, Arguments, ssOk);
}

uint32_t TSimBoard::ADC_ResetFastITScanV(uint32_t DeviceIndex) {
  std::lock_guard Guard(FLock);
  const std::string Arguments = Decimal(DeviceIndex);
  if (const auto& Forced = FKnobs.Failures[soResetFastITScanV])
    return Traced(soResetFastITScanV, Arguments, *Forced);
  if (!IsBoard(DeviceIndex)) return Traced(soResetFastITScanV, Arguments, ssNoSuchDevice);
  FScanReady = false;
  return Traced(soResetFastITScanV, Arguments, ssOk);
}

void TSimBoard::FillReadings(double* Readings) {
  if (FKnobs.Readings.empty()) {
    const std::chrono::duration<double> Elapsed = FHooks.Now() - FAttached;
    FSignals.Fill(Elapsed.count(), FRanges, Readings);
    return;
  }
  for (std::size_t Channel = 0; Channel < ChannelCount; ++Channel)
    if (const auto& Reading = FKnobs.Readings[Channel % FKnobs.Readings.size()])
      Readings[Channel] = *Reading;
}
