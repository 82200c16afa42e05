/*
 * Drives TSimBoard through its public operations on a clock that moves only when a test moves it,
 * with sleeps and diagnostic lines collected instead of carried out. Most tests build a board from
 * a set of knobs, use Prepare to configure it and ready the fast scan, then look at what Scan
 * brings back. The order matters, because a scan before initialisation is refused. Since the
 * boards call back into the fixture, changing FNow affects each board a test has made.
 */
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cmath>
#include <string>
#include <vector>

#include "OrvaneApi.h"
#include "SimBoard.h"

namespace {

using namespace std::chrono_literals;

// A board on a clock the test moves, recording its sleeps and its lines.
class SimBoardTest : public testing::Test {
 protected:
  // The board holds a mutex and can be neither copied nor moved, so it is constructed directly in
  // the caller's variable. The hooks capture this, so a board must not outlive the fixture.
  TSimBoard MakeBoard(TSimKnobs Knobs = {}) {
    return TSimBoard(std::move(Knobs),
                     {[this] { return FNow; },
                      [this](std::chrono::milliseconds Duration) { FSleeps.push_back(Duration); },
                      [this](std::string_view Line) { FLines.emplace_back(Line); }});
  }

  // Configures every group of eight channels with Code and prepares the fast scan.
  static void Prepare(TSimBoard& Board, uint8_t Code) {
    // A failed ASSERT_EQ in this helper leaves only the helper, and the calling test runs on.
    std::array<uint8_t, AdcConfigSize> Config{};
    Config.fill(Code);
    uint32_t Size = AdcConfigSize;
    ASSERT_EQ(Board.ADC_SetConfig(0, Config.data(), &Size), 0u);
    ASSERT_EQ(Board.ADC_InitFastITScanV(0), 0u);
  }

  static std::array<double, ChannelCount> Scan(TSimBoard& Board) {
    std::array<double, ChannelCount> Readings;
    // 42 lies outside the ramp's -10..10 V and is not among the fixed values used here, so a
    // channel that still holds it was not written. The status is checked with EXPECT_EQ because
    // ASSERT_EQ cannot be used in a function that returns a value.
    Readings.fill(42.0);
    EXPECT_EQ(Board.ADC_GetFastITScanV(0, Readings.data()), 0u);
    return Readings;
  }

  std::chrono::steady_clock::time_point FNow{};
  std::vector<std::chrono::milliseconds> FSleeps;
  std::vector<std::string> FLines;
};

TEST_F(SimBoardTest, OneBoardAtIndexZeroWhoseFastScanIsReadyOnlyBetweenInitAndReset) {
  TSimBoard Board = MakeBoard();
  std::array<double, ChannelCount> Readings{};
  uint32_t ProductId = 0;

  EXPECT_EQ(Board.ResolveDeviceIndex(diOnly), 0u);
  // The argument is a selector, not an index: diOnly yields index 0, but 0 itself does not
  // resolve.
  EXPECT_EQ(Board.ResolveDeviceIndex(0), NoDeviceIndex);
  EXPECT_EQ(Board.QueryDeviceInfo(0, &ProductId, nullptr, nullptr, nullptr, nullptr), 0u);
  EXPECT_EQ(ProductId, 0x8059u);
  EXPECT_EQ(Board.ADC_GetFastITScanV(0, Readings.data()), ssScanNotReady);
  EXPECT_EQ(Board.ADC_InitFastITScanV(0), 0u);
  EXPECT_EQ(Board.ADC_GetFastITScanV(0, Readings.data()), 0u);
  EXPECT_EQ(Board.ADC_ResetFastITScanV(0), 0u);
  EXPECT_EQ(Board.ADC_GetFastITScanV(0, Readings.data()), ssScanNotReady);

  // NoDeviceIndex is what a failed ResolveDeviceIndex returns, so passing it on unchecked must
  // fail too. The scan has been reset by now, yet the answer is ssNoSuchDevice and not
  // ssScanNotReady, so the index is judged first.
  for (const uint32_t Other : {1u, NoDeviceIndex}) {
    uint8_t Config[AdcConfigSize] = {};
    uint32_t Size = AdcConfigSize;
    EXPECT_EQ(Board.QueryDeviceInfo(Other, &ProductId, nullptr, nullptr, nullptr, nullptr),
              ssNoSuchDevice);
    EXPECT_EQ(Board.ADC_SetCal(Other, ":AUTO:"), ssNoSuchDevice);
    EXPECT_EQ(Board.ADC_SetConfig(Other, Config, &Size), ssNoSuchDevice);
    EXPECT_EQ(Board.ADC_InitFastITScanV(Other), ssNoSuchDevice);
    EXPECT_EQ(Board.ADC_GetFastITScanV(Other, Readings.data()), ssNoSuchDevice);
    EXPECT_EQ(Board.ADC_ResetFastITScanV(Other), ssNoSuchDevice);
  }
}

TEST_F(SimBoardTest, WithoutABoardNothingResolves) {
  TSimKnobs Knobs;
  Knobs.BoardPresent = false;
  TSimBoard Board = MakeBoard(Knobs);
  uint32_t ProductId = 0;
  EXPECT_EQ(Board.ResolveDeviceIndex(diOnly), NoDeviceIndex);
  EXPECT_EQ(Board.QueryDeviceInfo(0, &ProductId, nullptr, nullptr, nullptr, nullptr),
            ssNoSuchDevice);
  EXPECT_EQ(Board.ADC_InitFastITScanV(0), ssNoSuchDevice);
}

TEST_F(SimBoardTest, RefusesMissingOrShortArguments) {
  TSimBoard Board = MakeBoard();
  uint8_t Config[AdcConfigSize] = {};
  uint32_t ShortSize = 15;
  uint32_t Size = AdcConfigSize;
  EXPECT_EQ(Board.QueryDeviceInfo(0, nullptr, nullptr, nullptr, nullptr, nullptr), ssBadArgument);
  EXPECT_EQ(Board.ADC_SetCal(0, nullptr), ssBadArgument);
  EXPECT_EQ(Board.ADC_SetConfig(0, nullptr, &Size), ssBadArgument);
  EXPECT_EQ(Board.ADC_SetConfig(0, Config, nullptr), ssBadArgument);
  EXPECT_EQ(Board.ADC_SetConfig(0, Config, &ShortSize), ssBadArgument);
  // The scan is made ready first, so that the null pointer is the only reason left for a refusal.
  ASSERT_EQ(Board.ADC_InitFastITScanV(0), 0u);
  EXPECT_EQ(Board.ADC_GetFastITScanV(0, nullptr), ssBadArgument);
}

TEST_F(SimBoardTest, ReadingsStayWithinTheRangesOfTheLastConfiguration) {
  for (const uint8_t Code : {uint8_t{0}, uint8_t{1}, uint8_t{4}, uint8_t{6}, uint8_t{7}}) {
    SCOPED_TRACE(testing::Message() << "code " << int{Code});
    TSimBoard Board = MakeBoard();
    Prepare(Board, 3);  // overridden by the next configuration
    Prepare(Board, Code);
    const TChannelRange Range = RangeForCode(Code);
    double Lowest = HUGE_VAL;
    double Highest = -HUGE_VAL;
    for (int Step = 0; Step < 40; ++Step) {
      // The 40 scans span 14.43 s from first to last, and the longest waveform period is below 12
      // s. Each moving channel thus passes through a whole period, which the spread check after
      // the loop relies on.
      FNow += 370ms;
      for (const double Reading : Scan(Board)) {
        ASSERT_GE(Reading * 1000.0, Range.Min);
        ASSERT_LE(Reading * 1000.0, Range.Max);
        Lowest = std::min(Lowest, Reading);
        Highest = std::max(Highest, Reading);
      }
    }
    // Spread over much of the range, not stuck at one value.
    EXPECT_GT((Highest - Lowest) * 1000.0, 0.5 * (Range.Max - Range.Min));
  }
}

TEST_F(SimBoardTest, SignalsMoveWithTimeAndOnlyNoiseChangesWithout) {
  TSimBoard Board = MakeBoard();
  Prepare(Board, 1);  // -10..10 V
  const auto First = Scan(Board);
  const auto Again = Scan(Board);
  FNow += 2500ms;
  const auto Later = Scan(Board);

  int Moved = 0;
  for (std::size_t Channel = 0; Channel < ChannelCount; ++Channel) {
    // At an unchanged time only the noise differs. It is at most 0.004 of the span either way, so
    // two scans of a 20 V range lie up to about 0.16 V apart, under the limit of 0.2. The 0.4 on
    // the next line is well above that, so noise alone does not count as movement.
    EXPECT_LT(std::fabs(Again[Channel] - First[Channel]), 0.2) << "channel " << Channel;
    if (std::fabs(Later[Channel] - First[Channel]) > 0.4) ++Moved;
  }
  // Every fourth channel holds a steady level, so at most three quarters can move. Some moving
  // channels may also happen to be near their first value again, hence only more than half is
  // asked for.
  EXPECT_GT(Moved, ChannelCount / 2);
}

TEST_F(SimBoardTest, TheSameTimesGiveTheSameReadings) {
  TSimBoard One = MakeBoard();
  TSimBoard Two = MakeBoard();
  Prepare(One, 1);
  Prepare(Two, 1);
  FNow += 1234ms;
  // Each board has its own engine with the same seed, so scanning One does not advance the noise
  // of Two.
  EXPECT_EQ(Scan(One), Scan(Two));
}

TEST_F(SimBoardTest, ForcedResultsReplaceTheOperations) {
  TSimKnobs Knobs;
  Knobs.Failures[opResolveDeviceIndex] = 7;
  Knobs.Failures[opQueryDeviceInfo] = 4294967295u;
  // An optional holding 0 still forces a result, unlike an empty one. No Prepare is called below,
  // so the scan succeeds only because the forced status replaces the readiness check as well.
  Knobs.Failures[opADC_GetFastITScanV] = 0;  // claims success, delivers nothing
  TSimBoard Board = MakeBoard(Knobs);
  uint32_t ProductId = 1;
  EXPECT_EQ(Board.ResolveDeviceIndex(diOnly), 7u);
  EXPECT_EQ(Board.QueryDeviceInfo(0, &ProductId, nullptr, nullptr, nullptr, nullptr), 4294967295u);
  // The value set before the call is still there, which shows that the operation's work was
  // skipped.
  EXPECT_EQ(ProductId, 1u);
  for (const double Reading : Scan(Board)) EXPECT_EQ(Reading, 42.0);
}

TEST_F(SimBoardTest, FixedReadingsRepeatOverTheChannels) {
  TSimKnobs Knobs;
  Knobs.Readings = {1.5, std::nullopt, -HUGE_VAL};
  Knobs.ScanTime = 200ms;
  TSimBoard Board = MakeBoard(Knobs);
  Prepare(Board, 1);
  const auto Readings = Scan(Board);
  EXPECT_EQ(Readings[0], 1.5);
  EXPECT_EQ(Readings[1], 42.0);
  EXPECT_EQ(Readings[2], -HUGE_VAL);
  // The three entries repeat, and 126 is 3 × 42, so channel 126 takes entry 0 and channel 127 the
  // empty entry 1, which leaves the 42 from Scan in place.
  EXPECT_EQ(Readings[126], 1.5);
  EXPECT_EQ(Readings[127], 42.0);
  // One scan gives one sleep; configuring and initialising add none.
  EXPECT_EQ(FSleeps, std::vector<std::chrono::milliseconds>{200ms});
}

TEST_F(SimBoardTest, TheRampStepsPerScanOverEveryChannelWhateverTheTimeAndRange) {
  struct TCase {
    double Step;
    uint64_t Scan;
    std::size_t Channel;
    double Reading;
  };
  // Worked by hand from the formula: step 0.25, scan 79, channel 1 gives 19.75 + 0.5 = 20.25,
  // which wraps to 0.25 and reads -9.75. Step -0.5, scan 41, channel 1 gives exactly -20, whose
  // remainder is zero, so it reads -10 and not 10.
  const TCase Cases[] = {
      {0.25, 0, 0, -10.0},
      {0.25, 3, 2, -8.25},
      {0.25, 0, 127, -6.5},
      {0.25, 79, 1, -9.75},
      {0.25, 80, 0, -10.0},
      {0.25, 119, 0, -0.25},
      {-0.5, 1, 0, 9.5},
      {-0.5, 41, 0, 9.5},
      {-0.5, 41, 1, -10.0},
      {0.0, 500, 41, -9.5},
      // 7 × 0.1 is 0.7000000000000001; each operation rounded on its own.
      {0.1, 7, 3, -7.8},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(testing::Message()
                 << "step " << Case.Step << ", scan " << Case.Scan << ", channel " << Case.Channel);
    // Compared exactly, without a tolerance, because the ramp promises the same double on every
    // machine.
    EXPECT_EQ(SimRampReading(Case.Step, Case.Scan, Case.Channel), Case.Reading);
  }

  // Through the board: the scans are counted whatever the clock, the range or a reset of the
  // fast scan.
  TSimKnobs Knobs;
  Knobs.RampStep = 0.25;
  TSimBoard Board = MakeBoard(Knobs);
  Prepare(Board, 4);  // 0..2 V on the first group: the ramp goes beyond it all the same
  std::vector<std::array<double, ChannelCount>> Scans;
  for (int N = 0; N < 3; ++N) {
    FNow += 1s;
    Scans.push_back(Scan(Board));
  }
  ASSERT_EQ(Board.ADC_ResetFastITScanV(0), 0u);
  Prepare(Board, 1);
  Scans.push_back(Scan(Board));
  for (uint64_t N = 0; N < Scans.size(); ++N)
    for (std::size_t Channel = 0; Channel < ChannelCount; ++Channel)
      ASSERT_EQ(Scans[static_cast<std::size_t>(N)][Channel], SimRampReading(0.25, N, Channel))
          << N << ", " << Channel;
  // The scan after the reset is number 3, not 0: 3 × 0.25 - 10 = -9.25. Had the reset restarted
  // the count, it would read -10.
  EXPECT_EQ(Scans[3][0], -9.25);
}

TEST_F(SimBoardTest, FixedReadingsWinOverTheRamp) {
  TSimKnobs Knobs;
  Knobs.Readings = {1.5};
  // ReadSimKnobs would have dropped the ramp. Setting both knobs directly checks that the board
  // itself also prefers the fixed readings.
  Knobs.RampStep = 0.25;
  TSimBoard Board = MakeBoard(Knobs);
  Prepare(Board, 1);
  Scan(Board);
  for (const double Reading : Scan(Board)) EXPECT_EQ(Reading, 1.5);
}

TEST_F(SimBoardTest, TracesEachCallWithArgumentsAndResult) {
  TSimKnobs Knobs;
  Knobs.Trace = true;
  TSimBoard Board = MakeBoard(Knobs);
  uint32_t ProductId = 0;
  uint8_t Config[AdcConfigSize] = {4, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 7, 0};
  uint32_t Size = AdcConfigSize;
  double Readings[ChannelCount];
  Board.ResolveDeviceIndex(diOnly);
  Board.QueryDeviceInfo(0, &ProductId, nullptr, nullptr, nullptr, nullptr);
  Board.ADC_SetCal(0, ":AUTO:");
  Board.ADC_SetConfig(0, Config, &Size);
  // Called before the initialisation on purpose, so that a refused call is traced with its status
  // 3.
  Board.ADC_GetFastITScanV(0, Readings);
  Board.ADC_InitFastITScanV(0);
  Board.ADC_ResetFastITScanV(5);
  // Lines come in call order. Pointers appear only as ptr or null, so the text does not depend on
  // addresses, while the configuration is written out as bytes in hexadecimal, followed by the
  // size it points to. The selector diOnly shows as its unsigned value.
  EXPECT_EQ(FLines, (std::vector<std::string>{
                        "ResolveDeviceIndex(4294967293) -> 0",
                        "QueryDeviceInfo(0, ptr, null, null, null, null) -> 0",
                        "ADC_SetCal(0, \":AUTO:\") -> 0",
                        "ADC_SetConfig(0, [04 01 01 01 01 01 01 01 01 01 01 01 01 01 01 01 00 00 "
                        "00 07 00], 21) -> 0",
                        "ADC_GetFastITScanV(0, ptr) -> 3",
                        "ADC_InitFastITScanV(0) -> 0",
                        "ADC_ResetFastITScanV(5) -> 1",
                    }));
}

TEST_F(SimBoardTest, IsQuietWithoutTrace) {
  TSimBoard Board = MakeBoard();
  Prepare(Board, 1);
  Scan(Board);
  EXPECT_TRUE(FLines.empty());
}

}  // namespace
