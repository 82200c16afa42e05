/*
 * Forwards bring-up, scans and release to the device library handed over at construction. Without
 * one, bring-up and scans report the stored load failure and the release does nothing. The
 * bring-up stores the device index that later scans and the release pass on, so it has to run
 * first.
 */
#include "Acquisition.h"

#include <limits>
#include <utility>

#include "LibraryBinding.h"
#include "OrvaneApi.h"

TAcquisition::TAcquisition(std::unique_ptr<TDeviceLibrary> Library)
    : FLibrary(std::move(Library)), FDeviceIndex(NoDeviceIndex) {}

TAcquisition::TAcquisition(std::string LoadFailure)
    : FLoadFailure(std::move(LoadFailure)), FDeviceIndex(NoDeviceIndex) {}

TAcquisition TAcquisition::Open() {
  std::string Reason;
  std::unique_ptr<TDeviceLibrary> Library = BindDeviceLibrary(Reason);
  if (!Library) return TAcquisition(std::move(Reason));
  return TAcquisition(std::move(Library));
}

std::string TAcquisition::LoadFailureText() const {
  return "Error: Cannot load the device library: " + FLoadFailure + ".";
}

TBringUpResult TAcquisition::BringUp() {
  if (!FLibrary) return {FDeviceIndex, LoadFailureText(), std::nullopt, bfLibrary};
  TBringUpResult Result = ::BringUp(*FLibrary);
  // Kept even when the bring-up failed, so a later release still addresses the board it resolved.
  FDeviceIndex = Result.DeviceIndex;
  return Result;
}

void TAcquisition::Scan(std::string_view DecimalSeparator, TScanResult& Result) {
  if (!FLibrary) {
    Result.Ok = false;
    Result.StatusText = LoadFailureText();
    return;
  }
  ReadScan(*FLibrary, FDeviceIndex, DecimalSeparator, Result);
}

bool TAcquisition::ScanReadings(std::array<double, ChannelCount>& Readings,
                                TWrittenChannels& Written, std::string& StatusText) {
  if (!FLibrary) {
    // NaN replaces whatever the caller's array held, so old readings cannot pass for new ones.
    Readings.fill(std::numeric_limits<double>::quiet_NaN());
    Written.Clear();
    StatusText = LoadFailureText();
    return false;
  }
  return ReadReadings(*FLibrary, FDeviceIndex, Readings, Written, StatusText);
}

void TAcquisition::Release() {
  if (FLibrary) FLibrary->ADC_ResetFastITScanV(FDeviceIndex);
}

uint32_t TAcquisition::DeviceIndex() const { return FDeviceIndex; }
