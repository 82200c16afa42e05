#include <gtest/gtest.h>

#include <array>
#include <charconv>
#include <chrono>
#include <cmath>
#include <fstream>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "ChannelTable.h"
#include "EventLog.h"
#include "RecordingMeta.h"
#include "RecordingReader.h"
#include "RecordingStatistics.h"
#include "RowFormat.h"
#include "RowPass.h"
#include "RunningStats.h"
#include "ScanReadout.h"
#include "TableColumns.h"
#include "TempFolder.h"

namespace {

using namespace std::chrono;

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double Inf = std::numeric_limits<double>::infinity();
constexpr int64_t Noon = 1714565696789;  // 2024-05-01T12:14:56.789Z
const std::string Time = "2024-05-01T12:14:56.789Z";

// A sidecar as the recorder writes it for these columns.
std::string SidecarFor(const std::vector<TColumnMeta>& Columns, TRowFormat Format = rfCsv) {
  TRecordingMeta Meta;
  Meta.Program = "quillonscan-cli 0.1.0";
  Meta.Format = Format;
  Meta.Columns = Columns;
  return MetaText(Meta);
}

TColumnMeta Described(int Channel, std::string Name, std::string Unit,
                      std::optional<double> High = std::nullopt) {
  TColumnMeta Column;
  Column.Channel = Channel;
  Column.Name = std::move(Name);
  Column.Unit = std::move(Unit);
  Column.High = High;
  return Column;
}

// A column as the reader should give it.
struct TWantColumn {
  std::string Name;
  int Channel;
  std::string SetupName;
  std::string Unit;
  std::optional<double> High;
};

// Each scan's readings; none for a gap.
using TWantScan = std::vector<std::optional<float>>;

void ExpectReadings(const TScanHistory& History, const std::vector<TWantScan>& Scans) {
  ASSERT_EQ(History.Size(), Scans.size());
  for (std::size_t Scan = 0; Scan < Scans.size(); ++Scan)
    for (std::size_t Column = 0; Column < Scans[Scan].size(); ++Column) {
      const float Got = History.Reading(Scan, static_cast<int>(Column));
      if (Scans[Scan][Column])
        EXPECT_EQ(Got, *Scans[Scan][Column]) << "scan " << Scan << " column " << Column;
      else
        EXPECT_TRUE(std::isnan(Got)) << "scan " << Scan << " column " << Column << ": " << Got;
    }
}

TEST(PlaybackReader, EachKindOfRecordingReadsIntoAHistoryOfExactlyItsScans) {
  const std::string Header = "scan,time,ch0,Inlet\n";
  struct TCase {
    const char* What;
    std::string Text;
    std::optional<std::string> Sidecar;
    TRowFormat Format;
    std::vector<TWantColumn> Columns;
    std::vector<TWantScan> Scans;
    std::vector<bool> Breaks;
  };
  const std::vector<TColumnMeta> Meta = {Described(0, "ch0", "V"),
                                         Described(3, "Inlet", "kPa", 200)};
  const std::string Sidecar = SidecarFor(Meta);
  const TCase Cases[] = {
      {"before sidecars: ch<N> is channel N in volts, another name has no unit",
       Header + "0," + Time + ",1.5,\n1," + Time + ",NaN,-2\n",
       std::nullopt,
       rfCsv,
       {{"ch0", 0, "", "V", {}}, {"Inlet", -1, "Inlet", "", {}}},
       {{1.5f, {}}, {{}, -2.f}},
       {false, false}},
      {"with its sidecar: names, units and limits",
       Header + "0," + Time + ",1.5,101.325\n",
       Sidecar,
       rfCsv,
       {{"ch0", 0, "", "V", {}}, {"Inlet", 3, "Inlet", "kPa", 200}},
       {{1.5f, 101.325f}},
       {false}},
      {"JSON Lines, keys in another order",
       "{\"scan\":0,\"time\":\"" + Time + "\",\"ch0\":1.5,\"Inlet\":null}\n" +
           "{\"Inlet\":\"+Inf\",\"ch0\":2,\"scan\":1,\"time\":\"" + Time + "\"}\n",
       SidecarFor(Meta, rfJsonLines),
       rfJsonLines,
       {{"ch0", 0, "", "V", {}}, {"Inlet", 3, "Inlet", "kPa", 200}},
       {{1.5f, {}}, {2.f, {}}},
       {false, false}},
      {"CRLF, a byte order mark, quoted names and an empty last line",
       "\xEF\xBB\xBFscan,time,\"a,b\",\"say \"\"hi\"\"\"\r\n0," + Time + ",1,2\r\n\r\n",
       std::nullopt,
       rfCsv,
       {{"a,b", -1, "a,b", "", {}}, {"say \"hi\"", -1, "say \"hi\"", "", {}}},
       {{1.f, 2.f}},
       {false}},
      {"a file continued by --append starts a new run where its scans start again",
       Header + "0," + Time + ",1,1\n1," + Time + ",2,2\n0," + Time + ",3,3\n1," + Time +
           ",4,4\n3," + Time + ",5,5\n",
       Sidecar,
       rfCsv,
       {{"ch0", 0, "", "V", {}}, {"Inlet", 3, "Inlet", "kPa", 200}},
       {{1.f, 1.f}, {2.f, 2.f}, {3.f, 3.f}, {4.f, 4.f}, {5.f, 5.f}},
       {false, false, true, false, true}},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.What);
    const TRecordingContents Read = ReadRecordingBytes(Case.Text, "f.csv", Case.Sidecar);
    ASSERT_EQ(Read.Error, "");
    EXPECT_EQ(Read.Note, "");
    EXPECT_EQ(Read.Format, Case.Format);
    EXPECT_EQ(Read.SidecarUsed, Case.Sidecar.has_value());
    ASSERT_EQ(Read.Columns.size(), Case.Columns.size());
    for (std::size_t I = 0; I < Case.Columns.size(); ++I) {
      const TPlaybackColumn& Got = Read.Columns[I];
      const TWantColumn& Want = Case.Columns[I];
      EXPECT_EQ(Got.Name, Want.Name);
      EXPECT_EQ(Got.Channel, Want.Channel);
      EXPECT_EQ(Got.Setup.Name, Want.SetupName);
      EXPECT_EQ(Got.Setup.Unit, Want.Unit);
      EXPECT_EQ(Got.Setup.High, Want.High);
      EXPECT_EQ(Got.Setup.Scale, 1);
      EXPECT_EQ(Got.Setup.Offset, 0);
    }
    ASSERT_TRUE(Read.History);
    const TScanHistory& History = *Read.History;
    EXPECT_EQ(History.Channels(), static_cast<int>(Case.Columns.size()));
    EXPECT_EQ(History.Capacity(), Case.Scans.size());
    ExpectReadings(History, Case.Scans);
    for (std::size_t Scan = 0; Scan < Case.Breaks.size(); ++Scan) {
      EXPECT_EQ(History.BreakBefore(Scan), Case.Breaks[Scan]) << "scan " << Scan;
      EXPECT_EQ(History.UtcMs(Scan), Noon);
      EXPECT_EQ(History.TimeUs(Scan), Noon * 1000);
    }
  }
}

TEST(PlaybackReader, AFileAtFaultGivesTheScansBeforeTheLineOrAnError) {
  const std::string Header = "scan,time,ch0,ch1\n";
  const std::string Row = "0," + Time + ",1,2\n";
  struct TCase {
    std::string Text;
    std::optional<std::string> Sidecar;
    std::size_t Scans;
    std::string Error;
    std::string Note;
  };
  const TCase Cases[] = {
      {"", std::nullopt, 0, "f.csv:1: the file is empty", ""},
      {"\n\r\n\n", std::nullopt, 0, "f.csv:1: no header line: the file holds only blanks", ""},
      {Header, std::nullopt, 0, "f.csv:1: a header and no scans", ""},
      {Header.substr(0, Header.size() - 1), std::nullopt, 0, "f.csv:1: a header and no scans", ""},
      {Header + Row + Row + "2," + Time + ",1", std::nullopt, 2, "",
       "f.csv:4: the last line has no line end (the recording was cut short); the 2 scans "
       "before this line were read"},
      {Header + Row + Row + Row + "3," + Time + ",1\n" + Row, std::nullopt, 3, "",
       "f.csv:5: this line has 3 fields, the header 4; the 3 scans before this line were read"},
      {Header + "0," + Time + ",1,x\n" + Row, std::nullopt, 0,
       "f.csv:2: ch1: \"x\" is not a number", ""},
      {Header + Row + "1,2024-05-01T12:14:56Z,1,2\n", std::nullopt, 1, "",
       "f.csv:3: time: \"2024-05-01T12:14:56Z\" is not a UTC time as YYYY-MM-DDTHH:MM:SS.mmmZ; "
       "the scan before this line was read"},
      {std::string("\x89PNG\r\n\x1A\n\0\0\0\rIHDR", 16), std::nullopt, 0,
       "f.csv:1: not a recording: the header does not begin with scan,time (it begins "
       "\"?PNG\")",
       ""},
      {"{\"scan\":0,\"time\":\"" + Time + "\",\"a\":[1]}\n", std::nullopt, 0,
       "f.csv:1: a: \"[1]\" is not a number", ""},
      {Header + Row, SidecarFor({Described(0, "ch0", "V"), Described(2, "ch2", "V")}), 1, "",
       "f.csv.meta.json: describes other columns (the recording has \"ch1\", the sidecar does "
       "not); the recording is read without it"},
      {Header + Row, "{\"columns\": [", 1, "",
       "f.csv.meta.json: not a recording's sidecar (the document ends early at byte 14); the "
       "recording is read without it"},
      {Header + Row + "1," + Time + ",1,3\n" + "5\n", SidecarFor({Described(0, "ch0", "kPa")}), 2,
       "",
       "f.csv.meta.json: describes other columns (the recording has \"ch1\", the sidecar does "
       "not); the recording is read without it\n"
       "f.csv:4: this line has 1 field, the header 4; the 2 scans before this line were read"},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Text.substr(0, 80));
    const TRecordingContents Read = ReadRecordingBytes(Case.Text, "f.csv", Case.Sidecar);
    EXPECT_EQ(Read.Error, Case.Error);
    EXPECT_EQ(Read.Note, Case.Note);
    EXPECT_FALSE(Read.Cancelled);
    EXPECT_EQ(Read.History != nullptr, Case.Error.empty());
    if (!Read.History) continue;
    EXPECT_EQ(Read.History->Size(), Case.Scans);
    EXPECT_EQ(Read.History->Capacity(), Case.Scans);  // cut to the scans read
    for (std::size_t Scan = 0; Scan < Case.Scans; ++Scan)
      EXPECT_EQ(Read.History->Reading(Scan, 0), 1.f);
  }
}

// Rows written by the recorder's own formatter read back as the float of what was recorded.
TEST(PlaybackReader, RecordedRowsReadBackEqualAsFloat) {
  TChannelTable Table;
  TChannelSetup Inlet;
  Inlet.Name = "Inlet \"main\"";
  Inlet.Unit = "kPa";
  Inlet.Scale = 25;
  Inlet.High = 200;
  ASSERT_EQ(Table.Set(5, Inlet), "");
  const std::vector<int> Channels = {5, 0, 127, 64};
  const TTableColumns Columns = ColumnsOf(Table, Channels, false);

  std::mt19937_64 Random(20241215);  // fixed seed: the same values on every run
  std::uniform_real_distribution<double> Volts(-10, 10);
  // 42 V, the board's preset number, is written and read back as a value; the unwritten are
  // so by their bit alone and hold a plain value.
  const double Odd[] = {42.0, NaN, Inf, -Inf, 1e300, -0.0, 5e-324, 0.0625};
  std::vector<std::array<double, ChannelCount>> Scans(300);
  std::vector<TWrittenChannels> Written(Scans.size(), TWrittenChannels::All());
  for (std::size_t Scan = 0; Scan < Scans.size(); ++Scan)
    for (std::size_t Channel = 0; Channel < ChannelCount; ++Channel) {
      Scans[Scan][Channel] =
          Scan % 7 == 0 ? Odd[(Scan / 7 + Channel) % std::size(Odd)] : Volts(Random);
      if (Scan % 11 == 3 && (Scan + Channel) % 3 == 0)
        Written[Scan].Set(static_cast<int>(Channel), false);
    }
  const system_clock::time_point Start = sys_days(year(2024) / December / 15) + hours(9);

  for (const TRowFormat Format : {rfCsv, rfJsonLines})
    for (const bool Raw : {true, false}) {
      SCOPED_TRACE(std::string(Format == rfCsv ? "CSV" : "JSON Lines") + (Raw ? ", raw" : ""));
      const TRowFormatter Formatter(Columns.Rows, Format, Raw);
      std::string Text = Formatter.Header();
      for (std::size_t Scan = 0; Scan < Scans.size(); ++Scan)
        Formatter.AppendRow(Text, Scan, Start + microseconds(Scan * 10'500), Scans[Scan],
                            Written[Scan]);
      const TRecordingContents Read =
          ReadRecordingBytes(Text, "r.csv", SidecarFor(Columns.Meta, Format));
      ASSERT_EQ(Read.Error, "");
      EXPECT_EQ(Read.Note, "");
      EXPECT_TRUE(Read.SidecarUsed);
      ASSERT_EQ(Read.Columns.size(), Channels.size());
      EXPECT_EQ(Read.Columns[0].Setup.Name, Inlet.Name);
      EXPECT_EQ(Read.Columns[0].Channel, 5);
      EXPECT_EQ(Read.Columns[2].Name, "ch127");
      const TScanHistory& History = *Read.History;
      ASSERT_EQ(History.Size(), Scans.size());
      for (std::size_t Scan = 0; Scan < Scans.size(); ++Scan) {
        const int64_t Ms =
            duration_cast<milliseconds>((Start + microseconds(Scan * 10'500)).time_since_epoch())
                .count();
        ASSERT_EQ(History.UtcMs(Scan), Ms);
        ASSERT_FALSE(History.BreakBefore(Scan));
        for (std::size_t Column = 0; Column < Channels.size(); ++Column) {
          const double Reading = Scans[Scan][static_cast<std::size_t>(Channels[Column])];
          const bool Unwritten = !Written[Scan].Test(Channels[Column]);
          const double Value = ToColumnUnit(Columns.Rows[Column], Reading);
          const float Got = History.Reading(Scan, static_cast<int>(Column));
          SCOPED_TRACE("scan " + std::to_string(Scan) + " column " + std::to_string(Column) + ": " +
                       std::to_string(Value));
          if (Unwritten || !std::isfinite(Value)) {
            ASSERT_TRUE(std::isnan(Got));
          } else if (std::fabs(Value) > std::numeric_limits<float>::max()) {
            ASSERT_EQ(std::fabs(Got), std::numeric_limits<float>::max());
          } else if (Raw) {
            ASSERT_EQ(Got, static_cast<float>(Value));
          } else {
            // Thousandths of the unit, as the window shows them.
            ASSERT_NEAR(Got, Value, 0.0005 + std::fabs(Value) * 1e-7);
          }
        }
      }
    }
}

std::string Recording(int Rows, int Columns) {
  std::string Text = "scan,time";
  for (int Column = 0; Column < Columns; ++Column) Text += ",ch" + std::to_string(Column);
  Text += '\n';
  for (int Row = 0; Row < Rows; ++Row) {
    Text += std::to_string(Row) + "," + Time;
    for (int Column = 0; Column < Columns; ++Column) Text += "," + std::to_string(Row);
    Text += '\n';
  }
  return Text;
}

TEST(PlaybackReader, ProgressComesEvery64KiBOfItsOnePassAndFalseCancelsAtOnce) {
  const std::string Text = Recording(20000, 8);  // about 1.3 MB
  std::vector<TReadProgress> Seen;
  TReadOptions Options;
  Options.Progress = [&](const TReadProgress& Progress) {
    Seen.push_back(Progress);
    return true;
  };
  const TRecordingContents Read = ReadRecordingBytes(Text, "big.csv", std::nullopt, Options);
  ASSERT_EQ(Read.Error, "");
  ASSERT_EQ(Read.History->Size(), 20000u);
  ASSERT_FALSE(Seen.empty());
  uint64_t Before = 0;
  uint64_t Reading = 0;
  for (const TReadProgress& Progress : Seen) {
    EXPECT_EQ(Progress.BytesTotal, Text.size());
    EXPECT_LE(Progress.BytesDone - Before, 64u * 1024) << "a gap of more than 64 KiB";
    Before = Progress.BytesDone;
    Reading += Progress.Stage == TReadProgress::psReading;
  }
  EXPECT_EQ(Seen.back().BytesDone, Text.size());
  EXPECT_EQ(Seen.back().Stage, TReadProgress::psReading);
  EXPECT_EQ(Seen.back().Lines, 20001u);
  EXPECT_GT(Reading, Text.size() / (64 * 1024));

  // Cancelled at the first piece, midway and at the last.
  for (const uint64_t CancelAt : {uint64_t{1}, uint64_t{Text.size() / 2}, uint64_t{Text.size()}}) {
    int CallsAfter = -1;
    Options.Progress = [&](const TReadProgress& Progress) {
      if (CallsAfter >= 0) ++CallsAfter;
      if (Progress.BytesDone < CancelAt) return true;
      CallsAfter = 0;
      return false;
    };
    const TRecordingContents Cancelled = ReadRecordingBytes(Text, "big.csv", std::nullopt, Options);
    EXPECT_TRUE(Cancelled.Cancelled) << CancelAt;
    EXPECT_FALSE(Cancelled.History);
    EXPECT_EQ(Cancelled.Error, "");
    EXPECT_EQ(CallsAfter, 0);
  }
}

// A file of many pieces, long enough to be parsed by two threads, whose rows run long at first
// and short after, so the history made for its first lines must grow: every row read as
// from_chars reads its text, the history cut to the rows read, the figures those of the rows in
// order to the last bit, whatever the format and the line ends, a fault far in (in either
// thread's piece), a line longer than a piece, a last line cut short or a bound on the readings.
TEST(PlaybackReader, ALongFileReadsWholeWhateverItsLinesAndWhereItEnds) {
  constexpr int Columns = 5;
  constexpr int Rows = 30000;
  const auto Field = [](int Row, int Column) {
    if (Row >= 1500) return std::to_string((Row * 7 + Column) % 1000);
    char Buffer[32];
    const double Value = Row * 1.000123 + Column / 7.0 - 300;
    return std::string(Buffer, std::to_chars(Buffer, Buffer + sizeof Buffer, Value).ptr);
  };
  struct TCase {
    const char* What;
    TRowFormat Format;
    std::string Eol;
    int BadLine = 0;        // its ch3 is "1x"
    int PaddedLine = 0;     // its ch1 comes after 70,000 blanks
    bool CutShort = false;  // the last line without its line end
    uint64_t MaxScans = 0;  // 0 for no bound
    std::size_t Scans = Rows;
    std::string Note;
  };
  const TCase Cases[] = {
      {"LF", rfCsv, "\n", 0, 0, false, 0, Rows, ""},
      {"CRLF", rfCsv, "\r\n", 0, 0, false, 0, Rows, ""},
      {"JSON Lines", rfJsonLines, "\n", 0, 0, false, 0, Rows, ""},
      {"a bad row far in", rfCsv, "\n", 21000, 0, false, 0, 20998,
       "f.csv:21000: ch3: \"1x\" is not a number; the 20998 scans before this line were read"},
      {"a bad row in the next piece", rfCsv, "\n", 21400, 0, false, 0, 21398,
       "f.csv:21400: ch3: \"1x\" is not a number; the 21398 scans before this line were read"},
      {"a bad JSON row far in", rfJsonLines, "\r\n", 17001, 0, false, 0, 17000,
       "f.csv:17001: ',' or '}' expected after a value; the 17000 scans before this line were "
       "read"},
      {"a line longer than a piece", rfCsv, "\n", 0, 9000, false, 0, Rows, ""},
      {"a long JSON line, then a bad one", rfJsonLines, "\n", 26000, 9000, false, 0, 25999,
       "f.csv:26000: ',' or '}' expected after a value; the 25999 scans before this line were "
       "read"},
      {"cut short", rfCsv, "\r\n", 0, 0, true, 0, Rows - 1,
       "f.csv:30001: the last line has no line end (the recording was cut short); the 29999 "
       "scans before this line were read"},
      {"bounded", rfCsv, "\n", 0, 0, false, 25000, 25000,
       "f.csv:25002: the scans from this line on are left out: at most 125000 readings are read "
       "(25000 scans of 5 columns)"},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.What);
    const bool Json = Case.Format == rfJsonLines;
    std::string Text;
    if (!Json) {
      Text = "scan,time";
      for (int Column = 0; Column < Columns; ++Column) Text += ",ch" + std::to_string(Column);
      Text += Case.Eol;
    }
    std::vector<std::vector<double>> Values;
    for (int Row = 0; Row < Rows; ++Row) {
      const int Line = Json ? Row + 1 : Row + 2;
      Text += Json ? "{\"scan\":" + std::to_string(Row) + ",\"time\":\"" + Time + "\""
                   : std::to_string(Row) + "," + Time;
      std::vector<double> Scan;
      for (int Column = 0; Column < Columns; ++Column) {
        std::string Value = Field(Row, Column);
        Text += Json ? ",\"ch" + std::to_string(Column) + "\":" : ",";
        if (Line == Case.PaddedLine && Column == 1) Text += std::string(70000, ' ');
        Text += Line == Case.BadLine && Column == 3 ? "1x" : Value;
        double Parsed = 0;
        std::from_chars(Value.data(), Value.data() + Value.size(), Parsed);
        Scan.push_back(Parsed);
      }
      if (Json) Text += "}";
      if (!(Case.CutShort && Row + 1 == Rows)) Text += Case.Eol;
      Values.push_back(std::move(Scan));
    }
    ASSERT_GE(Text.size(), ThreadedBytes);

    TReadOptions Options;
    if (Case.MaxScans != 0) Options.MaxReadings = Case.MaxScans * Columns;
    const TRecordingContents Read = ReadRecordingBytes(Text, "f.csv", std::nullopt, Options);
    ASSERT_EQ(Read.Error, "");
    EXPECT_EQ(Read.Note, Case.Note);
    ASSERT_TRUE(Read.History);
    ASSERT_EQ(Read.History->Size(), Case.Scans);
    EXPECT_EQ(Read.History->Capacity(), Case.Scans);
    for (std::size_t Scan = 0; Scan < Case.Scans; ++Scan)
      for (int Column = 0; Column < Columns; ++Column)
        ASSERT_EQ(Read.History->Reading(Scan, Column), static_cast<float>(Values[Scan][Column]))
            << "scan " << Scan << " column " << Column;

    if (Case.MaxScans != 0) continue;  // the figures take every scan
    const TRecordingFigures Figures = RecordingStatisticsBytes(Text, "f.csv", std::nullopt);
    ASSERT_EQ(Figures.Error, "");
    EXPECT_EQ(Figures.Note, Case.Note);
    EXPECT_EQ(Figures.Scans, Case.Scans);
    ASSERT_EQ(Figures.Rows.size(), static_cast<std::size_t>(Columns));
    for (int Column = 0; Column < Columns; ++Column) {
      TRunningStats Expected;
      for (std::size_t Scan = 0; Scan < Case.Scans; ++Scan) Expected.Add(Values[Scan][Column]);
      const TStatsFigures Want = Expected.Figures();
      const TStatsFigures& Got = Figures.Rows[static_cast<std::size_t>(Column)].Figures;
      EXPECT_EQ(Got.Count, Want.Count);
      EXPECT_EQ(Got.Min, Want.Min);
      EXPECT_EQ(Got.Max, Want.Max);
      EXPECT_EQ(Got.Mean, Want.Mean);
      EXPECT_EQ(Got.SampleStdDev, Want.SampleStdDev);
      EXPECT_EQ(Got.PopulationStdDev, Want.PopulationStdDev);
      EXPECT_EQ(Got.Last, Want.Last);
    }
  }
}

TEST(PlaybackReader, MaxReadingsReadsTheFirstScansAndSaysWhereTheRestBegins) {
  TReadOptions Options;
  Options.MaxReadings = 10;
  const TRecordingContents Read = ReadRecordingBytes(Recording(6, 3), "f.csv", {}, Options);
  ASSERT_EQ(Read.Error, "");
  EXPECT_EQ(Read.Note,
            "f.csv:5: the scans from this line on are left out: at most 10 readings are read (3 "
            "scans of 3 columns)");
  EXPECT_EQ(Read.History->Capacity(), 3u);
  ASSERT_EQ(Read.History->Size(), 3u);
  EXPECT_EQ(Read.History->Reading(2, 2), 2.f);

  Options.MaxReadings = 18;  // exactly the file: nothing left out
  const TRecordingContents Whole = ReadRecordingBytes(Recording(6, 3), "f.csv", {}, Options);
  EXPECT_EQ(Whole.Note, "");
  EXPECT_EQ(Whole.History->Size(), 6u);
}

TEST(PlaybackReader, AFileOnDiskWithItsSidecarBeside) {
  const TTempFolder Folder;
  const std::string Path = (Folder.Path() / "run.jsonl").string();
  {
    std::ofstream(Path, std::ios::binary)
        << "{\"scan\":4,\"time\":\"" << Time << "\",\"Inlet\":12.5}\n";
    std::ofstream(MetaPathFor(Path), std::ios::binary)
        << SidecarFor({Described(3, "Inlet", "kPa", 200)}, rfJsonLines);
  }
  const TRecordingContents Read = ReadRecording(Path);
  ASSERT_EQ(Read.Error, "");
  EXPECT_EQ(Read.Format, rfJsonLines);
  EXPECT_TRUE(Read.SidecarUsed);
  EXPECT_EQ(Read.Columns[0].Setup.Unit, "kPa");
  EXPECT_EQ(Read.History->Reading(0, 0), 12.5f);

  const std::string Missing = (Folder.Path() / "none.csv").string();
  EXPECT_EQ(ReadRecording(Missing).Error, Missing + ": no such file");
  EXPECT_EQ(ReadRecording(Folder.Path().string()).Error,
            Folder.Path().string() + ": a folder, not a recording");
}

// The events come from the log the sidecar names; a recording reads as well without them.
TEST(PlaybackReader, TheEventLogItsSidecarNamesComesWithIt) {
  const TTempFolder Folder;
  const std::string Path = (Folder.Path() / "run.csv").string();
  const std::string Log = (Folder.Path() / "run.csv.events.jsonl").string();
  TEvent Raised;
  Raised.Utc = system_clock::time_point(milliseconds(Noon));
  Raised.Kind = TEventKind::AlarmRaised;
  Raised.Channel = 0;
  Raised.ChannelName = "ch0";
  Raised.Text = "ch0 above 1 V";
  TEvent Cleared = Raised;
  Cleared.Kind = TEventKind::AlarmCleared;
  Cleared.Text = "ch0 back within its limits";
  std::string Two;
  AppendEventLine(Two, Raised);
  AppendEventLine(Two, Cleared);
  std::string One;
  AppendEventLine(One, Raised);
  struct TCase {
    const char* Name;
    bool Named;                         // the sidecar names the log
    std::optional<std::string> Events;  // the log's bytes; none: no file
    std::size_t Read;
    std::string Note;
    std::string As = {};  // the name the sidecar gives the log; empty: its own
  };
  // A log elsewhere that a sidecar could point at: never read.
  const std::string Elsewhere = (Folder.Path() / "elsewhere.events.jsonl").string();
  std::ofstream(Elsewhere, std::ios::binary) << Two;
  std::filesystem::create_directory(Folder.Path() / "dir.events.jsonl");
  const std::string Beside = "not a file beside the recording";
  const std::vector<TCase> Cases = {
      {"both", true, Two, 2, ""},
      {"no log", true, std::nullopt, 0, ""},
      {"not named", false, Two, 0, ""},
      {"bad second line", true, One + "{\"time\":12}\n" + One, 1, "; the event before it is shown"},
      {"bad first line", true, "nonsense\n" + Two, 0, "shown without events"},
      {"cut short", true, One + "{\"time\"", 1, Log + ":2: the last line is cut short"},
      {"a path elsewhere", true, Two, 0, Beside, Elsewhere},
      {"up a folder", true, Two, 0, Beside,
       "../" + Folder.Path().filename().string() + "/elsewhere.events.jsonl"},
      {"into a folder", true, Two, 0, Beside, "sub/r.csv.events.jsonl"},
      {"itself", true, Two, 0, Beside, "."},
      {"a folder beside", true, Two, 0, "not a regular file", "dir.events.jsonl"},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    std::filesystem::remove(Log);
    TRecordingMeta Meta;
    Meta.Program = "quillonscan-cli 0.1.0";
    Meta.Columns = {Described(0, "ch0", "V")};
    if (Case.Named) Meta.Events = Case.As.empty() ? EventLogNameFor(Path) : Case.As;
    {
      std::ofstream(Path, std::ios::binary) << "scan,time,ch0\n0," << Time << ",1\n";
      std::ofstream(MetaPathFor(Path), std::ios::binary) << MetaText(Meta);
      if (Case.Events) std::ofstream(Log, std::ios::binary) << *Case.Events;
    }
    const TRecordingContents Read = ReadRecording(Path);
    ASSERT_EQ(Read.Error, "");
    ASSERT_NE(Read.History, nullptr);
    ASSERT_EQ(Read.Events.size(), Case.Read);
    if (Case.Read > 0) {
      EXPECT_EQ(Read.Events[0].Kind, TEventKind::AlarmRaised);
      EXPECT_EQ(Read.Events[0].Utc, Raised.Utc);
      EXPECT_EQ(Read.Events[0].Text, "ch0 above 1 V");
    }
    if (Case.Read > 1) {
      EXPECT_EQ(Read.Events[1].Kind, TEventKind::AlarmCleared);
    }
    if (Case.Note.empty()) {
      EXPECT_EQ(Read.Note, "");
    } else {
      EXPECT_NE(Read.Note.find(Case.Note), std::string::npos) << Read.Note;
    }
    // A bad line is named by the log's file and its number.
    if (Case.Events && Case.Events->find("{\"time\":12}") != std::string::npos) {
      EXPECT_EQ(Read.Note.rfind(Log + ":2: ", 0), 0u) << Read.Note;
    }
  }
}

}  // namespace

// 42 is the number of the board's preset, but in a file it is a value like any other.
TEST(PlaybackReader, AValueOf42IsAValueAndAnEmptyFieldIsUnwritten) {
  const std::string Text =
      "scan,time,ch0\n0," + Time + ",42\n1," + Time + ",\n2," + Time + ",41.5\n";
  const TRecordingContents Contents = ReadRecordingBytes(Text, "42.csv", std::nullopt);
  ASSERT_TRUE(Contents.Error.empty()) << Contents.Error;
  ASSERT_NE(Contents.History, nullptr);
  ExpectReadings(*Contents.History, {{42.0f}, {std::nullopt}, {41.5f}});
  const TRunningStats Stats = Contents.History->Statistics(0, Noon * 1000, Noon * 1000 + 1);
  EXPECT_EQ(Stats.Count(), 2u);
  EXPECT_EQ(Stats.Max(), 42.0);
  EXPECT_EQ(Stats.Unwritten(), 1u);
}

// The recorder's own rows: 42 V written by the board goes into the file as "42" and comes back
// as a value in the history and in the file's figures; a channel whose bit is clear, whatever
// it held, is an empty field and counted as unwritten.
TEST(PlaybackReader, TheRecordersFortyTwoVoltsReadsBackAsAValue) {
  std::array<double, ChannelCount> Readings{};
  Readings.fill(42.0);
  TWrittenChannels Written = TWrittenChannels::All();
  Written.Set(1, false);
  const TRowFormatter Formatter(rfCsv, {0, 1}, false);
  std::string Text = Formatter.Header();
  const auto At = system_clock::time_point(milliseconds(Noon));
  Formatter.AppendRow(Text, 0, At, Readings, Written);
  Readings[0] = 41.5;
  Formatter.AppendRow(Text, 1, At, Readings, TWrittenChannels::All());
  ASSERT_EQ(Text, "scan,time,ch0,ch1\n0," + Time + ",42,\n1," + Time + ",41.5,42\n");

  const TRecordingContents Contents = ReadRecordingBytes(Text, "42.csv", std::nullopt);
  ASSERT_TRUE(Contents.Error.empty()) << Contents.Error;
  ASSERT_NE(Contents.History, nullptr);
  ExpectReadings(*Contents.History, {{42.0f, std::nullopt}, {41.5f, 42.0f}});
  const TRunningStats First = Contents.History->Statistics(0, Noon * 1000, Noon * 1000 + 1);
  EXPECT_EQ(First.Count(), 2u);
  EXPECT_EQ(First.Max(), 42.0);
  EXPECT_EQ(First.Unwritten(), 0u);
  const TRunningStats Second = Contents.History->Statistics(1, Noon * 1000, Noon * 1000 + 1);
  EXPECT_EQ(Second.Count(), 1u);
  EXPECT_EQ(Second.Unwritten(), 1u);

  const TRecordingFigures Figures = RecordingStatisticsBytes(Text, "42.csv", std::nullopt);
  ASSERT_EQ(Figures.Error, "");
  ASSERT_EQ(Figures.Rows.size(), 2u);
  EXPECT_EQ(Figures.Rows[0].Figures.Count, 2u);
  EXPECT_EQ(Figures.Rows[0].Figures.Max, 42.0);
  EXPECT_EQ(Figures.Rows[0].Figures.Unwritten, 0u);
  EXPECT_EQ(Figures.Rows[1].Figures.Count, 1u);
  EXPECT_EQ(Figures.Rows[1].Figures.Mean, 42.0);
  EXPECT_EQ(Figures.Rows[1].Figures.Unwritten, 1u);
}
