#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <optional>
#include <random>
#include <string>
#include <system_error>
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

// The reading's own road for plain decimals must land on from_chars' double every time: texts at
// the edges of that road (19 and 20 digits, 2^53, 22 and 23 places, eight-digit runs cut by the
// point) and many drawn at random, as the recorder writes them and as people do.
TEST(PlaybackParser, EveryReadingIsTheDoubleFromCharsReads) {
  const auto FromChars = [](std::string_view Text) -> std::optional<double> {
    std::string_view Digits = Text;
    if (Digits.starts_with('+')) {
      Digits.remove_prefix(1);
      if (Digits.empty() || Digits[0] == '+' || Digits[0] == '-') return std::nullopt;
    }
    double Value = 0;
    const auto [End, Code] = std::from_chars(Digits.data(), Digits.data() + Digits.size(), Value);
    if (Digits.empty() || Code != std::errc() || End != Digits.data() + Digits.size())
      return std::nullopt;
    return Value;
  };
  const auto Expect = [&](const std::string& Text) {
    const std::optional<double> Want = FromChars(Text), Got = ParseReadingText(Text);
    ASSERT_EQ(Got.has_value(), Want.has_value()) << Text;
    if (Want) {
      ASSERT_EQ(std::bit_cast<uint64_t>(*Got), std::bit_cast<uint64_t>(*Want)) << Text;
    }
  };
  const char* const Edges[] = {"0",
                               "-0",
                               "-0.0",
                               "+0.5",
                               "1.",
                               ".5",
                               "-.5",
                               "-",
                               "+",
                               "",
                               "1..2",
                               "1.2.3",
                               "0x10",
                               "1e5",
                               "1E-5",
                               "12345678",
                               "123456789",
                               "1234567.8",
                               "12345678.9",
                               "0.12345678",
                               "9007199254740992",
                               "9007199254740993",
                               "9007199254740991.5",
                               "900719925474099.25",
                               "1234567890123456789",
                               "12345678901234567890",
                               "1.234567890123456789",
                               "0.0000000000000000000001",
                               "0.00000000000000000000001",
                               "1.0000000000000000000001",
                               "0.30000000000000004",
                               "0.1",
                               "0.2",
                               "0.3",
                               "2.2250738585072014",
                               "1.7976931348623157",
                               "4.35",
                               "00000000000000000001.5",
                               "-12345678901234567",
                               "1.00000000",
                               "99999999.99999999",
                               "1 ",
                               " 1",
                               "1,5",
                               "1_000",
                               "nan",
                               "-inf",
                               "+Inf",
                               "NaN",
                               "++1",
                               "+-1",
                               "-+1",
                               "--1"};
  for (const char* Text : Edges) Expect(Text);

  std::mt19937_64 Random(2024);
  std::uniform_int_distribution<int> Length(1, 21), Digit(0, 9), Coin(0, 3);
  char Buffer[64];
  for (int Draw = 0; Draw < 200000; ++Draw) {
    // A double near the board's range, written as the recorder's --raw does and at a fixed
    // number of places.
    const double Value = std::ldexp(static_cast<double>(Random() >> 11), -52 - Coin(Random) * 8) *
                         (Coin(Random) == 0 ? -1 : 1);
    Expect(std::string(Buffer, std::to_chars(Buffer, Buffer + sizeof Buffer, Value).ptr));
    Expect(std::string(Buffer, std::to_chars(Buffer, Buffer + sizeof Buffer, Value,
                                             std::chars_format::fixed, Length(Random) - 1)
                                   .ptr));
    // Digits with a point anywhere, leading zeros and all.
    std::string Text = Coin(Random) == 0 ? "-" : "";
    const int Digits = Length(Random);
    const int Point = std::uniform_int_distribution<int>(0, Digits)(Random);
    for (int I = 0; I < Digits; ++I) {
      if (I == Point && I > 0) Text += '.';
      Text += static_cast<char>('0' + Digit(Random));
    }
    Expect(Text);
  }
}

// Rows that share their time read it as theirs, and a time that then goes wrong is a fault.
TEST(PlaybackParser, ASharedTimeIsEachRowsOwn) {
  const TParsed Parsed = Parse(rfCsv,
                               "scan,time,a\n"
                               "0,2024-05-01T12:14:56.789Z,1\n"
                               "1,2024-05-01T12:14:56.789Z,2\n"
                               "2,2024-05-01T12:14:56.790Z,3\n"
                               "3,2024-05-01T12:14:56.790Z,4\n"
                               // quoted, and a quoted field after it
                               "4,\"2024-05-01T12:14:56.791Z\",\"6\"\n"
                               "5,2024-05-01T12:14:56.79Z,5\n");
  ASSERT_EQ(Parsed.Rows.size(), 5u);
  EXPECT_EQ(Parsed.Rows[1].UtcMs, Noon);
  EXPECT_EQ(Parsed.Rows[2].UtcMs, Noon + 1);
  EXPECT_EQ(Parsed.Rows[3].UtcMs, Noon + 1);
  EXPECT_EQ(Parsed.Rows[4].UtcMs, Noon + 2);
  EXPECT_EQ(Parsed.Rows[4].Readings, std::vector<std::string>{std::to_string(6.0)});
  ASSERT_TRUE(Parsed.Fault);
  EXPECT_EQ(Parsed.Fault->Line, 7u);
}

}  // namespace
