/*
 * Checks the text of recorded rows, in CSV and in JSON Lines, against literal rows and against the
 * functions that write one reading. A formatter is built from channels or columns, a format and a
 * raw flag; it then appends a row from a scan index, a time, the readings by channel and a mask of
 * written channels. The first two tests take their input from a repeating ten-value fixture
 * through a shared helper, while later ones build their own scans to reach rounding, units, names
 * and empty fields. Two tests call the raw reading and UTC time writers directly.
 */
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>

#include "RowFormat.h"
#include "ScanReadout.h"

namespace {

using namespace std::chrono;

constexpr double Inf = std::numeric_limits<double>::infinity();
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

// 2024-02-29T23:59:59.999Z, a leap day's last millisecond.
const system_clock::time_point LeapDayEnd = sys_days(year(2024) / February / 29) + hours(23) +
                                            minutes(59) + seconds(59) + milliseconds(999);

// Channel c holds Fixture[c % size]; the values the row format must treat apart. The third is
// unwritten by its bit alone: it holds a plain value.
constexpr std::size_t UnwrittenEntry = 2;
// Repeats the ten values over the channels: 127 % 10 = 7 gives 0.0625, and 12 % 10 = 2 gives 42.0,
// which Written() marks as unwritten.
std::array<double, ChannelCount> Readings() {
  // The order matters: the expected rows spell these values by position, and UnwrittenEntry picks
  // the third by its index.
  const double Fixture[] = {1.5, -9.998, 42.0, NaN, Inf, -Inf, 1e300, 0.0625, -0.0004, 0.1};
  std::array<double, ChannelCount> Values{};
  for (std::size_t Channel = 0; Channel < Values.size(); ++Channel)
    Values[Channel] = Fixture[Channel % std::size(Fixture)];
  return Values;
}
TWrittenChannels Written() {
  TWrittenChannels Mask = TWrittenChannels::All();
  // Clears channels 2, 12, 22 and so on. The 10 has to equal the length of Fixture in Readings(),
  // or the cleared bits would drift off the 42.0 entries.
  for (int Channel = 0; Channel < ChannelCount; ++Channel)
    if (static_cast<std::size_t>(Channel) % 10 == UnwrittenEntry) Mask.Set(Channel, false);
  return Mask;
}

// Returns one row for scan 7 at LeapDayEnd, which is why the expected texts start with that number
// and time.
std::string RowOf(TRowFormat Format, std::vector<int> Channels, bool Raw) {
  const TRowFormatter Formatter(Format, std::move(Channels), Raw);
  std::string Row;
  Formatter.AppendRow(Row, 7, LeapDayEnd, Readings(), Written());
  return Row;
}

TEST(RecorderRowFormat, WritesWholeRowsInEachFormat) {
  const std::vector<int> All = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
  struct TCase {
    TRowFormat Format;
    bool Raw;
    const char* Row;
  };
  // Without Raw, 0.0625 lies halfway between two thousandths and goes to the even one, 0.062,
  // while -0.0004 becomes 0 with no minus sign. Raw keeps both values, as 0.0625 and -4e-04. JSON
  // has no literal for NaN or infinity, so those are quoted strings there.
  const TCase Cases[] = {
      {rfCsv, false, "7,2024-02-29T23:59:59.999Z,1.5,-9.998,,NaN,+Inf,-Inf,1E300,0.062,0,0.1\n"},
      {rfCsv, true,
       "7,2024-02-29T23:59:59.999Z,1.5,-9.998,,NaN,+Inf,-Inf,1e+300,0.0625,-4e-04,0.1\n"},
      {rfJsonLines, false,
       "{\"scan\":7,\"time\":\"2024-02-29T23:59:59.999Z\",\"ch0\":1.5,\"ch1\":-9.998,\"ch2\":null,"
       "\"ch3\":\"NaN\",\"ch4\":\"+Inf\",\"ch5\":\"-Inf\",\"ch6\":1E300,\"ch7\":0.062,\"ch8\":0,"
       "\"ch9\":0.1}\n"},
      {rfJsonLines, true,
       "{\"scan\":7,\"time\":\"2024-02-29T23:59:59.999Z\",\"ch0\":1.5,\"ch1\":-9.998,\"ch2\":null,"
       "\"ch3\":\"NaN\",\"ch4\":\"+Inf\",\"ch5\":\"-Inf\",\"ch6\":1e+300,\"ch7\":0.0625,"
       "\"ch8\":-4e-04,\"ch9\":0.1}\n"},
  };
  for (const TCase& Case : Cases) EXPECT_EQ(RowOf(Case.Format, All, Case.Raw), Case.Row);
}

TEST(RecorderRowFormat, SelectedChannelsInTheirOrderAndTheMatchingHeader) {
  const std::vector<int> Selection = {12, 0, 127};  // channel 127 holds Fixture[7]
  // Columns follow the order of the selection, not the channel numbers, in the header and the rows
  // alike.
  EXPECT_EQ(TRowFormatter(rfCsv, Selection, false).Header(), "scan,time,ch12,ch0,ch127\n");
  // Each JSON line carries its own names, so there is no header to write.
  EXPECT_EQ(TRowFormatter(rfJsonLines, Selection, false).Header(), "");
  // Channel 12 is unwritten, so its empty field shows as two commas in a row.
  EXPECT_EQ(RowOf(rfCsv, Selection, false), "7,2024-02-29T23:59:59.999Z,,1.5,0.062\n");
  EXPECT_EQ(RowOf(rfJsonLines, Selection, false),
            "{\"scan\":7,\"time\":\"2024-02-29T23:59:59.999Z\",\"ch12\":null,\"ch0\":1.5,"
            "\"ch127\":0.062}\n");
}

// A row's reading is the window's caption text, '.' for the separator.
TEST(RecorderRowFormat, ReadingsReadAsTheWindowsCaptions) {
  // These values sit where rounding, form or sign can change: halves of a thousandth, magnitudes
  // around 1e16, negative zero and the smallest positive double. 2147483.648 is 2^31 thousandths,
  // one more than a signed 32-bit integer holds.
  const double Values[] = {
      12.3455, 9.9995, 0.0005,  -0.0005, 2147483.648, 1e15,   123456789012.3456,
      9.2e15,  1e16,   -1e-300, -0.0,    5e-324,      0.1875, 0.0625};
  const TRowFormatter Formatter(rfCsv, {0}, false);
  for (const double Value : Values) {
    std::array<double, ChannelCount> Scan{};
    Scan[0] = Value;
    std::string Row;
    Formatter.AppendRow(Row, 0, system_clock::time_point(), Scan, TWrittenChannels::All());
    TChannelReadout Readout;
    ReadoutOf(0, Value, ".", Readout);
    // The caption's first six characters stand before the reading, so they are cut off before the
    // comparison.
    EXPECT_EQ("0,1970-01-01T00:00:00.000Z," + Readout.Caption.substr(6) + "\n", Row) << Value;
  }
}

// A whole row, readings of every kind side by side: those in whole thousandths written in
// place, the others (general form, non-finite, unwritten) between them, long names in front of
// each. Every field must read as the caption rules make it on its own.
TEST(RecorderRowFormat, AWholeRowReadsFieldByFieldAsEachReadingAlone) {
  // The fixed seed repeats the run. Exponents are drawn rather than values, so each power of ten
  // is equally likely; drawing values evenly would make nearly all of them huge.
  std::mt19937_64 Random(20240229);
  std::uniform_real_distribution<double> Exponent(-8.0, 17.0);
  const double Edges[] = {0.0625,
                          -0.0625,
                          0.1875,
                          999999999999.999,
                          1e12,
                          -999999999999.9995,
                          -1e12,
                          0.0005,
                          -0.0015,
                          -0.0,
                          NaN,
                          Inf,
                          -Inf,
                          1e300,
                          5e-324,
                          9.2e15,
                          12.3455,
                          std::ldexp(1.0, 40),
                          std::nextafter(std::ldexp(1.0, 40), 0.0)};
  std::vector<TRowColumn> Columns;
  // Every third channel gets a 43-character name with quotes in it, which both formats must
  // escape; the others have no name. Channels 1, 5, 9 and so on are scaled, so a reading of 0.0015
  // becomes 0.0015 × 1000 - 0.5 = 1.
  for (int Channel = 0; Channel < ChannelCount; ++Channel)
    Columns.push_back({Channel, Channel % 3 == 0 ? std::string(40, 'n') + "\"q\"" : "",
                       Channel % 4 == 1 ? 1000.0 : 1.0, Channel % 4 == 1 ? -0.5 : 0.0});
  // The edges in the first scan, then readings of every magnitude.
  for (int Round = 0; Round < 50; ++Round) {
    std::array<double, ChannelCount> Scan{};
    TWrittenChannels Mask = TWrittenChannels::All();
    for (std::size_t Channel = 0; Channel < Scan.size(); ++Channel) {
      // Drawn even where an edge value is used instead, so the later readings don't depend on how
      // many edges there are.
      const double Magnitude = std::pow(10.0, Exponent(Random));
      Scan[Channel] = Round == 0 && Channel < std::size(Edges) ? Edges[Channel]
                      : Channel % 2 != 0                       ? -Magnitude
                                                               : Magnitude;
      // The unwritten channels move down by one each round: 5, 16, 27 in the first scan, 4, 15, 26
      // in the second. Over the rounds each channel is seen both written and empty.
      if ((Channel + static_cast<std::size_t>(Round)) % 11 == 5)
        Mask.Set(static_cast<int>(Channel), false);
    }
    for (const TRowFormat Format : {rfCsv, rfJsonLines}) {
      SCOPED_TRACE(testing::Message() << "format " << Format << ", scan " << Round);
      const TRowFormatter Formatter(Columns, Format, false);
      // Text already in the string must survive, as AppendRow adds to it.
      std::string Row = "kept";
      Formatter.AppendRow(Row, 3, LeapDayEnd, Scan, Mask);
      // The same row field by field, each reading as AppendReading writes it alone.
      std::string Expected = "kept";
      // A formatter without columns gives the scan and time alone. Its line end is then cut off,
      // one character in CSV and two in JSON (the brace and the newline), so that fields can
      // follow.
      TRowFormatter(Format, {}, false).AppendRow(Expected, 3, LeapDayEnd, Scan, Mask);
      Expected.resize(Expected.size() - (Format == rfCsv ? 1 : 2));
      for (const TRowColumn& Column : Columns) {
        Expected += ',';
        if (Format == rfJsonLines) {
          std::string Alone;
          // A row of this one column shows how its name is escaped or, when empty, replaced.
          TRowFormatter({Column}, rfJsonLines, false)
              .AppendRow(Alone, 0, LeapDayEnd, Scan, TWrittenChannels());
          // The time's value holds no comma, so the first comma and quote after its key open the
          // column's name. Neither the name nor the value holds a colon, so the last colon ends
          // the name; the substring runs from the quote through that colon.
          const std::size_t Name = Alone.find(",\"", Alone.find("\"time\""));
          Expected += Alone.substr(Name + 1, Alone.rfind(':') - Name);
        }
        // In CSV an unwritten field is the comma alone; JSON needs a null. The reading itself is
        // not looked at.
        if (!Mask.Test(Column.Channel)) {
          if (Format == rfJsonLines) Expected += "null";
          continue;
        }
        const double Value = ToColumnUnit(Column, Scan[static_cast<std::size_t>(Column.Channel)]);
        // Judged after the conversion, because the converted value is the one written.
        const bool Quoted = Format == rfJsonLines && !std::isfinite(Value);
        if (Quoted) Expected += '"';
        AppendReading(Expected, Value, ".");
        if (Quoted) Expected += '"';
      }
      Expected += Format == rfCsv ? "\n" : "}\n";
      ASSERT_EQ(Row, Expected);
    }
  }
}

// Only the mask makes a field empty: 42 V, the preset's number, is written as a value.
TEST(RecorderRowFormat, FortyTwoVoltsIsAValueAndOnlyAClearBitAnEmptyField) {
  // Both channels hold the same number, so a difference between their fields can come only from
  // the mask.
  std::array<double, ChannelCount> Scan{};
  Scan[0] = 42.0;
  Scan[1] = 42.0;
  TWrittenChannels Mask = TWrittenChannels::All();
  Mask.Set(1, false);
  const struct {
    TRowFormat Format;
    bool Raw;
    const char* Row;
  } Cases[] = {
      {rfCsv, false, "0,1970-01-01T00:00:00.000Z,42,\n"},
      {rfCsv, true, "0,1970-01-01T00:00:00.000Z,42,\n"},
      {rfJsonLines, false,
       "{\"scan\":0,\"time\":\"1970-01-01T00:00:00.000Z\",\"ch0\":42,\"ch1\":null}\n"},
  };
  for (const auto& Case : Cases) {
    std::string Row;
    TRowFormatter(Case.Format, {0, 1}, Case.Raw)
        .AppendRow(Row, 0, system_clock::time_point(), Scan, Mask);
    EXPECT_EQ(Row, Case.Row);
  }
}

TEST(RecorderRowFormat, RawTextReadsBackToTheSameDouble) {
  std::mt19937_64 Random(20240229);  // fixed seed: the same values on every run
  for (int Draw = 0; Draw < 20000; ++Draw) {
    // Random bit patterns, unlike evenly drawn numbers, reach tiny and huge magnitudes of both
    // signs. Patterns of NaN and infinity are skipped below, as a NaN need not read back with the
    // same bits.
    uint64_t Bits = Random();
    double Value = 0;
    std::memcpy(&Value, &Bits, sizeof Value);
    if (!std::isfinite(Value)) continue;
    std::string Text;
    AppendRawReading(Text, Value);
    const double Back = std::strtod(Text.c_str(), nullptr);
    // Compared as bytes because == takes -0.0 and 0.0 as equal.
    ASSERT_EQ(std::memcmp(&Back, &Value, sizeof Value), 0) << Text;
  }
}

TEST(RecorderRowFormat, UtcTimesToTheMillisecond) {
  struct TCase {
    system_clock::time_point Time;
    const char* Text;
  };
  // Times round down, also before the epoch: one microsecond before it belongs to the last
  // millisecond of 1969, where a division that truncates toward zero would give the epoch itself.
  // The last case checks that 12 ms is padded to .012.
  const TCase Cases[] = {
      {system_clock::time_point(), "1970-01-01T00:00:00.000Z"},
      {LeapDayEnd + microseconds(999), "2024-02-29T23:59:59.999Z"},  // rounded down
      {LeapDayEnd + milliseconds(1), "2024-03-01T00:00:00.000Z"},
      {system_clock::time_point() - microseconds(1), "1969-12-31T23:59:59.999Z"},
      {sys_days(year(2000) / January / 1) + milliseconds(12), "2000-01-01T00:00:00.012Z"},
  };
  for (const TCase& Case : Cases) {
    std::string Text;
    AppendUtcTime(Text, Case.Time);
    EXPECT_EQ(Text, Case.Text);
  }
}

}  // namespace

namespace {

// Columns from a channel table: named, scaled into a unit, in both formats.
TEST(RecorderRows, NamedColumnsHoldValuesInTheirUnit) {
  std::array<double, ChannelCount> Values{};
  Values.fill(0.5);
  Values[1] = 4.2;  // ×10 is the board's preset number, yet a value
  Values[2] = 4.2;  // unwritten by its bit: not scaled into a number
  TWrittenChannels Mask = TWrittenChannels::All();
  Mask.Set(2, false);
  Values[3] = NaN;
  Values[4] = -0.0;  // an identity column keeps volts exactly as read
  // Each column is channel, name, scale and offset: 0.5 × 25 = 12.5, 4.2 × 10 = 42 and 0.5 × -2 +
  // 101.325 = 100.325. The empty name falls back to ch4. The last name holds quotes and a comma,
  // so CSV wraps it and doubles its quotes, while JSON puts backslashes before them.
  const std::vector<TRowColumn> Columns = {
      {0, "Inlet", 25, 0}, {1, "x10", 10, 0}, {2, "gone", 10, 1},
      {3, "nan", -2, 1},   {4, "", 1, 0},     {5, "say \"hi\", ok", -2, 101.325},
  };
  const struct {
    TRowFormat Format;
    const char* Header;
    const char* Row;
  } Cases[] = {
      {rfCsv, "scan,time,Inlet,x10,gone,nan,ch4,\"say \"\"hi\"\", ok\"\n",
       "3,2024-02-29T23:59:59.999Z,12.5,42,,NaN,0,100.325\n"},
      {rfJsonLines, "",
       "{\"scan\":3,\"time\":\"2024-02-29T23:59:59.999Z\",\"Inlet\":12.5,\"x10\":42,\"gone\":null,"
       "\"nan\":\"NaN\",\"ch4\":0,\"say \\\"hi\\\", ok\":100.325}\n"},
  };
  for (const auto& Case : Cases) {
    const TRowFormatter Formatter(Columns, Case.Format, false);
    EXPECT_EQ(Formatter.Header(), Case.Header);
    std::string Row;
    Formatter.AppendRow(Row, 3, LeapDayEnd, Values, Mask);
    EXPECT_EQ(Row, Case.Row);
  }
  // Raw rows show the identity column's reading untouched, sign and all.
  std::string Raw;
  // Multiplying by 1 and adding 0 would turn -0.0 into 0.0, so the sign survives only if an
  // identity column skips the arithmetic.
  TRowFormatter({{4, "", 1, 0}}, rfCsv, true).AppendRow(Raw, 0, LeapDayEnd, Values, Mask);
  EXPECT_EQ(Raw, "0,2024-02-29T23:59:59.999Z,-0\n");
}

}  // namespace
