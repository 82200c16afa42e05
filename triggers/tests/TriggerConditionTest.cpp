// The condition grammar and its crossings, over short sequences of one channel's readings.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "TriggerCondition.h"

namespace {

TChannelTable NamedTable() {
  TChannelTable Table;
  EXPECT_EQ(Table.Set(3, {"Inlet", "kPa", 25, 0, std::nullopt, std::nullopt, true}), "");
  EXPECT_EQ(Table.Set(4, {"Wärme", "°C", 100, -5, std::nullopt, std::nullopt, true}), "");
  return Table;
}

TEST(TriggerCondition, GoodFormsGiveTheirTerms) {
  struct TCase {
    const char* Text;
    std::vector<std::string> Terms;  // each term's text
    std::vector<TTermKind> Kinds;
    std::vector<int> Channels;
    std::vector<double> Levels;
  };
  const TCase Cases[] = {
      {"ch0 > 5", {"ch0 > 5"}, {tkAbove}, {0}, {5}},
      {"  5<-2.5 ", {"ch5 < -2.5"}, {tkBelow}, {5}, {-2.5}},
      {"Inlet > 150 or Inlet < 10",
       {"Inlet > 150", "Inlet < 10"},
       {tkAbove, tkBelow},
       {3, 3},
       {150, 10}},
      {"alarm or ch127>1e3", {"alarm", "ch127 > 1e3"}, {tkAlarm, tkAbove}, {0, 127}, {0, 1000}},
      {"Wärme < 0.5 or ch3 > 1",
       {"Wärme < 0.5", "Inlet > 1"},
       {tkBelow, tkAbove},
       {4, 3},
       {0.5, 1}},
  };
  const TChannelTable Table = NamedTable();
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Text);
    TTriggerCondition Condition;
    std::string Error;
    ASSERT_TRUE(ParseCondition(Case.Text, Table, Condition, Error)) << Error;
    ASSERT_EQ(Condition.Terms.size(), Case.Terms.size());
    for (std::size_t Index = 0; Index < Case.Terms.size(); ++Index) {
      const TConditionTerm& Term = Condition.Terms[Index];
      EXPECT_EQ(Term.Text, Case.Terms[Index]);
      EXPECT_EQ(Term.Kind, Case.Kinds[Index]);
      if (Term.Kind == tkAlarm) continue;
      EXPECT_EQ(Term.Column.Channel, Case.Channels[Index]);
      EXPECT_EQ(Term.Level, Case.Levels[Index]);
      EXPECT_EQ(Term.Column.Scale, Table.Setup(Case.Channels[Index]).Scale);
    }
  }
}

TEST(TriggerCondition, ErrorsNameTheirColumn) {
  const char* const NoChannel = " (a name from the channel table, ch0-ch127 or 0-127)";
  const std::pair<const char*, std::string> Cases[] = {
      {"", "column 1: a channel or 'alarm' is expected"},
      {"Inlet >", "column 7: a level is expected after '>'"},
      {"Inlet > x", "column 9: 'x' is not a level (a number in kPa)"},
      {"Wärme > 1x", "column 9: '1x' is not a level (a number in °C)"},
      {"ch0 > nan", "column 7: 'nan' is not a level (a number in V)"},
      {"ch0 > > 1", "column 7: a level is expected after '>', not '>'"},
      {"Outlet > 1", std::string("column 1: no channel 'Outlet'") + NoChannel},
      {"ch128 > 1", std::string("column 1: no channel 'ch128'") + NoChannel},
      {"ch0 > 1 or -1 < 0", std::string("column 12: no channel '-1'") + NoChannel},
      {"ch0", "column 1: '>' or '<' is expected after 'ch0'"},
      {"ch0 = 1", "column 5: '>' or '<' is expected after 'ch0', not '='"},
      {"ch0 > 1 and ch1 > 2", "column 9: 'or' or the end is expected, not 'and'"},
      {"ch0 > 1 or", "column 9: a channel or 'alarm' is expected after 'or'"},
      {"or ch0 > 1", "column 1: a channel or 'alarm' is expected, not 'or'"},
      {"> 1", "column 1: a channel or 'alarm' is expected, not '>'"},
  };
  const TChannelTable Table = NamedTable();
  for (const auto& [Text, Expected] : Cases) {
    TTriggerCondition Condition;
    Condition.Text = "untouched";
    std::string Error;
    EXPECT_FALSE(ParseCondition(Text, Table, Condition, Error)) << Text;
    EXPECT_EQ(Error, Expected) << Text;
    EXPECT_EQ(Condition.Text, "untouched") << Text;
  }
}

// One scan of a sequence: a reading of the watched channels, or a gap of some kind.
constexpr double Unwritten = -1000;  // the channel's bit clear, its reading left at 100 V
constexpr double Failed = -2000;     // the scan failed, its reading left at 100 V
const double NaN = std::numeric_limits<double>::quiet_NaN();

TScanFrame FrameOf(uint64_t Index, double Volts) {
  TScanFrame Frame;
  Frame.Index = Index;
  Frame.Ok = Volts != Failed;
  Frame.Readings.fill(Frame.Ok && Volts != Unwritten ? Volts : 100.0);
  if (Frame.Ok) Frame.Written.SetAll();
  if (Volts == Unwritten) Frame.Written.Clear();
  return Frame;
}

TEST(TriggerCondition, FiresOnCrossingsOnly) {
  struct TCase {
    const char* Condition;
    std::vector<double> Volts;      // the same reading on every channel
    std::vector<uint64_t> Hits;     // the scans it fires in
    std::vector<double> HitValues;  // in the unit
  };
  // A value at the level is not beyond it: only strictly above (or below) counts.
  const TCase Cases[] = {
      {"ch0 > 5", {4, 6, 7, 4, 6}, {1, 4}, {6, 6}},
      {"ch0 > 5", {6, 7, 4}, {}, {}},  // beyond from the start is no crossing
      {"ch0 > 5", {5, 5, 5.5, 5}, {2}, {5.5}},
      {"ch0 > 5", {4, 5}, {}, {}},
      {"ch0 < 0", {1, 0, -1, 0, -0.5}, {2, 4}, {-1, -0.5}},
      {"ch0 > 5", {4, NaN, 6}, {2}, {6}},  // a gap does not hide the crossing
      {"ch0 > 5", {NaN, 6}, {}, {}},
      {"ch0 > 5", {4, Unwritten, 6, Unwritten, 4, Unwritten}, {2}, {6}},
      {"ch0 > 5", {4, Failed, 6, Failed, 4, Failed, 6}, {2, 6}, {6, 6}},
      {"ch0 > 5",
       {4, std::numeric_limits<double>::infinity()},
       {1},
       {std::numeric_limits<double>::infinity()}},
      {"ch0 > 5 or ch0 < 0", {3, 6, 3, -1, 6}, {1, 3, 4}, {6, -1, 6}},
      // In the unit: 25 kPa a volt.
      {"Inlet > 150", {5.9, 6.1, 5.9}, {1}, {152.5}},
      {"Inlet < 150 or ch3 > 150", {6.1, 5.9, 6.1}, {1, 2}, {147.5, 152.5}},
  };
  const TChannelTable Table = NamedTable();
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Condition);
    TTriggerCondition Condition;
    std::string Error;
    ASSERT_TRUE(ParseCondition(Case.Condition, Table, Condition, Error)) << Error;
    TConditionWatch Watch(Condition);
    std::vector<uint64_t> Hits;
    std::vector<double> Values;
    for (uint64_t Index = 0; Index < Case.Volts.size(); ++Index)
      if (const auto Hit =
              Watch.Step(FrameOf(Index, Case.Volts[static_cast<std::size_t>(Index)]))) {
        Hits.push_back(Index);
        ASSERT_TRUE(Hit->Value.has_value());
        Values.push_back(*Hit->Value);
      }
    EXPECT_EQ(Hits, Case.Hits);
    EXPECT_EQ(Values, Case.HitValues);
  }
}

TEST(TriggerCondition, AnAlarmFiresAtTheNextSuccessfulScanOnce) {
  TTriggerCondition Condition;
  std::string Error;
  ASSERT_TRUE(ParseCondition("ch0 > 5 or alarm", TChannelTable(), Condition, Error)) << Error;
  TConditionWatch Watch(Condition);
  EXPECT_FALSE(Watch.Step(FrameOf(0, 1)));
  Watch.AlarmRaised();
  EXPECT_FALSE(Watch.Step(FrameOf(1, Failed)));
  const auto Hit = Watch.Step(FrameOf(2, 1));
  ASSERT_TRUE(Hit);
  EXPECT_EQ(Hit->Term->Kind, tkAlarm);
  EXPECT_FALSE(Hit->Value);
  EXPECT_FALSE(Watch.Step(FrameOf(3, 1)));
  // A crossing in the same scan as an alarm is named first, as it was typed first.
  Watch.AlarmRaised();
  const auto Both = Watch.Step(FrameOf(4, 6));
  ASSERT_TRUE(Both);
  EXPECT_EQ(Both->Term->Kind, tkAbove);
}

// A condition is weighed a channel at a time when it can be, and term by term when a channel
// has two terms on one side; both must fire exactly as the rule says, term by term: on the
// first term typed that is beyond its level after being within it, a NaN, an unwritten
// channel or a failed scan changing nothing, an alarm term on the scan after AlarmRaised.
TEST(TriggerCondition, EveryWayOfWeighingFiresAsTheRuleSays) {
  const double Inf = std::numeric_limits<double>::infinity();
  const double Levels[] = {-1e300, -5, -0.0, 0.0, 0.1, 5, 152.5, 1e300};
  const double Readings[] = {NaN, -Inf, Inf, -6.1, -5,    -0.0,  0.0, 0.1, 0.30000000000000004,
                             2,   5,    5.9, 6.1,  1e299, -1e299};
  struct TScale {
    double Scale, Offset;
  };
  const TScale Scales[] = {{1, 0}, {25, 0}, {-2, 3}, {0.1, 0.2}, {1e300, 0}};
  std::mt19937 Random(20261215);
  const auto Pick = [&Random](const auto& Items) {
    return Items[std::uniform_int_distribution<std::size_t>(0, std::size(Items) - 1)(Random)];
  };
  for (int Round = 0; Round < 300; ++Round) {
    SCOPED_TRACE(Round);
    TChannelTable Table;
    // Few channels in play, so terms meet on a channel in some rounds and not in others.
    const int Spread = Round % 3 == 0 ? 128 : 6;
    for (int Channel = 0; Channel < ChannelCount; ++Channel) {
      const TScale Unit = Pick(Scales);
      ASSERT_EQ(
          Table.Set(Channel, {"", "u", Unit.Scale, Unit.Offset, std::nullopt, std::nullopt, true}),
          "");
    }
    std::string Text;
    const int Terms = 1 + Round % 7;
    for (int Term = 0; Term < Terms; ++Term) {
      Text += Term ? " or " : "";
      if (std::uniform_int_distribution<int>(0, 9)(Random) == 0) {
        Text += "alarm";
        continue;
      }
      const int Channel = std::uniform_int_distribution<int>(0, Spread - 1)(Random);
      char Level[64];
      std::snprintf(Level, sizeof Level, "%.17g", Pick(Levels));
      Text += "ch" + std::to_string(Channel) + (Random() % 2 ? " > " : " < ") + Level;
    }
    TTriggerCondition Condition;
    std::string Error;
    ASSERT_TRUE(ParseCondition(Text, Table, Condition, Error)) << Text << ": " << Error;
    SCOPED_TRACE(Text);
    TConditionWatch Watch(Condition);
    std::vector<int> Within(Condition.Terms.size(), -1);  // -1 not yet weighed, 0 beyond, 1 within
    bool AlarmPending = false;
    for (uint64_t Index = 0; Index < 60; ++Index) {
      TScanFrame Frame;
      Frame.Index = Index;
      Frame.Ok = Random() % 16 != 0;
      for (int Channel = 0; Channel < ChannelCount; ++Channel) {
        Frame.Readings[static_cast<std::size_t>(Channel)] = Pick(Readings);
        if (Frame.Ok && Random() % 8 != 0) Frame.Written.Set(Channel);
      }
      const bool Alarm = Random() % 10 == 0;
      if (Alarm) Watch.AlarmRaised();
      AlarmPending |= Alarm;
      // The rule, term by term.
      std::optional<std::size_t> Expected;
      std::optional<double> ExpectedValue;
      if (Frame.Ok) {
        for (std::size_t Term = 0; Term < Condition.Terms.size(); ++Term) {
          const TConditionTerm& Each = Condition.Terms[Term];
          if (Each.Kind == tkAlarm) {
            if (AlarmPending && !Expected) Expected = Term;
            continue;
          }
          const int Channel = Each.Column.Channel;
          const double Volts = Frame.Readings[static_cast<std::size_t>(Channel)];
          if (!Frame.Written.Test(Channel) || std::isnan(Volts)) continue;
          const double Product = Each.Column.Scale * Volts;
          const double Value = Product + Each.Column.Offset;
          const bool Beyond = Each.Kind == tkBelow ? Value < Each.Level : Value > Each.Level;
          if (Beyond && Within[Term] == 1 && !Expected) {
            Expected = Term;
            ExpectedValue = Value;
          }
          Within[Term] = Beyond ? 0 : 1;
        }
        AlarmPending = false;
      }
      const std::optional<TConditionWatch::THit> Hit = Watch.Step(Frame);
      ASSERT_EQ(Hit.has_value(), Expected.has_value()) << "scan " << Index;
      if (!Hit) continue;
      EXPECT_EQ(Hit->Term, &Watch.Condition().Terms[*Expected]) << "scan " << Index;
      if (ExpectedValue && Hit->Value)
        EXPECT_TRUE(*Hit->Value == *ExpectedValue ||
                    (std::isnan(*Hit->Value) && std::isnan(*ExpectedValue)))
            << "scan " << Index;
      else
        EXPECT_EQ(Hit->Value.has_value(), ExpectedValue.has_value()) << "scan " << Index;
    }
  }
}

}  // namespace
