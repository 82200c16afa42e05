/*
 * Tests the event log from both ends: the exact text of a line, the writer and reader against each
 * other through real files in a temporary folder, and the handling of cut lines, bad lines and
 * failing files. Most tests draw their events from one table built by MakeEvent, and pick rows by
 * position. Cut lines are made by appending part of a formatted line behind the log's back, and
 * bad ones are passed to the reader as bytes in memory.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "EventLog.h"
#include "TempFolder.h"

namespace {

using namespace std::chrono;

// The log takes its paths as UTF-8 strings. Going through u8string keeps a temporary folder with
// non-ASCII letters intact on Windows, where path::string() would use the native code page.
std::string Utf8(const std::filesystem::path& Path) {
  const std::u8string Text = Path.u8string();
  return std::string(reinterpret_cast<const char*>(Text.data()), Text.size());
}

// Builds the path from char8_t for the same reason as Utf8. Binary mode keeps LF and CRLF apart on
// Windows.
std::string ReadWhole(const std::string& Path) {
  std::ifstream In(std::filesystem::path(
                       std::u8string(reinterpret_cast<const char8_t*>(Path.data()), Path.size())),
                   std::ios::binary);
  std::ostringstream Text;
  Text << In.rdbuf();
  return Text.str();
}

// Adds raw bytes at the end without going through TEventLog, which would trim or complete the
// line.
void AppendBytes(const std::string& Path, const std::string& Bytes) {
  std::ofstream Out(std::filesystem::path(
                        std::u8string(reinterpret_cast<const char8_t*>(Path.data()), Path.size())),
                    std::ios::binary | std::ios::app);
  Out << Bytes;
}

// 2026-12-15 04:12:00.123 UTC, the base to which MakeEvent adds one millisecond per scan.
const system_clock::time_point At = sys_days{2026y / 12 / 15} + 4h + 12min + 123ms;

TEvent MakeEvent(TEventKind Kind, uint64_t Scan, int Channel, std::string Name,
                 std::optional<double> Value, std::string Text) {
  TEvent Event;
  // Scan 123 gives 04:12:00.246. The largest uint64_t wraps to -1 here, so that row's time is
  // 04:12:00.122.
  Event.Utc = At + milliseconds(Scan);
  Event.Scan = Scan;
  Event.Kind = Kind;
  Event.Channel = Channel;
  Event.ChannelName = std::move(Name);
  Event.Value = Value;
  Event.Text = std::move(Text);
  return Event;
}

// Every kind; with and without a channel and a value; values that need every digit or a sign
// on zero; texts that need escaping or are not UTF-8.
std::vector<TEvent> Table() {
  constexpr double Inf = std::numeric_limits<double>::infinity();
  // The tests use rows 0 to 5, 8, 11 and the last by position, so a new row belongs just before
  // the last one.
  return {
      MakeEvent(TEventKind::AlarmRaised, 123, 5, "Inlet", 151.25,
                "Inlet above 150 \xC2\xB0"
                "C"),
      MakeEvent(TEventKind::AlarmCleared, 124, 5, "Inlet", 1e-300, "back \"inside\""),
      MakeEvent(TEventKind::AlarmAcknowledged, 125, 0, "", -0.0, "seen\nby the night shift"),
      MakeEvent(TEventKind::RunStarted, 0, -1, "", std::nullopt, "every 10 ms"),
      MakeEvent(TEventKind::RunStopped, 9, -1, "", std::nullopt, "done"),
      MakeEvent(TEventKind::RecordingStarted, 0, -1, "", std::nullopt, "r.csv"),
      MakeEvent(TEventKind::RecordingStopped, 9, -1, "", std::nullopt, ""),
      MakeEvent(TEventKind::RecordingNewFile, 10, -1, "", std::nullopt, "r-2.csv"),
      MakeEvent(TEventKind::FileRemoved, 11, -1, "", std::nullopt, "old \xFF\xFE.csv"),
      MakeEvent(TEventKind::Triggered, 12, 127, "ch127", 1.0 / 3, "tab\there"),
      MakeEvent(TEventKind::ScansFailing, 18446744073709551615u, -1, "", std::nullopt, "3 failed"),
      MakeEvent(TEventKind::AlarmRaised, 13, 2, "Out\x01let", -Inf, ""),
      MakeEvent(TEventKind::AlarmRaised, 14, 3, "", std::numeric_limits<double>::quiet_NaN(), ""),
      MakeEvent(TEventKind::AlarmRaised, 15, 4, "", 5e-324, ""),
      // As a station publishes it, numbered in its run.
      [] {
        TEvent Published = MakeEvent(TEventKind::StationOnline, 16, -1, "", std::nullopt, "st1");
        // The largest uint64_t: a reader that took the number through a double would not give it
        // back exactly.
        Published.Seq = 18446744073709551615u;
        return Published;
      }(),
  };
}

// Leaves Text to the caller, because a text that was not valid UTF-8 comes back changed.
void ExpectSame(const TEvent& Read, const TEvent& Written) {
  // The log keeps milliseconds, so anything finer in the written time is dropped before comparing.
  EXPECT_EQ(Read.Utc, floor<milliseconds>(Written.Utc));
  EXPECT_EQ(Read.Scan, Written.Scan);
  EXPECT_EQ(Read.Kind, Written.Kind);
  EXPECT_EQ(Read.Channel, Written.Channel);
  EXPECT_EQ(Read.ChannelName, Written.ChannelName);
  EXPECT_EQ(Read.Seq, Written.Seq);
  // Has to stop the helper on a mismatch, since both values are dereferenced below.
  ASSERT_EQ(Read.Value.has_value(), Written.Value.has_value());
  if (Written.Value) {
    // Bit for bit, the sign of zero and NaN included.
    EXPECT_EQ(std::signbit(*Read.Value), std::signbit(*Written.Value));
    // NaN does not equal itself, so EXPECT_EQ would fail even on a correct value.
    if (std::isnan(*Written.Value))
      EXPECT_TRUE(std::isnan(*Read.Value));
    else
      EXPECT_EQ(*Read.Value, *Written.Value);
  }
}

// Pins the text itself. The tests that read back what was written would not notice a change made
// alike in writer and reader.
TEST(EventLog, ALineIsTheEventAsTheRecorderWritesTimesAndNumbers) {
  std::string Line;
  AppendEventLine(Line, Table()[0]);
  EXPECT_EQ(Line,
            "{\"time\":\"2026-12-15T04:12:00.246Z\",\"scan\":123,\"kind\":\"alarm-raised\","
            "\"channel\":5,\"name\":\"Inlet\",\"value\":151.25,\"text\":\"Inlet above 150 "
            "\xC2\xB0"
            "C\"}\n");
  Line.clear();
  // An event with no channel, name, value or sequence number: those members are left out, not
  // written as null.
  AppendEventLine(Line, Table()[3]);
  EXPECT_EQ(Line,
            "{\"time\":\"2026-12-15T04:12:00.123Z\",\"scan\":0,\"kind\":\"run-started\","
            "\"text\":\"every 10 ms\"}\n");
  Line.clear();
  AppendEventLine(Line, Table()[11]);
  EXPECT_NE(Line.find("\"name\":\"Out\\u0001let\",\"value\":\"-Inf\","), std::string::npos) << Line;
  Line.clear();
  // Comparing the end of the line fixes "seq" as the last member and the LF after the brace.
  AppendEventLine(Line, Table().back());
  EXPECT_TRUE(Line.ends_with(",\"text\":\"st1\",\"seq\":18446744073709551615}\n")) << Line;
}

// Each event is on the disk as soon as it is raised: the file read beside the open log holds
// every line so far, and the whole table reads back as written.
TEST(EventLog, EveryEventReadsBackFromTheFileAsSoonAsItIsWritten) {
  TTempFolder Folder;
  const std::string Path = EventLogPathFor(Utf8(Folder.Path() / "r.csv"));
  const std::vector<TEvent> Events = Table();
  TEventLog Log;
  ASSERT_TRUE(Log.Open(Path, false)) << Log.ErrorText();
  for (std::size_t I = 0; I < Events.size(); ++I) {
    Log.Event(Events[I]);
    // Opens the file anew while Log still holds it. The empty note checked below shows that the
    // newest line already has its LF.
    const TEventLogContents Read = ReadEventLog(Path);
    ASSERT_EQ(Read.Error, "");
    ASSERT_EQ(Read.Note, "");
    ASSERT_EQ(Read.Events.size(), I + 1);
  }
  EXPECT_EQ(Log.Written(), Events.size());
  EXPECT_EQ(Log.Dropped(), 0u);
  Log.Close();

  const TEventLogContents Read = ReadEventLog(Path);
  ASSERT_EQ(Read.Events.size(), Events.size());
  for (std::size_t I = 0; I < Events.size(); ++I) {
    SCOPED_TRACE(I);
    ExpectSame(Read.Events[I], Events[I]);
    // Row 8 holds the bytes FF and FE, which are not UTF-8; each comes back as one replacement
    // character, EF BF BD.
    const std::string Expected =
        I == 8 ? "old \xEF\xBF\xBD\xEF\xBF\xBD.csv" : Events[I].Text;  // made valid UTF-8
    EXPECT_EQ(Read.Events[I].Text, Expected);
  }
}

// A crash leaves at most the last line cut short: the reader names it and keeps the rest, and
// a log opened again to add to it cuts it off first, so the new events start a line of their own.
TEST(EventLog, ALastLineCutShortIsLeftOutAndCutOffBeforeMoreIsAdded) {
  TTempFolder Folder;
  const std::string Path = Utf8(Folder.Path() / "r.csv.events.jsonl");
  const std::vector<TEvent> Events = Table();
  {
    TEventLog Log;
    ASSERT_TRUE(Log.Open(Path, false));
    Log.Event(Events[0]);
    Log.Event(Events[1]);
  }
  std::string Third;
  AppendEventLine(Third, Events[2]);
  // Thirty bytes end inside the time, after "04:12:00.2", and carry no LF, as a write broken off
  // midway would leave them.
  AppendBytes(Path, Third.substr(0, 30));

  // Reads from memory under a short name, so the expected note does not depend on the temporary
  // folder's path.
  TEventLogContents Read = ReadEventLogBytes(ReadWhole(Path), "r.csv.events.jsonl");
  EXPECT_EQ(Read.Error, "");
  EXPECT_EQ(Read.Events.size(), 2u);
  EXPECT_EQ(Read.Note,
            "r.csv.events.jsonl:3: the last line is cut short (the program stopped while writing "
            "it); left out");

  TEventLog Again;
  ASSERT_TRUE(Again.Open(Path, true)) << Again.ErrorText();
  Again.Event(Events[3]);
  Read = ReadEventLog(Path);
  EXPECT_EQ(Read.Error, "");
  EXPECT_EQ(Read.Note, "");
  ASSERT_EQ(Read.Events.size(), 3u);
  EXPECT_EQ(Read.Events[2].Kind, TEventKind::RunStarted);

  // A log that is nothing but a cut line is emptied; a new log replaces what was there.
  const std::string Lone = Utf8(Folder.Path() / "lone.events.jsonl");
  // With no LF anywhere in the file, CutToLastLine reaches the start and truncates to 0.
  AppendBytes(Lone, Third.substr(0, 10));
  // Again still has the first log open; Open closes it before taking the next path.
  ASSERT_TRUE(Again.Open(Lone, true));
  Again.Event(Events[4]);
  EXPECT_EQ(ReadEventLog(Lone).Events.size(), 1u);
  // Without append the three events already in the file are gone, which leaves only the one
  // written next.
  ASSERT_TRUE(Again.Open(Path, false));
  Again.Event(Events[5]);
  Again.Close();
  ASSERT_EQ(ReadEventLog(Path).Events.size(), 1u);
}

// Puts each case between two good lines, so that the result shows both the message and whether
// reading went on.
TEST(EventLog, ABadLineIsRefusedWithItsNumberAndWhatIsWrong) {
  const std::string Good =
      "{\"time\":\"2026-12-15T04:12:00.123Z\",\"scan\":1,\"kind\":\"run-started\",\"text\":\"\"}";
  // The fixed part fills bytes 1 to 65, which gives the positions expected below: "text":"" takes
  // 66 to 74, the closing brace is 75, and an x after a space is byte 77.
  const auto With = [&](const std::string& Members) {
    return "{\"time\":\"2026-12-15T04:12:00.123Z\",\"scan\":1,\"kind\":\"run-started\"," + Members +
           "}";
  };
  // Pairs of a line and the message it must give; an empty message means the line is accepted, as
  // with members the reader does not know.
  const std::pair<std::string, std::string> Cases[] = {
      {"", "not a JSON object"},
      {"[1]", "not a JSON object"},
      {"{\"time\":", "\"time\": not a text, a number or a literal at byte 9"},
      {With("\"text\":\"\""), ""},
      {With("\"text\":\"\",\"later\":\"x\",\"flag\":true,\"n\":null"), ""},
      {With("\"text\":\"\"") + " x", "text after the object at byte 77"},
      {With("\"text\":\"\" \"x\":1"), "not a JSON object: no ',' or '}' at byte 76"},
      {With("\"text\":\"\",\"extra\":{}"),
       "\"extra\": not a text, a number or a literal at byte 84"},
      {With("\"channel\":5"), "no \"text\""},
      {With("\"text\":\"\",\"scan\":2"), "\"scan\" given twice"},
      {With("\"text\":7"), "text: 7 is not a text"},
      {With("\"text\":\"\",\"channel\":\"5\""), "channel: \"5\" is not a channel number (from 0)"},
      {With("\"text\":\"\",\"channel\":-1"), "channel: -1 is not a channel number (from 0)"},
      {With("\"text\":\"\",\"channel\":1.5"), "channel: 1.5 is not a channel number (from 0)"},
      {With("\"text\":\"\",\"seq\":-3"),
       "seq: -3 is not a sequence number (a whole number from 0)"},
      {With("\"text\":\"\",\"seq\":\"3\""),
       "seq: \"3\" is not a sequence number (a whole number from 0)"},
      {With("\"text\":\"\",\"value\":\"x\""),
       "value: \"x\" is not a number, \"NaN\", \"+Inf\" or \"-Inf\""},
      {With("\"text\":\"\",\"value\":1e999"),
       "value: 1e999 is not a number, \"NaN\", \"+Inf\" or \"-Inf\""},
      {"{\"time\":\"2026-13-01T00:00:00.000Z\",\"scan\":1,\"kind\":\"run-started\",\"text\":\"\"}",
       "time: \"2026-13-01T00:00:00.000Z\" is not a UTC time as YYYY-MM-DDTHH:MM:SS.mmmZ"},
      {"{\"time\":\"99999-01-01T00:00:00.000Z\",\"scan\":1,\"kind\":\"run-started\",\"text\":\"\"}",
       "time: \"99999-01-01T00:00:00.000Z\" is not a UTC time as YYYY-MM-DDTHH:MM:SS.mmmZ"},
      {"{\"time\":\"2026-12-15T04:12:00.123Z\",\"scan\":-1,\"kind\":\"run-started\",\"text\":\"\"}",
       "scan: -1 is not a scan number (a whole number from 0)"},
      {"{\"time\":\"2026-12-15T04:12:00.123Z\",\"scan\":1,\"kind\":\"alarm\",\"text\":\"\"}",
       "kind: \"alarm\" is not a kind of event"},
  };
  for (const auto& [Line, What] : Cases) {
    SCOPED_TRACE(Line);
    const TEventLogContents Read =
        ReadEventLogBytes(Good + "\r\n" + Line + "\n" + Good + "\n", "e");
    EXPECT_EQ(Read.Error, What.empty() ? "" : "e:2: " + What);
    // An accepted line gives all three events; a refused one ends the reading, so only the event
    // before it is kept.
    EXPECT_EQ(Read.Events.size(), What.empty() ? 3u : 1u);
  }
}

TEST(EventLog, AFileThatCannotBeOpenedOrWrittenSaysWhyAndCountsWhatItDrops) {
  TTempFolder Folder;
  TEventLog Log;
  // The folder "none" does not exist, so the file cannot be created either.
  const std::string Missing = Utf8(Folder.Path() / "none" / "r.csv.events.jsonl");
  EXPECT_FALSE(Log.Open(Missing, false));
  const std::string Start = Missing + ": cannot open: ";
  // rfind from position 0 asks whether the text starts with Start. The system's reason after it
  // differs between platforms, so the next check only asks that there is one.
  EXPECT_EQ(Log.ErrorText().rfind(Start, 0), 0u) << Log.ErrorText();
  EXPECT_GT(Log.ErrorText().size(), Start.size());
  Log.Event(Table()[0]);
  EXPECT_EQ(Log.Dropped(), 1u);
  // The reader words a failed open just as the log does.
  EXPECT_EQ(ReadEventLog(Missing).Error.rfind(Start, 0), 0u);

#ifdef _WIN32
  GTEST_SKIP() << "no device that refuses every write";
#else
  // A device that takes no byte, as a full disk.
  TEventLog Full;
  // /dev/full opens but fails each write for lack of space. It is not a regular file, so the trim
  // that comes with append is skipped and Open succeeds.
  ASSERT_TRUE(Full.Open("/dev/full", true)) << Full.ErrorText();
  EXPECT_FALSE(Full.Failed());
  // This event fails in the write, which closes the log; the next is dropped because no file is
  // open. Both add to Dropped, and the error of the first one stays.
  Full.Event(Table()[0]);
  Full.Event(Table()[1]);
  EXPECT_TRUE(Full.Failed());
  EXPECT_EQ(Full.Written(), 0u);
  EXPECT_EQ(Full.Dropped(), 2u);
  EXPECT_EQ(Full.ErrorText().rfind("/dev/full: cannot write: ", 0), 0u) << Full.ErrorText();
  EXPECT_GT(Full.ErrorText().size(), std::string("/dev/full: cannot write: ").size());
#endif
}

}  // namespace
