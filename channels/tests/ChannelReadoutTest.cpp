#include <gtest/gtest.h>

#include <cmath>
#include <limits>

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
  for (const double Volts : {1.5, -9.998, ScanSentinel, NaN, Inf, -Inf, 1e300, 0.0004}) {
    for (const char* Separator : {".", ","}) {
      TChannelReadout Want, Got;
      TLimitState Limit = lsAbove;
      ReadoutOf(0, Volts, Separator, Want);
      TableReadoutOf(Plain, 0, Volts, Separator, Got, Limit);
      EXPECT_EQ(Got.Caption, Want.Caption);
      EXPECT_EQ(Got.Position, Want.Position);
      const bool Value = Volts != ScanSentinel && std::isfinite(Volts);
      EXPECT_EQ(Limit, Value ? lsWithin : lsNone);
    }
  }
}

TEST(ChannelReadout, NamedAndScaledChannelsShowNameValueAndUnitWithTheBarInVolts) {
  const struct {
    int Channel;
    double Volts;
    const char* Separator;
    const char* Caption;
    int32_t Position;
    TLimitState Limit;
  } Cases[] = {
      {1, 4.0528, ",", "Inlet: 101,32 kPa", 4053, lsWithin},
      {1, 8.2, ".", "Inlet: 205 kPa", 8200, lsAbove},
      {1, 4.2 / 25 * 10, ".", "Inlet: 42 kPa", 1680, lsWithin},  // not the unwritten marker
      {1, ScanSentinel, ".", "Inlet: ???", 0, lsNone},
      {1, NaN, ".", "Inlet: NaN kPa", 0, lsNone},
      {2, -1, ".", "Ch 2: -10 kPa", -1000, lsBelow},
      {2, 1e300, ".", "Ch 2: 1E301 kPa", std::numeric_limits<int32_t>::max(), lsWithin},
      {3, 7, ".", "Count: 7", 7000, lsWithin},
  };
  const TChannelTable Scaled = Table();
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Caption);
    TChannelReadout Readout;
    TLimitState Limit = lsNone;
    TableReadoutOf(Scaled, Case.Channel, Case.Volts, Case.Separator, Readout, Limit);
    EXPECT_EQ(Readout.Caption, Case.Caption);
    EXPECT_EQ(Readout.Position, Case.Position);
    EXPECT_EQ(Limit, Case.Limit);
  }
  EXPECT_EQ(LimitText(lsAbove), "above high limit");
  EXPECT_EQ(LimitText(lsBelow), "below low limit");
  EXPECT_EQ(LimitText(lsWithin), "");
}

}  // namespace
