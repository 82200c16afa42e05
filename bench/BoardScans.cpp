// The board alone: scans through the device library and nothing else, back to back, as fast as
// the simulated board answers them. scripts/bench.sh sets the recorder's rows per second beside
// this figure. Prints "<scans> <seconds>" on one line.
//
//   board_scans [COUNT]

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "BringUp.h"
#include "ChannelRange.h"
#include "LibraryBinding.h"

int main(int argc, char** argv) {
  const unsigned long long Count = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 1000000ULL;
  std::string Reason;
  const auto Library = BindDeviceLibrary(Reason);
  if (!Library) {
    std::fprintf(stderr, "%s\n", Reason.c_str());
    return 1;
  }
  const TBringUpResult Up = BringUp(*Library);
  if (Up.Failure != bfNone) {
    std::fprintf(stderr, "%s\n", Up.StatusText.c_str());
    return 1;
  }
  std::array<double, ChannelCount> Readings{};
  unsigned long long Failed = 0;
  double Sum = 0;  // read back, so no scan is left out as unused
  const auto Start = std::chrono::steady_clock::now();
  for (unsigned long long Scan = 0; Scan < Count; ++Scan) {
    if (Library->ADC_GetFastITScanV(Up.DeviceIndex, Readings.data()) != 0) ++Failed;
    Sum += Readings[Scan % ChannelCount];
  }
  const std::chrono::duration<double> Elapsed = std::chrono::steady_clock::now() - Start;
  Library->ADC_ResetFastITScanV(Up.DeviceIndex);
  if (Failed != 0) {
    std::fprintf(stderr, "%llu of %llu scans failed\n", Failed, Count);
    return 1;
  }
  std::printf("%llu %.6f\n", Count, Elapsed.count());
  std::fprintf(stderr, "(sum %g)\n", Sum);
  return 0;
}
