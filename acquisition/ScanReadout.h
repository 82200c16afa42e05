#pragma once
// One scan of all channels turned into row captions and bar positions.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "ChannelRange.h"
#include "DeviceLibrary.h"
#include "WrittenChannels.h"

// Every reading is preset to this; one still holding it was not delivered by the board.
constexpr double ScanSentinel = 42.0;

struct TChannelReadout {
  std::string Caption;  // "Ch <c>: <reading>", UTF-8
  int32_t Position;     // thousandths of a volt, saturated to the 32-bit range
};

struct TScanResult {
  bool Ok = false;
  std::string StatusText;  // set only when !Ok; Channels are then left as they were
  std::array<TChannelReadout, ChannelCount> Channels{};
};

// Fills Result in place and reuses its strings, so repeated scans allocate nothing once the
// captions have had room. No reading stops the readout: a value that is not a number shows
// "NaN" at position 0, an infinity "+Inf"/"-Inf" and a reading beyond the 64-bit thousandths
// its own general form, each at the saturated position.
void ReadScan(TDeviceLibrary& Library, uint32_t DeviceIndex, std::string_view DecimalSeparator,
              TScanResult& Result);

// One scan as bare readings and the mask of the channels the board wrote: each reading is
// preset to ScanSentinel, and one still holding it after the call is unwritten, its bit clear
// and its reading NaN, so nothing after this tells it apart by value again. On a failed scan
// returns false, clears Written and sets StatusText to the text ReadScan reports; the readings
// are then not to be used.
bool ReadReadings(TDeviceLibrary& Library, uint32_t DeviceIndex,
                  std::array<double, ChannelCount>& Readings, TWrittenChannels& Written,
                  std::string& StatusText);

// A delivered reading (not ScanSentinel) as the caption shows it after "Ch <c>: ".
void AppendReading(std::string& Out, double Reading, std::string_view DecimalSeparator);

// Caption and position of one channel's reading.
void ReadoutOf(int Channel, double Reading, std::string_view DecimalSeparator,
               TChannelReadout& Readout);
