/*
 * Builds recording descriptions, by hand or through RecordingMetaOf, turns them into text with
 * MetaText, and checks that text either with nlohmann::json or by reading it back with the
 * sidecar's own readers. The parsed document pins member names and values; the read-back pins that
 * nothing is lost on the way. Tables of bad texts pin the exact wording of Error, so rewording a
 * refusal breaks them. Tests that touch files each work in their own TTempFolder.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "PathText.h"
#include "RecordingMeta.h"
#include "TempFolder.h"

namespace {

using namespace std::chrono;

// Range stays unset, since RecordingMetaOf fills it from the board. A limit left out stays an
// empty optional, which the document shows as null.
TColumnMeta Column(int Channel, std::string Name, std::string Unit, double Scale, double Offset,
                   std::optional<double> Low = std::nullopt,
                   std::optional<double> High = std::nullopt) {
  TColumnMeta Meta;
  Meta.Channel = Channel;
  Meta.Name = std::move(Name);
  Meta.Unit = std::move(Unit);
  Meta.Scale = Scale;
  Meta.Offset = Offset;
  Meta.Low = Low;
  Meta.High = High;
  return Meta;
}

// Binary mode keeps line ends as stored, for a byte-for-byte comparison. A file that cannot be
// opened gives an empty text.
std::string ReadWhole(const std::filesystem::path& Path) {
  std::ifstream In(Path, std::ios::binary);
  std::ostringstream Text;
  Text << In.rdbuf();
  return Text.str();
}

void Write(const std::string& Path, const std::string& Text) {
  std::ofstream(PathFromText(Path), std::ios::binary) << Text;
}

// What both programs know of a run goes into the sidecar, the board's ranges per column in volts.
TEST(RecordingMeta, ARunIsDescribedWithTheBoardsRangesPerColumn) {
  TBringUpResult BringUp{};
  BringUp.DeviceIndex = 2;
  BringUp.ProductId = 0x805B;
  // The ranges are indexed by channel number, not by column position: the columns below put
  // channel 5 first, so Columns[0] must receive entry 5.
  BringUp.Ranges.emplace();
  (*BringUp.Ranges)[5] = TChannelRange{-10000, 10000};
  (*BringUp.Ranges)[0] = TChannelRange{0, 5000};
  const system_clock::time_point Started =
      sys_days(year(2024) / May / 1) + hours(12) + minutes(14) + seconds(56) + milliseconds(789);
  const TRecordingMeta Meta = RecordingMetaOf(
      "quillonscan-cli 0.1.0", BringUp, "/opt/q/libORVANE.so", microseconds(12'500), Started,
      rfJsonLines,
      {Column(5, "Inlet \"main\"", "kPa", 25, 0, std::nullopt, 200), Column(0, "ch0", "V", 1, 0)});
  ASSERT_EQ(Meta.Columns.size(), 2u);
  EXPECT_EQ(Meta.Columns[0].Range, (TChannelRange{-10000, 10000}));

  const nlohmann::json Document = nlohmann::json::parse(MetaText(Meta));
  EXPECT_EQ(Document["program"], "quillonscan-cli 0.1.0");
  EXPECT_EQ(Document["format"], "jsonl");
  EXPECT_EQ(Document["board"]["product_id"], "0x805B");
  EXPECT_EQ(Document["board"]["index"], 2);
  EXPECT_EQ(Document["library"], "/opt/q/libORVANE.so");
  EXPECT_EQ(Document["interval_s"], 0.0125);
  EXPECT_EQ(Document["started"], "2024-05-01T12:14:56.789Z");
  // Ranges are keyed by column name, not by channel, and go from thousandths to volts: -10000
  // becomes -10.0.
  EXPECT_EQ(Document["input_ranges_v"]["Inlet \"main\""], nlohmann::json({-10.0, 10.0}));
  EXPECT_EQ(Document["input_ranges_v"]["ch0"], nlohmann::json({0.0, 5.0}));
  EXPECT_EQ(Document["columns"][0]["high"], 200.0);
  EXPECT_TRUE(Document["columns"][0]["low"].is_null());

  // A board that gave no ranges, and a run not timed.
  BringUp.Ranges.reset();
  const TRecordingMeta Untimed = RecordingMetaOf("quillonscan 0.1.0", BringUp, "", std::nullopt,
                                                 Started, rfCsv, {Column(0, "ch0", "V", 1, 0)});
  EXPECT_FALSE(Untimed.Columns[0].Range);
  const nlohmann::json Plain = nlohmann::json::parse(MetaText(Untimed));
  EXPECT_TRUE(Plain["interval_s"].is_null());
  // empty() holds for an object with no members and for null alike.
  EXPECT_TRUE(Plain["input_ranges_v"].empty());
  // The document's first lines, as the window's own test reads them.
  const std::string Text = MetaText(Untimed);
  // Takes the text up to the line break before "board", which pins program and format as the first
  // two members, in that order, with an indent of two spaces.
  EXPECT_EQ(Text.substr(0, Text.find("\n  \"board\"")),
            "{\n  \"program\": \"quillonscan 0.1.0\",\n  \"format\": \"csv\",");
  EXPECT_EQ(Text.back(), '\n');
}

TEST(RecordingMeta, ColumnsReadBackExactlyWithTextsMadeValid) {
  // Values that are easily altered on the way through text: the smallest subnormal 5e-324, a
  // third, which needs many digits, a negative zero and a very large 1e300.
  const double Odd[] = {5e-324, 0.1, 1.0 / 3, -0.0, 1e300, 2.5e-7, 123456789.125, -1e-310};
  std::vector<TColumnMeta> Columns;
  // Each value serves in turn as scale, offset and lower limit: for I = 7 the scale is -1e-310,
  // the offset wraps to 5e-324 and the limit to 0.1.
  for (std::size_t I = 0; I < std::size(Odd); ++I)
    Columns.push_back(Column(static_cast<int>(I), "c" + std::to_string(I), "m/s\xC2\xB2", Odd[I],
                             Odd[(I + 1) % std::size(Odd)], Odd[(I + 2) % std::size(Odd)]));
  // Byte FF occurs in no valid UTF-8 text, so this name must change on writing and is compared
  // apart from the others; 127 is the highest channel the reader takes.
  Columns.push_back(Column(127, "bad\xFF", "V", 1, 0));
  TRecordingMeta Meta;
  Meta.Columns = Columns;
  std::vector<TColumnMeta> Read;
  std::string Error;
  ASSERT_TRUE(ReadMetaColumns(MetaText(Meta), Read, Error)) << Error;
  ASSERT_EQ(Read.size(), Columns.size());
  for (std::size_t I = 0; I + 1 < Columns.size(); ++I) {
    SCOPED_TRACE(I);
    EXPECT_EQ(Read[I].Name, Columns[I].Name);
    EXPECT_EQ(Read[I].Unit, Columns[I].Unit);
    // Bit for bit, the sign of zero included.
    EXPECT_EQ(std::signbit(Read[I].Scale), std::signbit(Columns[I].Scale));
    EXPECT_EQ(Read[I].Scale, Columns[I].Scale);
    EXPECT_EQ(Read[I].Offset, Columns[I].Offset);
    EXPECT_EQ(Read[I].Low, Columns[I].Low);
    EXPECT_FALSE(Read[I].High);
  }
  EXPECT_EQ(Read.back().Name, "bad\xEF\xBF\xBD");  // the document is UTF-8 throughout
}

TEST(RecordingMeta, WhatIsNotASidecarIsRefusedWithItsReason) {
  // Bytes count from 1, and an early end is reported one past the last: the first text has 13
  // bytes, hence byte 14. Where 40 brackets follow a comma, a member name is due at byte 16, so
  // the syntax error comes before any depth is reached; after "a" the same brackets are valid JSON
  // and only their depth is refused. 1E350 is valid JSON too, but beyond the largest double, about
  // 1.8E308.
  const std::pair<std::string, std::string> Cases[] = {
      {"{\"columns\": [", "the document ends early at byte 14"},
      {"", "the document ends early at byte 1"},
      {"{\"columns\": [}", "not JSON at byte 14"},
      {"[]", "no \"columns\" list"},
      {"{\"columns\": {}}", "no \"columns\" list"},
      {"{\"columns\": [{\"channel\": 0}]}", "column 1: no \"name\""},
      {"{\"columns\": [{\"name\": \"a\", \"channel\": 128}]}",
       "column 1: no \"channel\" from 0 to 127"},
      {"{\"columns\": [{\"name\": \"a\", \"channel\": 1.5}]}",
       "column 1: no \"channel\" from 0 to 127"},
      {"{\"columns\": [{\"name\": \"a\", \"channel\": 0, \"unit\": 3}]}",
       "column 1: \"unit\" is not a text"},
      {"{\"columns\": [{\"name\": \"a\", \"channel\": 0, \"scale\": \"2\"}]}",
       "column 1: scale, offset and the limits are numbers or null"},
      {"{\"columns\": []," + std::string(40, '[') + std::string(40, ']') + "}",
       "not JSON at byte 16"},
      {"{\"a\": " + std::string(40, '[') + std::string(40, ']') + "}", "nested too deep"},
      {"{\"columns\": [{\"name\": \"a\", \"channel\": 0, \"scale\": 1E350}]}",
       "a number out of range"},
  };
  for (const auto& [Text, Reason] : Cases) {
    std::vector<TColumnMeta> Read;
    std::string Error;
    EXPECT_FALSE(ReadMetaColumns(Text, Read, Error)) << Text;
    EXPECT_EQ(Error, Reason) << Text;
  }
}

// An append compares what the columns are, not how a file lays them out: a sidecar written
// before the document went through the JSON library ("scale": 1, one column a line) still takes
// the same columns.
TEST(RecordingMeta, AnAppendTakesTheSameColumnsHoweverTheSidecarIsLaidOut) {
  TTempFolder Folder;
  const std::string Recording = PathText(Folder.Path() / "r.csv");
  const std::vector<TColumnMeta> Columns = {Column(5, "Inlet", "kPa", 25, 0, std::nullopt, 200),
                                            Column(0, "ch0", "V", 1, 0)};
  Write(MetaPathFor(Recording),
        "{\n  \"program\": \"quillonscan-cli 0.1.0\",\n  \"format\": \"csv\",\n"
        "  \"columns\": [\n"
        "    {\"name\": \"Inlet\", \"channel\": 5, \"unit\": \"kPa\", \"scale\": 25, \"offset\": "
        "0, \"low\": null, \"high\": 200},\n"
        "    {\"name\": \"ch0\", \"channel\": 0, \"unit\": \"V\", \"scale\": 1, \"offset\": 0, "
        "\"low\": null, \"high\": null}\n  ]\n}\n");
  std::string Error;
  EXPECT_TRUE(MetaAllowsAppend(Recording, Columns, Error)) << Error;

  const std::string Refused = Recording + " was recorded with another channel table (" +
                              MetaPathFor(Recording) + " says what it holds)";
  // One change each: a limit of 201 for 200, a column missing, the same columns in another order.
  // CSV rows hold their values by position, so order counts as much as content.
  std::vector<TColumnMeta> Other = Columns;
  Other[0].High = 201;
  std::vector<TColumnMeta> Fewer = {Columns[0]};
  std::vector<TColumnMeta> Swapped = {Columns[1], Columns[0]};
  for (const std::vector<TColumnMeta>& Asked : {Other, Fewer, Swapped}) {
    Error.clear();
    EXPECT_FALSE(MetaAllowsAppend(Recording, Asked, Error));
    EXPECT_EQ(Error, Refused);
  }
  // A sidecar that is no longer JSON describes nothing it can be matched with.
  Write(MetaPathFor(Recording), "{\"columns\": [");
  Error.clear();
  EXPECT_FALSE(MetaAllowsAppend(Recording, Columns, Error));
  EXPECT_EQ(Error, Refused);

  // Written and read back by this program.
  TRecordingMeta Meta;
  Meta.Columns = Columns;
  ASSERT_TRUE(WriteMeta(Recording, Meta, Error)) << Error;
  EXPECT_EQ(ReadWhole(Folder.Path() / "r.csv.meta.json"), MetaText(Meta));
  EXPECT_FALSE(std::filesystem::exists(Folder.Path() / "r.csv.meta.json.tmp"));
  EXPECT_TRUE(MetaAllowsAppend(Recording, Columns, Error)) << Error;
}

// The sidecar names the event log beside the recording; one written without a log, or before
// logs were kept, reads as naming none and has no "events" member at all.
TEST(RecordingMeta, TheEventLogIsNamedWhenThereIsOne) {
  TRecordingMeta Meta;
  Meta.Columns = {Column(0, "ch0", "V", 1, 0)};
  // Ends in a line break, a brace and a line break: the three bytes cut off below before the new
  // member is added.
  const std::string Without = MetaText(Meta);
  EXPECT_EQ(Without.find("\"events\""), std::string::npos);
  Meta.Events = "r \xC3\xA9.csv.events.jsonl";
  const std::string With = MetaText(Meta);
  // The text before it as it was: the member comes last.
  EXPECT_EQ(With, Without.substr(0, Without.size() - 3) +
                      ",\n  \"events\": \"r \xC3\xA9.csv.events.jsonl\"\n}\n");

  const std::pair<std::string, std::string> Cases[] = {
      {With, "r \xC3\xA9.csv.events.jsonl"},
      {Without, ""},
      {"{\"columns\": [], \"events\": null}", ""},
  };
  for (const auto& [Text, Name] : Cases) {
    // Starts with a text so that the empty results prove the reader sets Events even when the
    // sidecar names no log.
    std::string Events = "left over", Error;
    EXPECT_TRUE(ReadMetaEvents(Text, Events, Error)) << Error;
    EXPECT_EQ(Events, Name) << Text;
  }
  // The first text has no columns and is still refused for its "events" alone, so this reader does
  // not ask for them first. The last text has 11 bytes, so its early end is byte 12.
  const std::pair<std::string, std::string> Refused[] = {
      {"{\"events\": 3}", "\"events\" is not a file name"},
      {"[]", "not a JSON object"},
      {"{\"events\": ", "the document ends early at byte 12"},
  };
  for (const auto& [Text, Reason] : Refused) {
    std::string Events, Error;
    EXPECT_FALSE(ReadMetaEvents(Text, Events, Error)) << Text;
    EXPECT_EQ(Error, Reason) << Text;
  }
}

TEST(RecordingMeta, ASidecarThatCannotBeWrittenSaysWhy) {
  TTempFolder Folder;
  // The folder "none" is not made, so the temporary file cannot be opened; WriteMeta has to fail
  // rather than create the folder.
  const std::string Recording = PathText(Folder.Path() / "none" / "r.csv");
  std::string Error;
  EXPECT_FALSE(WriteMeta(Recording, TRecordingMeta{}, Error));
  const std::string Start = MetaPathFor(Recording) + ".tmp: cannot write: ";
  // rfind from position 0 can match only at the start, so this is a prefix test. The reason after
  // the prefix depends on the system and only has to be there.
  EXPECT_EQ(Error.rfind(Start, 0), 0u) << Error;
  EXPECT_GT(Error.size(), Start.size());
}

}  // namespace

// A sidecar read whole gives the same document again: what a central recorder writes from the
// meta a station published is the station's own description.
TEST(RecordingMeta, AWholeSidecarReadsBackToTheSameDocument) {
  // Stands outside the unnamed namespace, whose Column and chrono names still resolve, as an
  // unnamed namespace is open to the scope around it.
  TBringUpResult BringUp{};
  BringUp.DeviceIndex = 3;
  BringUp.ProductId = 0xFFFFFFFF;
  BringUp.Ranges.emplace();
  (*BringUp.Ranges)[5] = TChannelRange{-10000, 10000};
  (*BringUp.Ranges)[9] = TChannelRange{-1250, 2500};
  // The start has whole milliseconds, which the three decimals of the written time hold in full,
  // so equality can be asked after reading.
  const system_clock::time_point Started =
      sys_days(year(2026) / December / 15) + hours(4) + minutes(12) + milliseconds(123);
  TRecordingMeta Timed =
      RecordingMetaOf("quillonscan-cli 0.1.0", BringUp, "/opt/q/lib\xC2\xB5.so",
                      microseconds(12'345), Started, rfJsonLines,
                      {Column(5, "Inlet \"main\"", "kPa", 25, -0.5, -1, 200),
                       Column(9, "ch9", "V", 1, 0), Column(0, "ch0", "V", 1, 0)});
  Timed.Events = "run.jsonl.events.jsonl";
  // The copy drops the interval and the event log and changes the format, so the loop reads both
  // the present and the absent form of these members.
  TRecordingMeta Untimed = Timed;
  Untimed.Interval.reset();
  Untimed.Events.clear();
  Untimed.Format = rfCsv;
  for (const TRecordingMeta& Meta : {Timed, Untimed}) {
    TRecordingMeta Read;
    std::string Error;
    ASSERT_TRUE(ReadRecordingMeta(MetaText(Meta), Read, Error)) << Error;
    // Comparing the texts covers every member the document holds, without needing an equality for
    // TRecordingMeta.
    EXPECT_EQ(MetaText(Read), MetaText(Meta));
    EXPECT_EQ(Read.Started, Started);
    EXPECT_EQ(Read.Interval, Meta.Interval);
    EXPECT_EQ(Read.Columns[1].Range, (TChannelRange{-1250, 2500}));
    EXPECT_EQ(Read.Columns[2].Range, Meta.Columns[2].Range);
  }

  // An earlier program's sidecar, with the columns alone: the rest as a plain run has it.
  TRecordingMeta Sparse;
  std::string Error;
  ASSERT_TRUE(ReadRecordingMeta(R"({"columns":[{"name":"ch0","channel":0}]})", Sparse, Error))
      << Error;
  EXPECT_EQ(Sparse.Format, rfCsv);
  EXPECT_FALSE(Sparse.Interval);
  EXPECT_EQ(Sparse.Columns.size(), 1u);

  // A valid list put in front of one bad member per case, so that the reason comes from that
  // member. "805B" is refused for lacking 0x, while "0x805B" in the next case is refused for its
  // index of -1.
  const std::string Columns = R"("columns":[{"name":"ch0","channel":0}])";
  const std::pair<std::string, std::string> Refused[] = {
      {"[]", "no \"columns\" list"},
      {"{" + Columns + R"(,"format":"xml"})", "\"format\" is not csv or jsonl"},
      {"{" + Columns + R"(,"started":"noon"})", "\"started\" is not a UTC time"},
      {"{" + Columns + R"(,"program":7})", "program, library, format and started are texts"},
      {"{" + Columns + R"(,"board":{"product_id":"805B","index":0}})",
       "\"board\" is not a product id and an index"},
      {"{" + Columns + R"(,"board":{"product_id":"0x805B","index":-1}})",
       "\"board\" is not a product id and an index"},
      {"{" + Columns + R"(,"interval_s":-1})", "\"interval_s\" is not a duration"},
      {"{" + Columns + R"(,"input_ranges_v":{"ch0":[1]}})", "an input range is not two volts"},
      {"{" + Columns + R"(,"events":3})", "\"events\" is not a file name"},
  };
  for (const auto& [Text, Why] : Refused) {
    TRecordingMeta Read;
    EXPECT_FALSE(ReadRecordingMeta(Text, Read, Error)) << Text;
    EXPECT_EQ(Error, Why) << Text;
  }
}
