#include <gtest/gtest.h>

#include <chrono>
#include <clocale>

#include "RunSummary.h"

namespace {

using namespace std::chrono_literals;

TEST(RunSummary, OneLineForEitherProgramWithADotWhateverTheLocale) {
  TScanTally Tally;
  Tally.Scans = 1201;
  Tally.FailedScans = 1;
  Tally.LateStarts = 2;
  Tally.FirstStart = std::chrono::steady_clock::time_point{};
  Tally.LastStart = Tally.FirstStart + 60s;
  Tally.Elapsed = 60012ms;
  // A comma locale where the system has one; the figures keep their dots either way.
  std::setlocale(LC_ALL, "de_DE.UTF-8");
  EXPECT_EQ(RunSummaryLine({"quillonscan", "", Tally, std::nullopt, 50ms}),
            "quillonscan: run every 50 ms: 1201 scans, 20.00 scans/s, 2 late, 1 failed\n");
  EXPECT_EQ(RunSummaryLine({"quillonscan-cli", "interrupted", Tally, 1200u, std::nullopt}),
            "quillonscan-cli: interrupted: 1200 rows written, 1 failed scans, 2 late starts, "
            "60.012 s\n");
  Tally = TScanTally();
  Tally.Elapsed = 7ms;
  EXPECT_EQ(RunSummaryLine({"quillonscan-cli", "", Tally, 0u, std::nullopt}),
            "quillonscan-cli: 0 rows written, 0 failed scans, 0 late starts, 0.007 s\n");
  EXPECT_EQ(RunSummaryLine({"quillonscan", "", Tally, std::nullopt, 1500ms}),
            "quillonscan: run every 1.5 s: 0 scans, 0.00 scans/s, 0 late, 0 failed\n");
  std::setlocale(LC_ALL, "C");
}

TEST(RunSummary, IntervalText) {
  const std::pair<std::chrono::milliseconds, const char*> Cases[] = {
      {10ms, "10 ms"},   {999ms, "999 ms"},  {1000ms, "1 s"},
      {1500ms, "1.5 s"}, {1250ms, "1.25 s"}, {60001ms, "60.001 s"}};
  for (const auto& [Interval, Text] : Cases) EXPECT_EQ(IntervalText(Interval), Text);
}

}  // namespace
