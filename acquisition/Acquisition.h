#pragma once
// What the main window holds of the acquisition: the device library (or why it could not be
// bound) and the DeviceIndex that the bring-up resolved. Also gathers the acquisition API.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "BringUp.h"
#include "ChannelRange.h"
#include "DeviceLibrary.h"
#include "NumberText.h"
#include "ScanReadout.h"

class TAcquisition {
 public:
  explicit TAcquisition(std::unique_ptr<TDeviceLibrary> Library);
  // The library could not be bound: the program still runs, and every bring-up and scan
  // reports LoadFailure.
  explicit TAcquisition(std::string LoadFailure);

  // Binds the library from the executable's own folder.
  static TAcquisition Open();

  TBringUpResult BringUp();
  void Scan(std::string_view DecimalSeparator, TScanResult& Result);
  // The same scan as bare readings and the mask of the channels written (ReadReadings), for
  // callers that write them elsewhere than captions.
  bool ScanReadings(std::array<double, ChannelCount>& Readings, TWrittenChannels& Written,
                    std::string& StatusText);
  // Releases the fast scan with DeviceIndex as the bring-up left it, whatever it achieved.
  void Release();
  // NoDeviceIndex (0xFFFFFFFF) until a bring-up resolves a board.
  uint32_t DeviceIndex() const;

 private:
  std::string LoadFailureText() const;

  std::unique_ptr<TDeviceLibrary> FLibrary;
  std::string FLoadFailure;
  uint32_t FDeviceIndex;
};
