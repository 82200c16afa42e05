/*
 * Checks ReadSimKnobs against environments given as maps, so the environment of the test process
 * is neither read nor changed. Read runs it once and returns the knobs together with the lines it
 * logged, because the tests judge both: a good value must set its knob silently, a bad one must
 * leave the default and produce one line. Two tables cover the values one variable at a time, and
 * the last tests cover several variables at once.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "SimKnobs.h"

namespace {

struct TKnobRead {
  TSimKnobs Knobs;
  std::vector<std::string> Lines;
};

TKnobRead Read(const std::map<std::string, std::string>& Environment) {
  TKnobRead Result;
  Result.Knobs = ReadSimKnobs(
      [&](const char* Name) -> const char* {
        const auto Found = Environment.find(Name);
        // The pointer refers to text inside the caller's map, which stays alive and unchanged
        // until ReadSimKnobs returns. Null stands for an unset variable, as with getenv.
        return Found == Environment.end() ? nullptr : Found->second.c_str();
      },
      [&](std::string_view Line) { Result.Lines.emplace_back(Line); });
  return Result;
}

TEST(ReadSimKnobs, DefaultsToOneQuietBoardWithLiveSignals) {
  // An empty value must behave like an unset one, without a line, and a variable that is not a
  // knob must be ignored.
  const TKnobRead Result = Read({{"ORVANE_SIM_PID", ""}, {"UNRELATED", "1"}});
  EXPECT_TRUE(Result.Knobs.BoardPresent);
  EXPECT_EQ(Result.Knobs.ProductId, 0x8059u);
  for (const auto& Failure : Result.Knobs.Failures) EXPECT_FALSE(Failure.has_value());
  EXPECT_TRUE(Result.Knobs.Readings.empty());
  EXPECT_EQ(Result.Knobs.ScanTime.count(), 0);
  EXPECT_FALSE(Result.Knobs.Trace);
  EXPECT_TRUE(Result.Lines.empty());
}

// Check receives the knobs read from an environment that holds this variable alone.
struct TValidCase {
  const char* Variable;
  const char* Value;
  std::function<void(const TSimKnobs&)> Check;
};

TEST(ReadSimKnobs, TakesWellFormedValues) {
  const TValidCase Cases[] = {
      {"ORVANE_SIM_BOARD", "none", [](const TSimKnobs& K) { EXPECT_FALSE(K.BoardPresent); }},
      {"ORVANE_SIM_BOARD", "present", [](const TSimKnobs& K) { EXPECT_TRUE(K.BoardPresent); }},
      {"ORVANE_SIM_PID", "805E", [](const TSimKnobs& K) { EXPECT_EQ(K.ProductId, 0x805Eu); }},
      {"ORVANE_SIM_PID", "0x815d", [](const TSimKnobs& K) { EXPECT_EQ(K.ProductId, 0x815Du); }},
      {"ORVANE_SIM_PID", "FFFFFFFF",
       [](const TSimKnobs& K) { EXPECT_EQ(K.ProductId, 0xFFFFFFFFu); }},
      {"ORVANE_SIM_FAIL", "QueryDeviceInfo:5,ADC_InitFastITScanV:4294967295",
       [](const TSimKnobs& K) {
         EXPECT_EQ(K.Failures[opQueryDeviceInfo], 5u);
         // The largest status that fits uint32_t; one more is among the malformed cases.
         EXPECT_EQ(K.Failures[opADC_InitFastITScanV], 4294967295u);
         EXPECT_FALSE(K.Failures[opADC_GetFastITScanV].has_value());
       }},
      {"ORVANE_SIM_FAIL", "ADC_GetFastITScanV:0",
       [](const TSimKnobs& K) { EXPECT_EQ(K.Failures[opADC_GetFastITScanV], 0u); }},
      {"ORVANE_SIM_READINGS", "1.5,-9.998,-,nan,inf,-inf,+2,1e-3",
       [](const TSimKnobs& K) {
         // The size is asserted before the elements are indexed. A failure ends only this lambda,
         // not the loop over the cases.
         ASSERT_EQ(K.Readings.size(), 8u);
         EXPECT_EQ(K.Readings[0], 1.5);
         EXPECT_EQ(K.Readings[1], -9.998);
         EXPECT_FALSE(K.Readings[2].has_value());
         // NaN is unequal even to itself, so EXPECT_EQ could not confirm it.
         EXPECT_TRUE(std::isnan(*K.Readings[3]));
         EXPECT_EQ(K.Readings[4], HUGE_VAL);
         EXPECT_EQ(K.Readings[5], -HUGE_VAL);
         EXPECT_EQ(K.Readings[6], 2.0);
         EXPECT_EQ(K.Readings[7], 0.001);
       }},
      {"ORVANE_SIM_RAMP", "0.25", [](const TSimKnobs& K) { EXPECT_EQ(K.RampStep, 0.25); }},
      {"ORVANE_SIM_RAMP", "-1.5", [](const TSimKnobs& K) { EXPECT_EQ(K.RampStep, -1.5); }},
      {"ORVANE_SIM_RAMP", "+2e-3", [](const TSimKnobs& K) { EXPECT_EQ(K.RampStep, 0.002); }},
      {"ORVANE_SIM_RAMP", "0", [](const TSimKnobs& K) { EXPECT_EQ(K.RampStep, 0.0); }},
      {"ORVANE_SIM_SCAN_MS", "200", [](const TSimKnobs& K) { EXPECT_EQ(K.ScanTime.count(), 200); }},
      {"ORVANE_SIM_TRACE", "1", [](const TSimKnobs& K) { EXPECT_TRUE(K.Trace); }},
  };
  for (const TValidCase& Case : Cases) {
    SCOPED_TRACE(std::string(Case.Variable) + "=" + Case.Value);
    const TKnobRead Result = Read({{Case.Variable, Case.Value}});
    Case.Check(Result.Knobs);
    // Accepted values must not be reported, even those in an unusual but valid form such as
    // "0x815d" or "+2e-3".
    EXPECT_TRUE(Result.Lines.empty());
  }
}

TEST(ReadSimKnobs, ReportsAMalformedValueOnceAndKeepsTheDefault) {
  struct TMalformedCase {
    const char* Variable;
    const char* Value;
    const char* Shown = nullptr;  // the value as the line quotes it, when not as given
  };
  // Several cases sit just past a limit: hexadecimal 100000000 and decimal 4294967296 are both one
  // more than uint32_t holds, and 60001 is one more than the longest scan time. Others begin well
  // and fail late, such as "QueryDeviceInfo:5,Bogus:1", where the first item has already been
  // stored in the copy when the second is refused. "1e400" is a well-formed number but too large
  // for a double.
  const TMalformedCase Cases[] = {
      {"ORVANE_SIM_BOARD", "None"},
      {"ORVANE_SIM_PID", "zz"},
      {"ORVANE_SIM_PID", "-1"},
      {"ORVANE_SIM_PID", "100000000"},
      {"ORVANE_SIM_PID", "80 59"},
      {"ORVANE_SIM_FAIL", "Nope:5"},
      {"ORVANE_SIM_FAIL", "QueryDeviceInfo"},
      {"ORVANE_SIM_FAIL", "QueryDeviceInfo:-1"},
      {"ORVANE_SIM_FAIL", "QueryDeviceInfo:4294967296"},
      {"ORVANE_SIM_FAIL", "QueryDeviceInfo:5,"},
      {"ORVANE_SIM_FAIL", "QueryDeviceInfo:5,Bogus:1"},
      {"ORVANE_SIM_READINGS", "1.5,,2"},
      {"ORVANE_SIM_READINGS", "1.5x"},
      {"ORVANE_SIM_READINGS", "0x10"},
      {"ORVANE_SIM_READINGS", "++1"},
      {"ORVANE_SIM_READINGS", "+-1"},
      {"ORVANE_SIM_READINGS", "1.5,+-2"},
      {"ORVANE_SIM_READINGS", "+"},
      // Control characters and bytes beyond ASCII are escaped, so the line stays one line.
      {"ORVANE_SIM_READINGS", "1\n2", "1\\n2"},
      {"ORVANE_SIM_PID", "\x1b[2J\x1b]0;x\a", "\\x1B[2J\\x1B]0;x\\x07"},
      {"ORVANE_SIM_TRACE", "\"on\"\\\t\r\x7f\xc3\xa9", "\\\"on\\\"\\\\\\t\\r\\x7F\\xC3\\xA9"},
      {"ORVANE_SIM_RAMP", "nan"},
      {"ORVANE_SIM_RAMP", "-inf"},
      {"ORVANE_SIM_RAMP", "1e400"},
      {"ORVANE_SIM_RAMP", "0.25V"},
      {"ORVANE_SIM_RAMP", "0.25,0.5"},
      {"ORVANE_SIM_SCAN_MS", "60001"},
      {"ORVANE_SIM_SCAN_MS", "-5"},
      {"ORVANE_SIM_SCAN_MS", "1.5"},
      {"ORVANE_SIM_TRACE", "yes"},
  };
  const TSimKnobs Defaults;
  for (const TMalformedCase& Case : Cases) {
    SCOPED_TRACE(std::string(Case.Variable) + "=" + Case.Value);
    const TKnobRead Result = Read({{Case.Variable, Case.Value}});
    // Asserted, not just expected, since the next step reads the first line.
    ASSERT_EQ(Result.Lines.size(), 1u);
    const std::string& Line = Result.Lines[0];
    const char* const Shown = Case.Shown != nullptr ? Case.Shown : Case.Value;
    // The quotes are part of the searched text, so the whole escaped value must stand between them
    // with nothing added or cut.
    EXPECT_NE(Line.find(std::string(Case.Variable) + "=\"" + Shown + "\""), std::string::npos)
        << Line;
    // A byte beyond ASCII fails here whether char is signed or not: it is either negative or above
    // 0x7F.
    EXPECT_TRUE(std::all_of(Line.begin(), Line.end(), [](char C) { return C >= 0x20 && C < 0x7F; }))
        << Line;
    // Every knob is compared, not only the one under test, so a parser that touched another knob
    // would be noticed too.
    EXPECT_EQ(Result.Knobs.BoardPresent, Defaults.BoardPresent);
    EXPECT_EQ(Result.Knobs.ProductId, Defaults.ProductId);
    EXPECT_EQ(Result.Knobs.Failures, Defaults.Failures);
    EXPECT_TRUE(Result.Knobs.Readings.empty());
    EXPECT_FALSE(Result.Knobs.RampStep.has_value());
    EXPECT_EQ(Result.Knobs.ScanTime, Defaults.ScanTime);
    EXPECT_EQ(Result.Knobs.Trace, Defaults.Trace);
  }
}

TEST(ReadSimKnobs, OneMalformedKnobLeavesTheOthersAlone) {
  // The valid product ID is read before the malformed trace value, so this also shows that a later
  // rejection does not undo knobs already accepted.
  const TKnobRead Result = Read({{"ORVANE_SIM_PID", "805E"}, {"ORVANE_SIM_TRACE", "on"}});
  EXPECT_EQ(Result.Knobs.ProductId, 0x805Eu);
  EXPECT_FALSE(Result.Knobs.Trace);
  EXPECT_EQ(Result.Lines.size(), 1u);
}

TEST(ReadSimKnobs, FixedReadingsWinOverTheRampWithOneLine) {
  const TKnobRead Both = Read({{"ORVANE_SIM_RAMP", "0.25"}, {"ORVANE_SIM_READINGS", "1.5"}});
  EXPECT_EQ(Both.Knobs.Readings, (std::vector<std::optional<double>>{1.5}));
  // The ramp value is valid by itself and is parsed, then removed once the fixed readings are
  // known to be present.
  EXPECT_FALSE(Both.Knobs.RampStep.has_value());
  ASSERT_EQ(Both.Lines.size(), 1u);
  // The line must name the knob that is ignored, not just the one that wins.
  EXPECT_NE(Both.Lines[0].find("ORVANE_SIM_RAMP"), std::string::npos) << Both.Lines[0];

  // Malformed readings leave the ramp in force, with only their own line.
  const TKnobRead Bad = Read({{"ORVANE_SIM_RAMP", "0.25"}, {"ORVANE_SIM_READINGS", "1.5x"}});
  // The rejected readings count as absent, so nothing is left to override the ramp.
  EXPECT_EQ(Bad.Knobs.RampStep, 0.25);
  ASSERT_EQ(Bad.Lines.size(), 1u);
  EXPECT_NE(Bad.Lines[0].find("ORVANE_SIM_READINGS"), std::string::npos) << Bad.Lines[0];
}

}  // namespace
