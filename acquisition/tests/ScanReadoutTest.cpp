#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "AllocationCounter.h"
#include "ScanReadout.h"
#include "ScriptedLibrary.h"

namespace {

constexpr double Inf = std::numeric_limits<double>::infinity();
constexpr int32_t Top = std::numeric_limits<int32_t>::max();
constexpr int32_t Bottom = std::numeric_limits<int32_t>::min();

struct TReadingCase {
  double Reading;
  const char* Text;  // after "Ch <c>: "
  int32_t Position;
};

// Channel c gets Cases[c]; the channels after them are left unwritten by the library.
TEST(ReadScan, TurnsEachReadingIntoCaptionAndPosition) {
  const TReadingCase Cases[] = {
      {ScanSentinel, "???", 0},
      {12.5, "12.5", 12500},
      {0.0625, "0.062", 62},
      {0.1875, "0.188", 188},
      {-0.0004, "0", 0},
      {12.3455, "12.345", 12345},
      {9.9995, "9.999", 9999},
      {0.0005, "0.001", 1},
      {-9.998, "-9.998", -9998},
      {2.0, "2", 2000},
      {2147483.647, "2147483.647", Top},
      {2147483.648, "2147483.648", Top},  // low 32 bits would be negative
      {4294967.296, "4294967.296", Top},  // low 32 bits would be 0
      {-4294967.296, "-4294967.296", Bottom},
      {1e15, "1E15", Top},
      {std::numeric_limits<double>::quiet_NaN(), "NaN", 0},
      {Inf, "+Inf", Top},
      {-Inf, "-Inf", Bottom},
      {1e16, "1E16", Top},  // thousandths beyond 64 bits
      {-1e300, "-1E300", Bottom},
  };
  TScriptedLibrary Library;
  for (const TReadingCase& Case : Cases) Library.Readings.push_back(Case.Reading);

  TScanResult Result;
  ReadScan(Library, 0, ".", Result);

  ASSERT_TRUE(Result.Ok);
  EXPECT_EQ(Result.StatusText, "");
  EXPECT_EQ(Library.Calls, std::vector<std::string>{"ADC_GetFastITScanV(0, ptr)"});
  for (std::size_t Channel = 0; Channel < std::size(Cases); ++Channel) {
    SCOPED_TRACE(testing::Message() << "reading " << Cases[Channel].Reading);
    EXPECT_EQ(Result.Channels[Channel].Caption,
              "Ch " + std::to_string(Channel) + ": " + Cases[Channel].Text);
    EXPECT_EQ(Result.Channels[Channel].Position, Cases[Channel].Position);
  }
  for (std::size_t Channel = std::size(Cases); Channel < ChannelCount; ++Channel) {
    EXPECT_EQ(Result.Channels[Channel].Caption, "Ch " + std::to_string(Channel) + ": ???");
    EXPECT_EQ(Result.Channels[Channel].Position, 0);
  }
}

TEST(ReadScan, WritesTheGivenDecimalSeparator) {
  TScriptedLibrary Library;
  Library.Readings = {1.5, -9.998, 2.0};
  TScanResult Result;
  ReadScan(Library, 0, "\u066B", Result);
  ASSERT_TRUE(Result.Ok);
  EXPECT_EQ(Result.Channels[0].Caption, "Ch 0: 1\u066B5");
  EXPECT_EQ(Result.Channels[1].Caption, "Ch 1: -9\u066B998");
  EXPECT_EQ(Result.Channels[2].Caption, "Ch 2: 2");
}

TEST(ReadScan, AFailedScanReportsTheStatusAndLeavesTheRows) {
  TScriptedLibrary Library;
  Library.ScanStatus = 0xFFFFFFFF;
  Library.Readings = {1.0};
  TScanResult Result;
  Result.Channels[0] = {"Ch 0: 3.3", 3300};

  ReadScan(Library, 0xFFFFFFFF, ".", Result);

  EXPECT_FALSE(Result.Ok);
  EXPECT_EQ(Result.StatusText, "Error: ADC_GetFastITScanV returned error 4294967295.");
  EXPECT_EQ(Library.Calls, std::vector<std::string>{"ADC_GetFastITScanV(4294967295, ptr)"});
  EXPECT_EQ(Result.Channels[0].Caption, "Ch 0: 3.3");
  EXPECT_EQ(Result.Channels[0].Position, 3300);
  EXPECT_EQ(Result.Channels[1].Caption, "");
}

// The readout decides once: a channel still holding the preset is unwritten in the mask and
// NaN in the readings, so nothing after it has the preset's number to mistake for a value.
TEST(ReadReadings, GivesTheMaskOfTheChannelsWrittenAndNaNForTheRest) {
  TScriptedLibrary Library;
  Library.Readings = {1.5, ScanSentinel, std::numeric_limits<double>::quiet_NaN(), -9.998};
  std::array<double, ChannelCount> Readings;
  Readings.fill(7.0);
  TWrittenChannels Written;
  std::string StatusText = "stale";
  ASSERT_TRUE(ReadReadings(Library, 0, Readings, Written, StatusText));
  EXPECT_EQ(StatusText, "");
  EXPECT_EQ(Written.Count(), 3);
  for (const int Channel : {0, 2, 3}) EXPECT_TRUE(Written.Test(Channel)) << Channel;
  EXPECT_EQ(Readings[0], 1.5);
  EXPECT_TRUE(std::isnan(Readings[2]));  // written, not a number: a value of its own kind
  EXPECT_EQ(Readings[3], -9.998);
  for (int Channel = 4; Channel < ChannelCount; ++Channel) ASSERT_FALSE(Written.Test(Channel));
  for (const std::size_t Channel : {std::size_t{1}, std::size_t{4}, std::size_t{127}})
    EXPECT_TRUE(std::isnan(Readings[Channel])) << Channel;

  Library.ScanStatus = 3;
  EXPECT_FALSE(ReadReadings(Library, 0, Readings, Written, StatusText));
  EXPECT_EQ(StatusText, "Error: ADC_GetFastITScanV returned error 3.");
  EXPECT_EQ(Written.Count(), 0);
}

TEST(ReadScan, RepeatedScansAllocateNothing) {
  TScriptedLibrary Library;
  Library.RecordScans = false;
  // Long captions (beyond any small-string buffer) on every channel.
  for (int Channel = 0; Channel < ChannelCount; ++Channel)
    Library.Readings.push_back(Channel % 2 == 0 ? -1234567.891 : 9e15);
  TScanResult Result;
  ReadScan(Library, 0, "\u066B", Result);
  ASSERT_TRUE(Result.Ok);

  Library.Readings.assign(ChannelCount, -0.001);
  TAllocationCount Allocations;
  ReadScan(Library, 0, "\u066B", Result);
  ReadScan(Library, 0, "\u066B", Result);
  EXPECT_EQ(Allocations.Count(), 0u);
  EXPECT_EQ(Result.Channels[127].Caption, "Ch 127: -0\u066B001");
}

}  // namespace
