// Soak: Scan pressed 100,000 times in one process on the simulated board, the window shown
// offscreen and its repaints done after every press. Memory and the cost of a press must hold
// steady; exits 1 when either drifts, 2 when the run cannot start.
//
//   qscan_soak [presses]     (a multiple of 1000, at least 21000; default 100000)
//
// Memory: resident size after the first 1,000 presses against the end, at most 1 MB apart.
// Speed: the presses are timed a thousand at a time; the first thousand are warm-up. The cost
// of a thousand presses at the start is the cheapest of the ten blocks after warm-up, at the
// end the cheapest of the last ten, and the end may cost at most 25% more. Wall time: on a
// shared machine single blocks of the same work vary by a factor of two while other jobs run
// (in process CPU time as much, the time taken from a virtual machine counting as its own),
// and interference only ever adds time. The cheapest of ten holds steady to a few percent;
// 25% stays clear of that, while a real slowdown, which raises every block, still shows.

#include <unistd.h>
#include <QCoreApplication>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <exception>
#include <fstream>
#include <string>
#include <vector>

#include "BenchApplication.h"
#include "MainUnit.h"
#include "SimulatedBoard.h"

namespace {

constexpr long Block = 1000;
constexpr std::size_t Sample = 10;  // blocks compared at each end
constexpr long MaxGrowthBytes = 1024L * 1024L;
constexpr double MaxSlowdown = 1.25;

long ResidentBytes() {
  std::ifstream Statm("/proc/self/statm");
  long Size = 0, Resident = 0;
  Statm >> Size >> Resident;
  return Resident * sysconf(_SC_PAGESIZE);
}

double WallSeconds() {
  timespec Now{};
  clock_gettime(CLOCK_MONOTONIC, &Now);
  return static_cast<double>(Now.tv_sec) + static_cast<double>(Now.tv_nsec) * 1e-9;
}

double Cheapest(const std::vector<double>& Blocks, std::size_t First) {
  return *std::min_element(Blocks.begin() + static_cast<std::ptrdiff_t>(First),
                           Blocks.begin() + static_cast<std::ptrdiff_t>(First + Sample));
}

}  // namespace

int main(int argc, char** argv) {
  const long Presses = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 100000;
  if (Presses < static_cast<long>(2 * Sample + 1) * Block || Presses % Block != 0) {
    std::fprintf(stderr, "qscan_soak: presses must be a multiple of %ld, at least %ld\n", Block,
                 static_cast<long>(2 * Sample + 1) * Block);
    return 2;
  }
  EnsureApplication();
  TForm1* Form = nullptr;
  try {
    Form = CreateForm<TForm1>(nullptr, SimulatedBoard());
  } catch (const std::exception& Error) {
    std::fprintf(stderr, "qscan_soak: %s\n", Error.what());
    return 2;
  }
  Form->Show();
  QCoreApplication::processEvents();
  std::printf("bring-up: %s\n", Form->ErrLabel->Caption().c_str());

  long RssAfterWarmUp = 0;
  std::vector<double> Wall;  // seconds per block of presses, warm-up first
  for (long Done = 0; Done < Presses; Done += Block) {
    const double Start = WallSeconds();
    for (long I = 0; I < Block; ++I) {
      Form->ScanButton->Click();
      QCoreApplication::processEvents();
    }
    Wall.push_back(WallSeconds() - Start);
    if (Done == 0) RssAfterWarmUp = ResidentBytes();
  }
  const long RssEnd = ResidentBytes();
  const std::string Status = Form->ErrLabel->Caption();
  const std::string LastRow = Form->RowLabels[ChannelCount - 1]->Caption();
  TComponent::Free(Form);

  const long Growth = RssEnd - RssAfterWarmUp;
  const double Early = Cheapest(Wall, 1), Late = Cheapest(Wall, Wall.size() - Sample);
  const double Slowdown = Late / Early;
  const bool MemoryOk = Growth < MaxGrowthBytes && Growth > -MaxGrowthBytes;
  const bool SpeedOk = Slowdown <= MaxSlowdown;
  const bool ScansOk = Status.rfind("OK", 0) == 0 && LastRow.rfind("Ch 127: ", 0) == 0;
  const auto [Fastest, Slowest] = std::minmax_element(Wall.begin() + 1, Wall.end());
  std::printf("presses: %ld (status \"%s\", last row \"%s\")\n", Presses, Status.c_str(),
              LastRow.c_str());
  std::printf(
      "resident: %.0f KiB after %ld presses, %.0f KiB at the end: %+.0f KiB"
      " (limit +-1024) %s\n",
      static_cast<double>(RssAfterWarmUp) / 1024, Block, static_cast<double>(RssEnd) / 1024,
      static_cast<double>(Growth) / 1024, MemoryOk ? "ok" : "BROKEN");
  std::printf(
      "ms per %ld presses, cheapest of %zu blocks: after warm-up %.1f, at the end %.1f:"
      " ratio %.3f (limit %.2f) %s\n",
      Block, Sample, Early * 1e3, Late * 1e3, Slowdown, MaxSlowdown, SpeedOk ? "ok" : "BROKEN");
  std::printf(
      "ms per %ld presses, single blocks: presses %ld-%ld %.1f, last %.1f;"
      " fastest %.1f, slowest %.1f after warm-up\n",
      Block, Block + 1, 2 * Block, Wall[1] * 1e3, Wall.back() * 1e3, *Fastest * 1e3,
      *Slowest * 1e3);
  std::printf("ms per %ld presses, cheapest block of each tenth:", Block);
  for (std::size_t Tenth = 0; Tenth < 10; ++Tenth) {
    const std::size_t From = 1 + Tenth * (Wall.size() - 1) / 10;
    const std::size_t To = 1 + (Tenth + 1) * (Wall.size() - 1) / 10;
    std::printf(" %.0f", *std::min_element(Wall.begin() + static_cast<std::ptrdiff_t>(From),
                                           Wall.begin() + static_cast<std::ptrdiff_t>(To)) *
                             1e3);
  }
  std::printf("\n");
  if (!ScansOk) std::printf("scans did not succeed: BROKEN\n");
  return MemoryOk && SpeedOk && ScansOk ? 0 : 1;
}
