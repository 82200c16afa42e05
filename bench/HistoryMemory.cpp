// The live history's cost in memory, measured on the process rather than by a formula: the
// resident set before the history is built and after it has been filled twice over, so every
// page it holds has been touched. Prints the growth in MB (10^6 bytes); with a limit in MB as
// its argument, exits 1 above it.

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "ScanHistory.h"

#if defined(__linux__)
#include <unistd.h>
#elif defined(_WIN32)
#include <windows.h>
// After windows.h, which it needs.
#include <psapi.h>
#endif

namespace {

// Bytes resident, or -1 where the system does not tell.
long long ResidentBytes() {
#if defined(__linux__)
  std::FILE* Statm = std::fopen("/proc/self/statm", "r");
  if (!Statm) return -1;
  long long Pages = 0, Resident = -1;
  const bool Read = std::fscanf(Statm, "%lld %lld", &Pages, &Resident) == 2;
  std::fclose(Statm);
  return Read ? Resident * sysconf(_SC_PAGESIZE) : -1;
#elif defined(_WIN32)
  PROCESS_MEMORY_COUNTERS Counters{};
  if (!GetProcessMemoryInfo(GetCurrentProcess(), &Counters, sizeof Counters)) return -1;
  return static_cast<long long>(Counters.WorkingSetSize);
#else
  return -1;
#endif
}

}  // namespace

int main(int argc, char** argv) {
  std::array<double, TScanHistory::LiveChannels> Readings{};
  const long long Before = ResidentBytes();
  if (Before < 0) {
    std::puts("history_memory: this system does not tell the resident set; nothing measured");
    return 0;
  }
  auto History =
      std::make_unique<TScanHistory>(TScanHistory::LiveChannels, TScanHistory::LiveScans);
  for (std::size_t Scan = 0; Scan < 2 * TScanHistory::LiveScans; ++Scan) {
    for (std::size_t Channel = 0; Channel < Readings.size(); ++Channel)
      Readings[Channel] = static_cast<double>((Scan + Channel) % 4096) / 409.6 - 5.0;
    const int64_t TimeUs = static_cast<int64_t>(Scan) * 10'000;
    History->Append(TimeUs, TimeUs / 1000, Readings, TWrittenChannels::All());
  }
  const long long After = ResidentBytes();
  const double Growth = static_cast<double>(After - Before) / 1e6;
  std::printf("history_memory: %d channels x %zu scans: resident set grew %.2f MB (%.2f MB held)\n",
              History->Channels(), History->Capacity(), Growth,
              static_cast<double>(History->Bytes()) / 1e6);
  if (argc > 1) {
    const double Limit = std::strtod(argv[1], nullptr);
    if (!(Growth <= Limit)) {
      std::fprintf(stderr, "history_memory: %.2f MB is above the %g MB allowed\n", Growth, Limit);
      return 1;
    }
  }
  return 0;
}
