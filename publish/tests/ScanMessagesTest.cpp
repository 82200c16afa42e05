/*
 * Checks the JSON text of scan batches and published events in both directions. One test writes a
 * batch, reads it back and writes it again, holding writer and reader to each other. The others
 * give the readers handwritten text: what is not a batch must be refused with the output left
 * alone, and an event must be read with or without its number or refused with an exact reason.
 */
#include "ScanMessages.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

std::chrono::system_clock::time_point AtMs(int64_t Ms) {
  return std::chrono::system_clock::time_point(std::chrono::milliseconds(Ms));
}

}  // namespace

TEST(ScanMessages, ABatchReadsBackAsWritten) {
  // Scaled columns, an unwritten channel, values that are not finite, a time's sub-millisecond
  // part dropped as the rows drop it.
  const std::vector<TRowColumn> Columns = {{3, "Inlet", 2, 1}, {0, "", 1, 0}, {7, "x", 1, 0}};
  std::array<double, ChannelCount> Readings{};
  Readings[3] = 0.1;
  Readings[0] = std::numeric_limits<double>::infinity();
  Readings[7] = 5;
  TWrittenChannels Written;
  Written.Set(3);
  Written.Set(0);
  std::string Scans;
  // The 999 microseconds are cut off and not rounded: the time read back is still the one ending
  // in 123 ms.
  AppendPublishedScan(Scans, 41, AtMs(1'765'000'000'123) + std::chrono::microseconds(999), Columns,
                      Readings, Written);
  // AppendPublishedScan writes one scan without a separator, so the caller puts the comma between
  // two.
  Scans += ',';
  Readings[3] = std::nan("");
  // Channel 7 held 5 from the start but is marked written only now, so the first scan has no third
  // value and the second has 5.
  Written.Set(7);
  AppendPublishedScan(Scans, 43, AtMs(1'765'000'000'223), Columns, Readings, Written);
  // The quote in the station name has to be escaped to survive. Index 42 is missing on purpose: a
  // batch may have gaps as long as its first and last match the scans at its ends.
  const std::string Text = BatchText("st\"1", 41, 43, Scans);

  TScanBatch Batch;
  std::string Error;
  ASSERT_TRUE(ReadScanBatch(Text, Batch, Error)) << Error << "\n" << Text;
  EXPECT_EQ(Batch.Station, "st\"1");
  EXPECT_EQ(Batch.First, 41u);
  EXPECT_EQ(Batch.Last, 43u);
  ASSERT_EQ(Batch.Scans.size(), 2u);
  EXPECT_EQ(Batch.Scans[0].Index, 41u);
  EXPECT_EQ(Batch.Scans[0].Utc, AtMs(1'765'000'000'123));
  ASSERT_EQ(Batch.Scans[0].Values.size(), 3u);
  // Values follow the order of the columns, here channels 3, 0 and 7, and not the order of the
  // channel numbers.
  EXPECT_EQ(Batch.Scans[0].Values[0], ToColumnUnit(Columns[0], 0.1));
  EXPECT_EQ(Batch.Scans[0].Values[1], std::numeric_limits<double>::infinity());
  EXPECT_FALSE(Batch.Scans[0].Values[2]);
  // NaN equals nothing, itself included, so it needs isnan; comparing the rewritten text at the
  // end covers it as well.
  EXPECT_TRUE(std::isnan(*Batch.Scans[1].Values[0]));
  EXPECT_EQ(Batch.Scans[1].Values[2], 5.0);
  // Written again from what was read: the same text.
  EXPECT_EQ(BatchText(Batch), Text);
}

TEST(ScanMessages, RefusesWhatIsNotABatch) {
  // A sound scan of index 5 with two values. Wrapped with first and last both 5 it would make a
  // batch, so the cases built on it fail for what surrounds it: a first of 4 or 6, a last of 6,
  // the same scan twice, or a second scan with one value in place of two.
  const std::string Scan = R"({"index":5,"time":"2026-12-15T04:12:00.123Z","values":[1,null]})";
  const std::string Cases[] = {
      "",
      "{",
      "[]",
      R"({"station":"s","first":5,"last":5})",
      R"({"station":"s","first":5,"last":5,"scans":[]})",
      R"({"station":"","first":5,"last":5,"scans":[)" + Scan + "]}",
      R"({"station":1,"first":5,"last":5,"scans":[)" + Scan + "]}",
      R"({"station":"s","first":-5,"last":5,"scans":[)" + Scan + "]}",
      R"({"station":"s","first":5.5,"last":5,"scans":[)" + Scan + "]}",
      R"({"station":"s","first":6,"last":5,"scans":[)" + Scan + "]}",
      R"({"station":"s","first":4,"last":5,"scans":[)" + Scan + "]}",
      R"({"station":"s","first":5,"last":6,"scans":[)" + Scan + "]}",
      R"({"station":"s","first":5,"last":5,"scans":[)" + Scan + "," + Scan + "]}",
      R"({"station":"s","first":5,"last":5,"scans":[5]})",
      R"({"station":"s","first":5,"last":5,"scans":[{"index":5,"time":"yesterday","values":[]}]})",
      R"({"station":"s","first":5,"last":5,"scans":[{"index":5,"time":"2026-02-30T00:00:00.000Z","values":[]}]})",
      R"({"station":"s","first":5,"last":5,"scans":[{"index":5,"time":"4050-12-06T05:46:40.123Z","values":[]}]})",
      R"({"station":"s","first":5,"last":5,"scans":[{"index":5,"time":"2026-12-15T04:12:00.123Z","values":["1"]}]})",
      R"({"station":"s","first":5,"last":5,"scans":[{"index":5,"time":"2026-12-15T04:12:00.123Z","values":[true]}]})",
      R"({"station":"s","first":5,"last":5,"scans":[{"index":5,"time":"2026-12-15T04:12:00.123Z"}]})",
      R"({"station":"s","first":5,"last":6,"scans":[)" + Scan +
          R"(,{"index":6,"time":"2026-12-15T04:12:00.123Z","values":[1]}]})",
      std::string(100000, '['),
  };
  for (const std::string& Text : Cases) {
    TScanBatch Batch;
    // A marker to show that a refused text leaves the caller's batch as it was, with no half-read
    // fields.
    Batch.Station = "untouched";
    std::string Error;
    // Cut to 200 characters, or a failure on the case of 100000 brackets would print them all.
    EXPECT_FALSE(ReadScanBatch(Text, Batch, Error)) << Text.substr(0, 200);
    EXPECT_FALSE(Error.empty());
    EXPECT_EQ(Batch.Station, "untouched");
  }
}

// An event's message is its log line with its seq; one of an earlier program, with none, still
// reads. Anything else is refused with the reader's reason.
TEST(ScanMessages, AnEventReadsBackWithItsSeqOrWithoutOne) {
  // Left without its closing brace, so each case can add a seq or just close the object.
  const std::string Line =
      R"({"time":"2026-12-15T04:12:00.123Z","scan":7,"kind":"alarm-raised","channel":2,)"
      R"("name":"Inlet","value":151.25,"text":"above 150")";
  struct TCase {
    std::string Text;
    std::optional<uint64_t> Seq;
  };
  const TCase Cases[] = {{Line + R"(,"seq":42})", 42}, {Line + "}", std::nullopt}};
  for (const TCase& Case : Cases) {
    TEvent Event;
    std::string Error;
    ASSERT_TRUE(ReadPublishedEvent(Case.Text, Event, Error)) << Error;
    EXPECT_EQ(Event.Seq, Case.Seq);
    EXPECT_EQ(Event.Scan, 7u);
    EXPECT_EQ(Event.Kind, TEventKind::AlarmRaised);
    EXPECT_EQ(Event.Value, 151.25);
    EXPECT_EQ(Event.Text, "above 150");
  }
  const std::pair<std::string, std::string> Refused[] = {
      {"", "not a JSON object"},
      {"{\"scan\":1}", "no \"time\""},
      {Line + R"(,"seq":-1})", "seq: -1 is not a sequence number (a whole number from 0)"},
      {Line + "}\n" + Line + "}", "more than one line"},
  };
  for (const auto& [Text, Why] : Refused) {
    TEvent Event;
    std::string Error;
    EXPECT_FALSE(ReadPublishedEvent(Text, Event, Error)) << Text;
    EXPECT_EQ(Error, Why) << Text;
  }
}
