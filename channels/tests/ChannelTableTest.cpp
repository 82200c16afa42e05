#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <stdexcept>

#include "ChannelTable.h"
#include "ScanReadout.h"

namespace {

constexpr double Inf = std::numeric_limits<double>::infinity();
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

TChannelSetup Pressure() {
  TChannelSetup Setup;
  Setup.Name = "Tank pressure";
  Setup.Unit = "kPa";
  Setup.Scale = 25;
  Setup.Low = 0;
  Setup.High = 250;
  return Setup;
}

TEST(ChannelTable, EveryChannelStartsAsTheIdentity) {
  const TChannelTable Table;
  EXPECT_TRUE(Table.IsDefault());
  for (int Channel : {0, 5, 127}) {
    const TChannelSetup& Setup = Table.Setup(Channel);
    EXPECT_EQ(Setup.Name, "");
    EXPECT_EQ(Setup.Unit, "V");
    EXPECT_EQ(Setup.Scale, 1);
    EXPECT_EQ(Setup.Offset, 0);
    EXPECT_FALSE(Setup.Low || Setup.High);
    EXPECT_TRUE(Setup.Shown);
    EXPECT_TRUE(Table.IsDefault(Channel));
    EXPECT_EQ(Table.ToUnit(Channel, -9.998), -9.998);
  }
  EXPECT_EQ(Table.ColumnName(5), "ch5");
  EXPECT_EQ(Table.Caption(127), "Ch 127");
  EXPECT_EQ(Table.Find(""), std::nullopt);
  EXPECT_EQ(Table.Find("ch5"), std::nullopt);
  EXPECT_THROW(Table.Setup(128), std::out_of_range);
  EXPECT_THROW(Table.ToUnit(-1, 1.0), std::out_of_range);
}

TEST(ChannelTable, ASetChannelIsNamedFoundAndComparedAlone) {
  TChannelTable Table;
  ASSERT_EQ(Table.Set(3, Pressure()), "");
  EXPECT_EQ(Table.Setup(3), Pressure());
  EXPECT_FALSE(Table.IsDefault());
  EXPECT_FALSE(Table.IsDefault(3));
  EXPECT_TRUE(Table.IsDefault(4));
  EXPECT_EQ(Table.ColumnName(3), "Tank pressure");
  EXPECT_EQ(Table.Caption(3), "Tank pressure");
  EXPECT_EQ(Table.Find("Tank pressure"), 3);
  EXPECT_EQ(Table.Find("tank pressure"), std::nullopt);
  EXPECT_NE(Table, TChannelTable());

  // Renaming a channel frees its old name; a hidden channel differs from the default too.
  TChannelSetup Renamed = Pressure();
  Renamed.Name = "Inlet";
  ASSERT_EQ(Table.Set(3, Renamed), "");
  EXPECT_EQ(Table.Find("Tank pressure"), std::nullopt);
  ASSERT_EQ(Table.Set(4, Pressure()), "");
  ASSERT_EQ(Table.Set(3, TChannelSetup{}), "");
  ASSERT_EQ(Table.Set(4, TChannelSetup{}), "");
  EXPECT_EQ(Table, TChannelTable());
  TChannelSetup Hidden;
  Hidden.Shown = false;
  ASSERT_EQ(Table.Set(0, Hidden), "");
  EXPECT_FALSE(Table.IsDefault(0));
}

TEST(ChannelTable, NamesThatCannotStandAreRefusedAndChangeNothing) {
  TChannelTable Table;
  TChannelSetup Pump;
  Pump.Name = "Pump";
  ASSERT_EQ(Table.Set(3, Pump), "");
  const TChannelTable Before = Table;

  const std::pair<std::string, std::string> Refused[] = {
      {"5", "name: \"5\" would read as a channel number or range"},
      {"0-7", "name: \"0-7\" would read as a channel number or range"},
      {"-", "name: \"-\" would read as a channel number or range"},
      {"a,b", "name: \"a,b\" holds a comma, which separates channels"},
      {" Pump2", "name: \" Pump2\" begins or ends with a space"},
      {"Pump2 ", "name: \"Pump2 \" begins or ends with a space"},
      {"a\nb", "name: holds a control character"},
      {"a\tb", "name: holds a control character"},
      {"a\x7F", "name: holds a control character"},
      {"a\xC2\x85", "name: holds a control character"},  // NEL, a C1 control
      {"Caf\xE9", "name: not valid UTF-8"},
      {"\xC0\xAF", "name: not valid UTF-8"},      // an overlong '/'
      {"\xED\xA0\x80", "name: not valid UTF-8"},  // a surrogate
      {"scan", "name: \"scan\" is a column of every recording"},
      {"time", "name: \"time\" is a column of every recording"},
      {"ch7", "name: \"ch7\" is the column of channel 7"},
      {"Pump", "name: \"Pump\" is the name of channel 3"},
  };
  for (const auto& [Name, Message] : Refused) {
    TChannelSetup Setup;
    Setup.Name = Name;
    EXPECT_EQ(Table.Set(9, Setup), Message) << Name;
    EXPECT_EQ(Table, Before) << Name;
  }

  // Close to those, but unambiguous: each is taken.
  const std::string Taken[] = {"ch9",
                               "ch128",
                               "ch07",
                               "Ch 7",
                               "5a",
                               "Time",
                               "Pump \"A\"",
                               "Temp \xC2\xB0"
                               "C",
                               "-5V",
                               "Pumpe",
                               "x y"};
  for (const std::string& Name : Taken) {
    TChannelSetup Setup;
    Setup.Name = Name;
    EXPECT_EQ(Table.Set(9, Setup), "") << Name;
    EXPECT_EQ(Table.Find(Name), 9) << Name;
  }
  // Setting a channel again under its own name is no clash.
  EXPECT_EQ(Table.Set(3, Pump), "");
}

TEST(ChannelTable, UnitsNumbersAndLimitsAreChecked) {
  using TChange = std::function<void(TChannelSetup&)>;
  const std::pair<TChange, std::string> Refused[] = {
      {[](TChannelSetup& S) { S.Unit = "k\nPa"; }, "unit: holds a control character"},
      {[](TChannelSetup& S) {
         S.Unit =
             "\xB0"
             "C";
       },
       "unit: not valid UTF-8"},
      {[](TChannelSetup& S) { S.Unit = "kPa "; }, "unit: \"kPa \" begins or ends with a space"},
      {[](TChannelSetup& S) { S.Scale = 0; }, "scale: 0 is not allowed (a zero scale)"},
      {[](TChannelSetup& S) { S.Scale = -0.0; }, "scale: -0 is not allowed (a zero scale)"},
      {[](TChannelSetup& S) { S.Scale = Inf; }, "scale: inf is not a finite number"},
      {[](TChannelSetup& S) { S.Scale = NaN; }, "scale: nan is not a finite number"},
      {[](TChannelSetup& S) { S.Offset = -Inf; }, "offset: -inf is not a finite number"},
      {[](TChannelSetup& S) { S.Low = NaN; }, "low: nan is not a finite number"},
      {[](TChannelSetup& S) { S.High = Inf; }, "high: inf is not a finite number"},
      {[](TChannelSetup& S) { S.Low = 5, S.High = 1.5; }, "high: 1.5 is below the low limit 5"},
  };
  TChannelTable Table;
  for (const auto& [Change, Message] : Refused) {
    TChannelSetup Setup;
    Change(Setup);
    EXPECT_EQ(Table.Set(0, Setup), Message);
    EXPECT_EQ(Table.Check(0, Setup)->Reason, Message.substr(Message.find(": ") + 2));
  }
  EXPECT_TRUE(Table.IsDefault());
  EXPECT_EQ(Table.Set(128, TChannelSetup{}), "channel: 128 is outside 0-127");
  EXPECT_EQ(Table.Set(-1, TChannelSetup{}), "channel: -1 is outside 0-127");

  const TChange Taken[] = {
      [](TChannelSetup& S) { S.Unit = ""; },
      [](TChannelSetup& S) { S.Unit = "m\xC2\xB3/h, \"norm\""; },
      [](TChannelSetup& S) { S.Scale = -1e-300; },
      [](TChannelSetup& S) { S.Low = 2, S.High = 2; },
      [](TChannelSetup& S) { S.Low = -1; },
      [](TChannelSetup& S) { S.High = -1; },
  };
  for (const TChange& Change : Taken) {
    TChannelSetup Setup;
    Change(Setup);
    EXPECT_EQ(Table.Set(0, Setup), "");
    EXPECT_EQ(Table.Setup(0), Setup);
  }
}

TEST(ChannelTable, ConvertsReadingsAndLeavesUnwrittenAndNonFiniteOnesAlone) {
  struct TCase {
    double Scale, Offset, Volts, Value;
  };
  // 1 + 2^-27 times 1 - 2^-27 is 1 - 2^-54, which rounds to 1: the sum is then 0, where a
  // fused multiply-add would give -2^-54.
  const double Up = 1 + std::ldexp(1.0, -27);
  const double Down = 1 - std::ldexp(1.0, -27);
  const TCase Cases[] = {
      {25, 0, 4, 100},       // 0-10 V for 0-250 kPa
      {100, 0, 0.25, 25},    // 10 mV per degree
      {-2, 1, 0.5, 0},       // an inverted sensor
      {0.5, -20, -10, -25},  // the bottom of the range
      {Up, -1, Down, 0},     // two roundings, never one
      {1e308, 0, 10, Inf},   // a value may overflow
  };
  TChannelTable Table;
  for (const TCase& Case : Cases) {
    TChannelSetup Setup;
    Setup.Scale = Case.Scale;
    Setup.Offset = Case.Offset;
    ASSERT_EQ(Table.Set(7, Setup), "");
    EXPECT_EQ(Table.ToUnit(7, Case.Volts), Case.Value) << Case.Scale << " " << Case.Volts;
  }
  TChannelSetup Setup;
  Setup.Scale = -3;
  Setup.Offset = 2;
  ASSERT_EQ(Table.Set(7, Setup), "");
  EXPECT_EQ(Table.ToUnit(7, 42.0), -124.0);  // converted like any other reading
  EXPECT_EQ(Table.ToUnit(7, Inf), Inf);
  EXPECT_EQ(Table.ToUnit(7, -Inf), -Inf);
  EXPECT_TRUE(std::isnan(Table.ToUnit(7, NaN)));
}

TEST(ChannelTable, LimitStates) {
  TChannelTable Table;
  TChannelSetup Both;
  Both.Low = -1, Both.High = 4;
  TChannelSetup LowOnly;
  LowOnly.Low = 0;
  TChannelSetup HighOnly;
  HighOnly.High = 0;
  ASSERT_EQ(Table.Set(1, Both), "");
  ASSERT_EQ(Table.Set(2, LowOnly), "");
  ASSERT_EQ(Table.Set(3, HighOnly), "");

  struct TCase {
    int Channel;
    double Value;
    TLimitState State;
  };
  const TCase Cases[] = {
      {0, -1e300, lsWithin}, {0, 1e300, lsWithin},     {0, NaN, lsNone},        {1, -1, lsWithin},
      {1, 4, lsWithin},      {1, -1.0000001, lsBelow}, {1, 4.0000001, lsAbove}, {1, Inf, lsNone},
      {1, -Inf, lsNone},     {2, -0.001, lsBelow},     {2, 1e300, lsWithin},    {3, 0.001, lsAbove},
      {3, -1e300, lsWithin}, {1, 42.0, lsAbove},
  };
  for (const TCase& Case : Cases)
    EXPECT_EQ(Table.Limit(Case.Channel, Case.Value), Case.State)
        << Case.Channel << " " << Case.Value;
}

TEST(ChannelTable, AReadingsLimitGoesByItsWrittenBitNotItsConvertedValue) {
  TChannelTable Table;
  TChannelSetup Setup;
  Setup.Scale = 21;
  Setup.High = 40;
  ASSERT_EQ(Table.Set(0, Setup), "");
  // 2 V is a real 42 in the unit, the number the board's preset happens to have.
  EXPECT_EQ(Table.ToUnit(0, 2.0), 42.0);
  EXPECT_EQ(Table.ReadingLimit(0, 2.0, true), lsAbove);
  EXPECT_EQ(Table.ReadingLimit(0, 2.0, false), lsNone);
  EXPECT_EQ(Table.ReadingLimit(0, 42.0, true), lsAbove);
  EXPECT_EQ(Table.ReadingLimit(0, NaN, true), lsNone);
  EXPECT_EQ(Table.ReadingLimit(0, -Inf, true), lsNone);
  EXPECT_EQ(Table.ReadingLimit(0, 1.0, true), lsWithin);
}

}  // namespace
