// The condition grammar and its crossings, over short sequences of one channel's readings.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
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

}  // namespace
