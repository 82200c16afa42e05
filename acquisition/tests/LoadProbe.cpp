// Starts the acquisition exactly as the program does, from its own folder, and prints what it
// reports: the bring-up's status line, then the scan's status line or one line per channel,
// "<caption> @<position>". The tests run it from other folders and with other environments.

#include <cstdio>

#include "Acquisition.h"

int main() {
  TAcquisition Acquisition = TAcquisition::Open();
  std::printf("%s\n", Acquisition.BringUp().StatusText.c_str());
  TScanResult Scan;
  Acquisition.Scan(".", Scan);
  if (!Scan.Ok)
    std::printf("%s\n", Scan.StatusText.c_str());
  else
    for (const TChannelReadout& Channel : Scan.Channels)
      std::printf("%s @%d\n", Channel.Caption.c_str(), static_cast<int>(Channel.Position));
  Acquisition.Release();
  return 0;
}
