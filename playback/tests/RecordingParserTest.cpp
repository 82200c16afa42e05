#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "RecordingParser.h"

namespace {

// A row as the test compares it: NaN readings as "nan", unwritten ones as "-".
struct TSeenRow {
  uint64_t Scan;
  int64_t UtcMs;
  uint64_t Line;
  std::vector<std::string> Readings;
  bool operator==(const TSeenRow&) const = default;
};

std::ostream& operator<<(std::ostream& Out, const TSeenRow& Row) {
  Out << "{scan " << Row.Scan << ", ms " << Row.UtcMs << ", line " << Row.Line << ":";
  for (const std::string& Reading : Row.Readings) Out << " " << Reading;
  return Out << "}";
}

struct TParsed {
  std::vector<std::string> Columns;
  std::vector<TSeenRow> Rows;
  std::optional<TParseFault> Fault;
};

// Feeds Text in pieces of Piece bytes (all at once for 0).
TParsed Parse(TRowFormat Format, std::string_view Text, std::size_t Piece = 0) {
  TParsed Parsed;
  TRecordingParser Parser(Format, [&](const TRecordingRow& Row) {
    TSeenRow Seen{Row.Scan, Row.UtcMs, Row.Line, {}};
    for (std::size_t I = 0; I < Row.Values.size(); ++I) {
      const double Value = Row.Values[I];
      Seen.Readings.push_back(Row.Unwritten[I]    ? "-"
                              : std::isnan(Value) ? "nan"
                                                  : std::to_string(Value));
    }
    Parsed.Rows.push_back(std::move(Seen));
    return true;
  });
  if (Piece == 0) Piece = Text.size() + 1;
  for (std::size_t At = 0; At < Text.size(); At += Piece)
    if (!Parser.Feed(Text.substr(At, Piece))) break;
  Parser.Finish();
  Parsed.Columns = Parser.Columns();
  Parsed.Fault = Parser.Fault();
  return Parsed;
}

constexpr int64_t Noon = 1714565696789;  // 2024-05-01T12:14:56.789Z

TEST(PlaybackParser, ReadsEachFormOfRecordingTheSameInAnyPieces) {
  struct TCase {
    const char* What;
    TRowFormat Format;
    std::string Text;
    std::vector<std::string> Columns;
    std::vector<TSeenRow> Rows;
  };
  const std::string Time = "2024-05-01T12:14:56.789Z";
  const TCase Cases[] = {
      {"CSV before sidecars, every kind of reading",
       rfCsv,
       "scan,time,ch0,ch1,ch2,ch3,ch4\n"
       "0," +
           Time +
           ",1.5,,NaN,+Inf,-9.998\n"
           "1," +
           Time + ",1E300,-0.0004,-Inf,2e-3,42\n",
       {"ch0", "ch1", "ch2", "ch3", "ch4"},
       {{0, Noon, 2, {"1.500000", "-", "nan", "inf", "-9.998000"}},
        {1, Noon, 3, {std::to_string(1e300), "-0.000400", "-inf", "0.002000", "42.000000"}}}},
      {"CRLF, a byte order mark and quoted names, one with a line end",
       rfCsv,
       "\xEF\xBB\xBFscan,time,\"Flow \"\"main\"\"\",\"a,b\",\"two\nlines\"\r\n"
       "7," +
           Time +
           ",1,2,3\r\n"
           "\r\n"
           "9," +
           Time + ",,,\r\n",
       {"Flow \"main\"", "a,b", "two\nlines"},
       {{7, Noon, 3, {"1.000000", "2.000000", "3.000000"}}, {9, Noon, 5, {"-", "-", "-"}}}},
      {"JSON Lines, keys in any order after the first line",
       rfJsonLines,
       "{\"scan\":0,\"time\":\"" + Time +
           "\",\"ch0\":1.5,\"W\\u00e4rme\":null,\"ch2\":\"NaN\"}\n"
           "{ \"ch2\" : \"-Inf\" , \"W\xC3\xA4rme\":-2.5e1, \"time\":\"" +
           Time +
           "\",\"scan\":1,"
           "\"ch0\":\"+Inf\"}\r\n",
       {"ch0", "W\xC3\xA4rme", "ch2"},
       {{0, Noon, 1, {"1.500000", "-", "nan"}}, {1, Noon, 2, {"inf", "-25.000000", "-inf"}}}},
  };
  for (const TCase& Case : Cases) {
    for (const std::size_t Piece : {std::size_t{0}, std::size_t{1}, std::size_t{7}}) {
      SCOPED_TRACE(std::string(Case.What) + ", pieces of " + std::to_string(Piece));
      const TParsed Parsed = Parse(Case.Format, Case.Text, Piece);
      EXPECT_FALSE(Parsed.Fault) << Parsed.Fault->What;
      EXPECT_EQ(Parsed.Columns, Case.Columns);
      EXPECT_EQ(Parsed.Rows, Case.Rows);
    }
  }
}

// The first line at fault ends the parse; the rows before it stand.
TEST(PlaybackParser, TheFirstLineAtFaultIsNamedWithWhatIsWrong) {
  const std::string Header = "scan,time,ch0,ch1\n";
  const std::string Good = "0,2024-05-01T12:14:56.789Z,1,2\n";
  struct TCase {
    TRowFormat Format;
    std::string Text;
    std::size_t Rows;
    uint64_t Line;
    std::string What;
  };
  const std::string JsonGood = "{\"scan\":0,\"time\":\"2024-05-01T12:14:56.789Z\",\"a\":1}\n";
  const TCase Cases[] = {
      {rfCsv, Header + Good + "1,2024-05-01T12:14:56.789Z,1\n", 1, 3,
       "this line has 3 fields, the header 4"},
      {rfCsv, Header + Good + "1,2024-05-01T12:14:56.789Z,1,2,3,4\n", 1, 3,
       "this line has 6 fields, the header 4"},
      {rfCsv, Header + "0,2024-05-01T12:14:56.789Z,1,two\n", 0, 2, "ch1: \"two\" is not a number"},
      {rfCsv, Header + "0,2024-05-01T12:14:56.789Z,1,1,5\n", 0, 2,
       "this line has 5 fields, the header 4"},
      {rfCsv, Header + Good + "x,2024-05-01T12:14:56.789Z,1,2\n", 1, 3,
       "scan: \"x\" is not a scan number (a whole number from 0)"},
      {rfCsv, Header + Good + Good + "3,2024-02-30T00:00:00.000Z,1,2\n", 2, 4,
       "time: \"2024-02-30T00:00:00.000Z\" is not a UTC time as YYYY-MM-DDTHH:MM:SS.mmmZ"},
      {rfCsv, Header + Good + "1,2024-05-01T12:14:56.789Z,1,2", 1, 3,
       "the last line has no line end (the recording was cut short)"},
      {rfCsv, Header + Good + "1,2024-05-01T12:14:56.789Z,\"1\"2,3\n", 1, 3,
       "text after the closing quote of a field"},
      {rfCsv, "scan,when,ch0\n" + Good, 0, 1,
       "not a recording: the header does not begin with scan,time (it begins \"scan,when,ch0\")"},
      {rfCsv,
       "\x7F"
       "ELF\x02\x01\x01\n\x00\x00",
       0, 1, "not a recording: the header does not begin with scan,time (it begins \"?ELF???\")"},
      {rfCsv, "scan,time\n" + Good, 0, 1, "the header names no column of readings"},
      {rfCsv, "scan,time,a,b,a\n", 0, 1, "the column \"a\" is named twice"},
      {rfCsv, "scan,time,\"open\n" + Good, 0, 1, "a quoted column name is never closed"},
      {rfCsv, Header + Good + std::string(LongestRecordingLine + 1, '1'), 1, 3,
       "a line longer than 1 MiB: not a recording"},
      {rfJsonLines, JsonGood + "{\"scan\":1,\"time\":\"2024-05-01T12:14:56.789Z\"}\n", 1, 2,
       "no \"a\" (the first line has it)"},
      {rfJsonLines,
       JsonGood + "{\"scan\":1,\"time\":\"2024-05-01T12:14:56.789Z\",\"a\":1,\"b\":2}\n", 1, 2,
       "the key \"b\" is not a column of the first line"},
      {rfJsonLines, JsonGood + "{\"scan\":1,\"time\":\"2024-05-01T12:14:56.789Z\",\"a\":true}\n", 1,
       2, "a: \"true\" is not a number"},
      {rfJsonLines, JsonGood + "{\"scan\":1.5,\"time\":\"2024-05-01T12:14:56.789Z\",\"a\":1}\n", 1,
       2, "scan: \"1.5\" is not a scan number (a whole number from 0)"},
      {rfJsonLines,
       JsonGood + "{\"scan\":2,\"time\":\"2024-05-01T12:14:56.789Z\",\"a\":1,\"a\":1}\n", 1, 2,
       "the key \"a\" is given twice"},
      {rfJsonLines, JsonGood + "{\"scan\":2,\"time\":\"2024-05-01T12:14:56.789Z\",\"a\":1} x\n", 1,
       2, "text after the object"},
      {rfJsonLines, JsonGood + "scan,time,a\n", 1, 2, "not a JSON object"},
      {rfJsonLines, "{\"time\":\"2024-05-01T12:14:56.789Z\",\"a\":1}\n", 0, 1,
       "not a recording: the first line has no \"scan\""},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Text.substr(0, 120));
    const TParsed Parsed = Parse(Case.Format, Case.Text);
    EXPECT_EQ(Parsed.Rows.size(), Case.Rows);
    ASSERT_TRUE(Parsed.Fault);
    EXPECT_EQ(Parsed.Fault->Line, Case.Line);
    EXPECT_EQ(Parsed.Fault->What, Case.What);
  }
}

TEST(PlaybackParser, TheHandlerStopsTheParseWithoutAFault) {
  int Seen = 0;
  TRecordingParser Parser(rfCsv, [&](const TRecordingRow&) { return ++Seen < 2; });
  EXPECT_FALSE(
      Parser.Feed("scan,time,a\n0,1970-01-01T00:00:00.000Z,1\n"
                  "1,1970-01-01T00:00:00.000Z,1\n2,1970-01-01T00:00:00.000Z,1\n"));
  Parser.Finish();
  EXPECT_EQ(Seen, 2);
  EXPECT_FALSE(Parser.Fault());
}

TEST(PlaybackParser, UtcTimesAsTheRecorderWritesThem) {
  const struct {
    const char* Text;
    std::optional<int64_t> Ms;
  } Cases[] = {
      {"1970-01-01T00:00:00.000Z", 0},
      {"1969-12-31T23:59:59.999Z", -1},
      {"2024-02-29T23:59:59.999Z", 1709251199999},
      {"2000-01-01T00:00:00.012Z", 946684800012},
      {"12345-01-01T00:00:00.000Z", 327403382400000},
      {"2023-02-29T00:00:00.000Z", std::nullopt},  // not a leap year
      {"2024-05-01T24:00:00.000Z", std::nullopt},
      {"2024-05-01T12:60:00.000Z", std::nullopt},
      {"2024-05-01T12:00:60.000Z", std::nullopt},
      {"2024-13-01T12:00:00.000Z", std::nullopt},
      {"2024-05-01T12:00:00.000", std::nullopt},
      {"2024-05-01 12:00:00.000Z", std::nullopt},
      {"2024-05-01T12:00:00.00Z", std::nullopt},
      {"02024-05-01T12:00:00.000Z", std::nullopt},
      {"2024-05-01T12:00:0x.000Z", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& Case : Cases) EXPECT_EQ(ParseUtcMs(Case.Text), Case.Ms) << Case.Text;
}

}  // namespace
