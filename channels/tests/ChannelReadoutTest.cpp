#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "ChannelReadout.h"

namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double Inf = std::numeric_limits<double>::infinity();

TChannelTable Table() {
  TChannelTable Result;
  EXPECT_EQ(Result.Set(1, {"Inlet", "kPa", 25, 0, std::nullopt, 200.0, true}), "");
  EXPECT_EQ(Result.Set(2, {"", "kPa", 10, 0, -5.0, std::nullopt, true}), "");
  EXPECT_EQ(Result.Set(3, {"Count", "", 1, 0, std::nullopt, std::nullopt, true}), "");
  return Result;
}

TEST(ChannelReadout, APlainChannelReadsAsWithoutATable) {
  const TChannelTable Plain = Table();
  for (const double Volts : {1.5, -9.998, NaN, Inf, -Inf, 1e300, 0.0004}) {
    for (const char* Separator : {".", ","}) {
      TChannelReadout Want, Got;
      TLimitState Limit = lsAbove;
      ReadoutOf(0, Volts, Separator, Want);
      TableReadoutOf(Plain, 0, Volts, true, Separator, Got, Limit);
      EXPECT_EQ(Got.Caption, Want.Caption);
      EXPECT_EQ(Got.Position, Want.Position);
      EXPECT_EQ(Limit, std::isfinite(Volts) ? lsWithin : lsNone);
    }
  }
}

// The mask alone says unwritten: whatever the reading holds, the row reads as the readout's
// own row for a channel the board left alone.
TEST(ChannelReadout, AnUnwrittenChannelReadsQuestionMarksWhateverItsReadingHolds) {
  const TChannelTable Scaled = Table();
  for (const double Volts : {NaN, 1.5, 42.0, 1.68, -Inf}) {
    for (const int Channel : {0, 1, 2}) {
      TChannelReadout Readout;
      Readout.Position = 5;
      TLimitState Limit = lsAbove;
      TableReadoutOf(Scaled, Channel, Volts, false, ".", Readout, Limit);
      EXPECT_EQ(Readout.Caption,
                Channel == 1 ? "Inlet: ???" : "Ch " + std::to_string(Channel) + ": ???")
          << Volts;
      EXPECT_EQ(Readout.Position, 0);
      EXPECT_EQ(Limit, lsNone);
    }
  }
}

TEST(ChannelReadout, NamedAndScaledChannelsShowNameValueAndUnitWithTheBarInVolts) {
  const struct {
    int Channel;
    double Volts;
    bool Written;
    const char* Separator;
    const char* Caption;
    int32_t Position;
    TLimitState Limit;
  } Cases[] = {
      {1, 4.0528, true, ",", "Inlet: 101,32 kPa", 4053, lsWithin},
      {1, 8.2, true, ".", "Inlet: 205 kPa", 8200, lsAbove},
      {1, 4.2 / 25 * 10, true, ".", "Inlet: 42 kPa", 1680, lsWithin},  // a value, written
      {1, 4.2 / 25 * 10, false, ".", "Inlet: ???", 0, lsNone},
      {1, NaN, true, ".", "Inlet: NaN kPa", 0, lsNone},
      {2, -1, true, ".", "Ch 2: -10 kPa", -1000, lsBelow},
      {2, 1e300, true, ".", "Ch 2: 1E301 kPa", std::numeric_limits<int32_t>::max(), lsWithin},
      {3, 7, true, ".", "Count: 7", 7000, lsWithin},
  };
  const TChannelTable Scaled = Table();
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Caption);
    TChannelReadout Readout;
    TLimitState Limit = lsNone;
    TableReadoutOf(Scaled, Case.Channel, Case.Volts, Case.Written, Case.Separator, Readout, Limit);
    EXPECT_EQ(Readout.Caption, Case.Caption);
    EXPECT_EQ(Readout.Position, Case.Position);
    EXPECT_EQ(Limit, Case.Limit);
  }
  EXPECT_EQ(LimitText(lsAbove), "above high limit");
  EXPECT_EQ(LimitText(lsBelow), "below low limit");
  EXPECT_EQ(LimitText(lsWithin), "");
}

}  // namespace
