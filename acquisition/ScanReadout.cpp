/*
 * Fetches one scan and turns each reading into a caption and a bar position. ReadScan gets the raw
 * values from ReadReadings and, if that succeeded, passes them one by one to ReadoutOf. Readings
 * whose thousandths fit 64 bits take the exact integer route, others the general number form.
 */
#include "ScanReadout.h"

#include <cmath>
#include <limits>

#include "NumberText.h"
#include "Thousandths.h"

void ReadoutOf(int Channel, double Reading, std::string_view DecimalSeparator,
               TChannelReadout& Readout) {
  std::string& Caption = Readout.Caption;
  Caption.clear();
  Caption += "Ch ";
  AppendDecimal(Caption, static_cast<uint64_t>(Channel));
  Caption += ": ";

  if (Reading == ScanSentinel) {
    Caption += "???";
    Readout.Position = 0;
    return;
  }
  if (const auto Thousandths = RoundThousandths(Reading)) {
    AppendThousandths(Caption, *Thousandths, DecimalSeparator);
    // 1.5 gives 1500 for both text and bar; 3000000 V keeps its full caption while the bar stops
    // at 2147483647.
    Readout.Position = SaturateToInt32(*Thousandths);
    return;
  }
  AppendGeneral(Caption, Reading, DecimalSeparator);
  // NaN compares false with everything, so without its own branch it would land at the minimum.
  if (std::isnan(Reading))
    Readout.Position = 0;
  else
    Readout.Position =
        Reading > 0.0 ? std::numeric_limits<int32_t>::max() : std::numeric_limits<int32_t>::min();
}

void AppendReading(std::string& Out, double Reading, std::string_view DecimalSeparator) {
  if (const auto Thousandths = RoundThousandths(Reading))
    AppendThousandths(Out, *Thousandths, DecimalSeparator);
  else
    AppendGeneral(Out, Reading, DecimalSeparator);
}

bool ReadReadings(TDeviceLibrary& Library, uint32_t DeviceIndex,
                  std::array<double, ChannelCount>& Readings, std::string& StatusText) {
  // Must precede the call: afterwards it would wipe the delivered readings.
  Readings.fill(ScanSentinel);
  const uint32_t Status = Library.ADC_GetFastITScanV(DeviceIndex, Readings.data());
  // Cleared on success too, so the error of an earlier scan does not linger.
  StatusText.clear();
  if (Status == 0) return true;
  StatusText += "Error: ADC_GetFastITScanV returned error ";
  AppendDecimal(StatusText, Status);
  StatusText += '.';
  return false;
}

void ReadScan(TDeviceLibrary& Library, uint32_t DeviceIndex, std::string_view DecimalSeparator,
              TScanResult& Result) {
  std::array<double, ChannelCount> Readings;
  Result.Ok = ReadReadings(Library, DeviceIndex, Readings, Result.StatusText);
  if (!Result.Ok) return;
  for (int Channel = 0; Channel < ChannelCount; ++Channel) {
    const auto Index = static_cast<std::size_t>(Channel);
    ReadoutOf(Channel, Readings[Index], DecimalSeparator, Result.Channels[Index]);
  }
}
