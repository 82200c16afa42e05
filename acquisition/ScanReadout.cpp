/*
 * Runs one fast scan and turns it into captions with bar positions, or into bare readings with a
 * mask of the channels written. Both paths share one board call that presets the array, so a
 * channel the board skipped can be told apart afterwards. A non-zero status ends the scan before a
 * reading is looked at.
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

  // Tested before rounding, which would show an undelivered channel as 42.
  if (Reading == ScanSentinel) {
    Caption += "???";
    Readout.Position = 0;
    return;
  }
  // A reading of 4294967.296 gives 4294967296 thousandths: the caption shows it in full, while the
  // position stops at 2147483647.
  if (const auto Thousandths = RoundThousandths(Reading)) {
    AppendThousandths(Caption, *Thousandths, DecimalSeparator);
    Readout.Position = SaturateToInt32(*Thousandths);
    return;
  }
  AppendGeneral(Caption, Reading, DecimalSeparator);
  // NaN compares false with 0.0, so without this test it would land at the lowest position.
  if (std::isnan(Reading))
    Readout.Position = 0;
  else
    Readout.Position =
        Reading > 0.0 ? std::numeric_limits<int32_t>::max() : std::numeric_limits<int32_t>::min();
}

void AppendReading(std::string& Out, double Reading, std::string_view DecimalSeparator) {
  // 1e16 volts in thousandths exceeds 64 bits, so it takes the general form, "1E16".
  if (const auto Thousandths = RoundThousandths(Reading))
    AppendThousandths(Out, *Thousandths, DecimalSeparator);
  else
    AppendGeneral(Out, Reading, DecimalSeparator);
}

namespace {

// The board's call on readings preset to ScanSentinel, as ReadScan shows them.
bool ScanBoard(TDeviceLibrary& Library, uint32_t DeviceIndex,
               std::array<double, ChannelCount>& Readings, std::string& StatusText) {
  Readings.fill(ScanSentinel);
  const uint32_t Status = Library.ADC_GetFastITScanV(DeviceIndex, Readings.data());
  StatusText.clear();
  if (Status == 0) return true;
  StatusText += "Error: ADC_GetFastITScanV returned error ";
  AppendDecimal(StatusText, Status);
  StatusText += '.';
  return false;
}

}  // namespace

bool ReadReadings(TDeviceLibrary& Library, uint32_t DeviceIndex,
                  std::array<double, ChannelCount>& Readings, TWrittenChannels& Written,
                  std::string& StatusText) {
  Written.Clear();
  if (!ScanBoard(Library, DeviceIndex, Readings, StatusText)) return false;
  for (int Channel = 0; Channel < ChannelCount; ++Channel) {
    double& Reading = Readings[static_cast<std::size_t>(Channel)];
    // A NaN from the board differs from the sentinel and counts as delivered, so afterwards only
    // Written separates it from a skipped channel.
    const bool Delivered = Reading != ScanSentinel;
    Written.Set(Channel, Delivered);
    if (!Delivered) Reading = std::numeric_limits<double>::quiet_NaN();
  }
  return true;
}

void ReadScan(TDeviceLibrary& Library, uint32_t DeviceIndex, std::string_view DecimalSeparator,
              TScanResult& Result) {
  std::array<double, ChannelCount> Readings;
  Result.Ok = ScanBoard(Library, DeviceIndex, Readings, Result.StatusText);
  if (!Result.Ok) return;
  for (int Channel = 0; Channel < ChannelCount; ++Channel) {
    const auto Index = static_cast<std::size_t>(Channel);
    ReadoutOf(Channel, Readings[Index], DecimalSeparator, Result.Channels[Index]);
  }
}
