// Triggered files read back: which scans each holds, their names, sidecars and events.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "EventLog.h"
#include "PathText.h"
#include "TempFolder.h"
#include "TriggerSink.h"

namespace {

using namespace std::chrono_literals;
using TSteady = std::chrono::steady_clock;

// Scan i completes at i × 10 ms; 2026-12-15 04:12:00 UTC is scan 0.
const std::chrono::system_clock::time_point Epoch =
    std::chrono::sys_days{std::chrono::December / 15 / 2026} + 4h + 12min;

// Both clocks run on the index, so scan 10 completes at Epoch + 100 ms and the tests can work out
// file stamps and remaining times from a scan number alone. A failed frame gets its times too, but
// no channel is marked written and its readings are not filled.
TScanFrame FrameAt(uint64_t Index, double Volts, bool Ok = true) {
  TScanFrame Frame;
  Frame.Index = Index;
  Frame.Completed = TSteady::time_point{} + 1h + Index * 10ms;
  Frame.SlotStart = Frame.Completed - 1ms;
  Frame.CompletedUtc = Epoch + Index * 10ms;
  Frame.Ok = Ok;
  if (Ok) {
    Frame.Readings.fill(Volts);
    Frame.Written.SetAll();
  } else {
    Frame.StatusText = "failed";
  }
  return Frame;
}

// The default channel table is used, so conditions here name channels as ch0 and compare plain
// volts. EXPECT rather than ASSERT because the function returns a value; a text that does not
// parse is reported and the test runs on.
TTriggerCondition Parsed(const char* Text) {
  TTriggerCondition Condition;
  std::string Error;
  EXPECT_TRUE(ParseCondition(Text, TChannelTable(), Condition, Error)) << Error;
  return Condition;
}

// Keeps a copy of each event in order of arrival. The sink is handed a pointer to the list, so the
// list is declared before the sink and outlives it.
class TEventList final : public TEventSink {
 public:
  void Event(const TEvent& Event) override { Events.push_back(Event); }
  std::vector<TEvent> Events;
};

// A file that cannot be opened reads as an empty string, which then fails the caller's comparison
// with its expected text.
std::string ReadWhole(const std::filesystem::path& Path) {
  std::ifstream File(Path, std::ios::binary);
  std::ostringstream Text;
  Text << File.rdbuf();
  return Text.str();
}

// The scan column of each row of a CSV recording.
std::vector<uint64_t> ScansIn(const std::string& Path) {
  std::istringstream Text(ReadWhole(PathFromText(Path)));
  std::string Line;
  std::getline(Text, Line);
  // Reading the header here leaves just data rows for the loop below, which takes the digits
  // before the first comma as the scan index.
  EXPECT_EQ(Line, "scan,time,ch0") << Path;
  std::vector<uint64_t> Scans;
  while (std::getline(Text, Line)) Scans.push_back(std::stoull(Line.substr(0, Line.find(','))));
  return Scans;
}

// Files and Names run in parallel: entry i of each belongs to the i-th name the sink lists.
struct TRun {
  std::vector<std::vector<uint64_t>> Files;  // each file's scans
  std::vector<std::string> Names;
  TEventList Events;
};

// Feeds scans 0 .. Count-1 of Volts(i) to a sink, with Failed(i) scans failing, and reads the
// files back. Every scan must be in at most one file, once, in order.
void RunSink(TRun& Run, const TTempFolder& Folder, TTriggerPlan Plan, uint64_t Count,
             const std::function<double(uint64_t)>& Volts,
             const std::function<bool(uint64_t)>& Failed = nullptr,
             const std::function<void(TTriggerSink&, uint64_t)>& Before = nullptr) {
  // Set over whatever the caller's plan holds, to match the 10 ms spacing of FrameAt; the ring is
  // sized from this interval.
  Plan.Interval = 10ms;
  TTriggerOutput Output;
  Output.Path = PathText(Folder.Path() / "hit.csv");
  TTriggerSink Sink(std::move(Plan), TRowFormatter(rfCsv, {0}, false), Output, &Run.Events);
  Sink.Begin(0);
  for (uint64_t Index = 0; Index < Count; ++Index) {
    // Runs ahead of the scan with the same index, so an alarm raised at index 0 reaches the sink
    // before it has seen a frame.
    if (Before) Before(Sink, Index);
    Sink.Scan(FrameAt(Index, Volts(Index), !(Failed && Failed(Index))));
  }
  Sink.End();
  // ASSERT leaves RunSink alone, not the test that called it, and can be used here because the
  // function returns void. After a failure Run.Files stays empty and the caller's comparison fails
  // as well.
  ASSERT_FALSE(Sink.Failed()) << Sink.ErrorText();
  std::set<uint64_t> Seen;
  for (const std::string& Name : Sink.Files()) {
    Run.Names.push_back(PathText(PathFromText(Name).filename()));
    Run.Files.push_back(ScansIn(Name));
    const std::vector<uint64_t>& Scans = Run.Files.back();
    EXPECT_TRUE(std::is_sorted(Scans.begin(), Scans.end()));
    // One set serves all the files of the run, so a scan found in two files fails here. It also
    // catches a scan written twice in a row, which is_sorted accepts.
    for (const uint64_t Scan : Scans) EXPECT_TRUE(Seen.insert(Scan).second) << "scan " << Scan;
  }
}

// Both ends are included: Span(7, 10) is 7, 8, 9, 10.
std::vector<uint64_t> Span(uint64_t First, uint64_t Last) {
  std::vector<uint64_t> Scans;
  for (uint64_t Scan = First; Scan <= Last; ++Scan) Scans.push_back(Scan);
  return Scans;
}

// A sawtooth of period 20: crosses 9.5 upwards at scans 10, 30, 50...
double Saw(uint64_t Index) { return static_cast<double>(Index % 20); }

// Each case changes a plan that triggers on ch0 > 9.5 with 30 ms before it, runs the sawtooth
// through a sink and compares the scans found in the files. As the readings equal the scan index
// modulo 20, the expected scans can be worked out by hand.
TEST(TriggerSink, FilesHoldThePreTriggerScansTheTriggerAndThePost) {
  struct TCase {
    const char* Name;
    std::function<void(TTriggerPlan&)> Set;
    uint64_t Count;
    std::function<bool(uint64_t)> Failed;
    std::vector<std::vector<uint64_t>> Files;
  };
  // For the failed-scan case with scans 8 and 12 failing: 7 and 9 are left of the pre-trigger
  // part, 10 triggers, and the three scans counted after it are 11, 13 and 14.
  const TCase Cases[] = {
      // 30 ms before the trigger at scan 10 are scans 7 to 9; 50 ms after it, 11 to 15.
      {"post by time", [](TTriggerPlan& P) { P.Post = 50ms; }, 40, nullptr, {Span(7, 15)}},
      {"post by count", [](TTriggerPlan& P) { P.PostScans = 3; }, 40, nullptr, {Span(7, 13)}},
      {"post of no scans", [](TTriggerPlan& P) { P.PostScans = 0; }, 40, nullptr, {Span(7, 10)}},
      // The fall from 19 to 0 at scan 20 crosses below 5; the scan that stops is kept.
      {"until", [](TTriggerPlan& P) { P.Until = Parsed("ch0 < 5"); }, 40, nullptr, {Span(7, 20)}},
      {"until before post",
       [](TTriggerPlan& P) {
         P.Until = Parsed("ch0 < 5");
         // One second after scan 10 would be scan 110, past the 40 scans fed, so the stop at scan
         // 20 can come from Until alone.
         P.Post = 1s;
       },
       40,
       nullptr,
       {Span(7, 20)}},
      {"failed scans neither count nor stop",
       [](TTriggerPlan& P) { P.PostScans = 3; },
       40,
       [](uint64_t I) { return I == 8 || I == 12; },
       {{7, 9, 10, 11, 13, 14}}},
      {"no re-arm", [](TTriggerPlan& P) { P.PostScans = 2; }, 60, nullptr, {Span(7, 12)}},
      // Stopped at scan 12 (120 ms), armed again from 220 ms: the crossings at 30 and 50 fire.
      {"re-arm after the hold-off",
       [](TTriggerPlan& P) {
         P.PostScans = 2;
         P.Holdoff = 100ms;
         P.Rearm = true;
       },
       60,
       nullptr,
       {Span(7, 12), Span(27, 32), Span(47, 52)}},
      // Armed again only from 370 ms: the crossing at scan 30 falls in the hold-off.
      {"a crossing in the hold-off is lost",
       [](TTriggerPlan& P) {
         P.PostScans = 2;
         P.Holdoff = 250ms;
         P.Rearm = true;
       },
       60,
       nullptr,
       {Span(7, 12), Span(47, 52)}},
      // A trigger before the ring has 30 ms of scans: the file begins with the first scan.
      {"short pre-trigger part",
       [](TTriggerPlan& P) {
         P.PostScans = 1;
         // The reading goes from 0 to 1 at scan 1, which triggers there; 30 ms back would reach
         // before scan 0. The file is scan 0, the trigger and one scan after it.
         P.Trigger = Parsed("ch0 > 0.5");
       },
       10,
       nullptr,
       {Span(0, 2)}},
      {"no pre-trigger",
       [](TTriggerPlan& P) {
         P.PostScans = 1;
         P.Pre = 0ms;
       },
       40,
       nullptr,
       {Span(10, 11)}},
      // Scans recorded or kept: the next file's pre-trigger part never reaches into the last one.
      {"files never overlap",
       [](TTriggerPlan& P) {
         // Two levels give two crossings close together, at scans 10 and 12. The 30 ms before scan
         // 12 are scans 9 to 11, but 9 and 10 are already in the first file, so the second begins
         // at 11.
         P.Trigger = Parsed("ch0 > 9.5 or ch0 > 11.5");
         P.PostScans = 0;
         P.Rearm = true;
       },
       40,
       nullptr,
       {Span(7, 10), Span(11, 12), Span(27, 30), Span(31, 32)}},
      // A failed scan kept out of the ring; the pre-trigger part is the time, not a count.
      {"failed scans in the pre-trigger part",
       [](TTriggerPlan& P) { P.PostScans = 0; },
       40,
       [](uint64_t I) { return I == 8; },
       {{7, 9, 10}}},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    TTempFolder Folder;
    TTriggerPlan Plan;
    Plan.Trigger = Parsed("ch0 > 9.5");
    Plan.Pre = 30ms;
    // Applied after the defaults above, so that a case can replace the trigger or the pre-trigger
    // time.
    Case.Set(Plan);
    TRun Run;
    RunSink(Run, Folder, std::move(Plan), Case.Count, Saw, Case.Failed);
    EXPECT_EQ(Run.Files, Case.Files);
  }
}

// The sizes expected are the intervals in the pre-trigger time, rounded up, plus two: 30 ms at 10
// ms gives 3 + 2 = 5, and at 7 ms 4.3 rounds up to 5, giving 7.
TEST(TriggerSink, TheRingHoldsWhatItsSizeAllows) {
  TTriggerPlan Plan;
  Plan.Pre = 30ms;
  Plan.Interval = 10ms;
  EXPECT_EQ(TTriggerSink::RingSizeFor(Plan), 5u);
  Plan.Interval = 7ms;
  EXPECT_EQ(TTriggerSink::RingSizeFor(Plan), 7u);
  // With no interval there is nothing to divide by, and the ring gets its largest size.
  Plan.Interval = 0ms;
  EXPECT_EQ(TTriggerSink::RingSizeFor(Plan), MaxPreTriggerFrames);
  Plan.Pre = 10h;
  Plan.Interval = 10ms;
  EXPECT_EQ(TTriggerSink::RingSizeFor(Plan), MaxPreTriggerFrames);
  // 2^32 intervals: capped, not cut to a 32-bit size first.
  Plan.Pre = std::chrono::milliseconds(int64_t{1} << 32);
  // Cut to 32 bits, a count of 2^32 would become 0 and the ring would be tiny instead of full.
  Plan.Interval = 1ms;
  EXPECT_EQ(TTriggerSink::RingSizeFor(Plan), MaxPreTriggerFrames);
  // No pre-trigger time means no ring at all, without the two extra frames.
  Plan.Pre = 0ms;
  EXPECT_EQ(TTriggerSink::RingSizeFor(Plan), 0u);

  // A plan promising scans every 25 ms sizes the ring for 100 ms at 6 frames; scans coming
  // every 10 ms give a pre-trigger part of what it holds, the 6 newest, not 100 ms.
  TTempFolder Folder;
  Plan.Trigger = Parsed("ch0 > 9.5");
  Plan.Pre = 100ms;
  Plan.Interval = 25ms;
  Plan.PostScans = 0;
  TTriggerOutput Output;
  Output.Path = PathText(Folder.Path() / "hit.csv");
  TTriggerSink Sink(std::move(Plan), TRowFormatter(rfCsv, {0}, false), Output, nullptr);
  for (uint64_t Index = 0; Index < 20; ++Index) Sink.Scan(FrameAt(Index, Saw(Index)));
  Sink.End();
  ASSERT_EQ(Sink.Files().size(), 1u);
  // 100 ms before scan 10 would reach back to scan 0. The six frames held are scans 4 to 9, and
  // the trigger scan itself follows them.
  EXPECT_EQ(ScansIn(Sink.Files()[0]), Span(4, 10));
}

// The alarm waits for scan 0, which becomes the trigger with nothing before it; the three scans
// after it end the file at scan 3. The plan does not re-arm, so one file is expected.
TEST(TriggerSink, AnAlarmBeforeTheFirstScanRecordsFromIt) {
  TTempFolder Folder;
  TTriggerPlan Plan;
  Plan.Trigger = Parsed("alarm");
  Plan.Pre = 30ms;
  Plan.PostScans = 3;
  TRun Run;
  RunSink(Run, Folder, std::move(Plan), 10, Saw, nullptr, [](TTriggerSink& Sink, uint64_t I) {
    if (I == 0) Sink.AlarmRaised();
  });
  EXPECT_EQ(Run.Files, std::vector<std::vector<uint64_t>>{Span(0, 3)});
  ASSERT_FALSE(Run.Events.Events.empty());
  EXPECT_EQ(Run.Events.Events[0].Text, "alarm");
  // An alarm belongs to no channel and has no reading, hence -1 here and no value below.
  EXPECT_EQ(Run.Events.Events[0].Channel, -1);
  EXPECT_FALSE(Run.Events.Events[0].Value);
}

TEST(TriggerSink, EachFileIsNamedByItsTriggerWithItsSidecarAndEvents) {
  EXPECT_EQ(StampedPath("hit.csv", Epoch + 123ms), "hit-20261215T041200.123Z.csv");
  // The dot is in the folder's name, not the file's, so the file has no extension and the stamp
  // goes at the end.
  EXPECT_EQ(StampedPath("out.d/hit", Epoch), "out.d/hit-20261215T041200.000Z");
  // Only the last extension moves behind the stamp; ".x" stays part of the name.
  EXPECT_EQ(StampedPath("a.b/c.d/hit.x.jsonl", Epoch), "a.b/c.d/hit.x-20261215T041200.000Z.jsonl");

  TTempFolder Folder;
  TTriggerPlan Plan;
  Plan.Trigger = Parsed("ch0 > 9.5");
  Plan.Pre = 20ms;
  Plan.PostScans = 1;
  Plan.Rearm = true;
  Plan.Interval = 10ms;
  TTriggerOutput Output;
  Output.Path = PathText(Folder.Path() / "hit.csv");
  Output.Meta.emplace();
  Output.Meta->Program = "test";
  TColumnMeta Column;
  Column.Name = "ch0";
  Output.Meta->Columns = {Column};
  TEventList Events;
  TTriggerSink Sink(std::move(Plan), TRowFormatter(rfCsv, {0}, false), Output, &Events);
  TEvent Alarm;
  Alarm.Kind = TEventKind::AlarmRaised;
  Alarm.Text = "handed in";
  for (uint64_t Index = 0; Index < 40; ++Index) {
    Sink.Scan(FrameAt(Index, Saw(Index)));
    Alarm.Scan = Index;
    // Handed in after Scan, so at index 10 the recording has already begun and the event belongs
    // in the first file's log. The one from index 5 must turn up in neither log.
    if (Index == 5 || Index == 10) Sink.Event(Alarm);  // armed, then recording
  }
  Sink.End();
  ASSERT_FALSE(Sink.Failed()) << Sink.ErrorText();
  // Four rows a file: 20 ms before the trigger are two scans, then the trigger and one after it,
  // so 8 to 11 and 28 to 31.
  EXPECT_EQ(Sink.RowsWritten(), 8u);
  EXPECT_EQ(Sink.EventsLost(), 0u);

  // The stamp is the time of the trigger scan, 10 or 30, not that of the first row in the file.
  const std::vector<std::string> Names = {"hit-20261215T041200.100Z.csv",
                                          "hit-20261215T041200.300Z.csv"};
  ASSERT_EQ(Sink.Files().size(), 2u);
  for (std::size_t Each = 0; Each < 2; ++Each) {
    const std::filesystem::path File = PathFromText(Sink.Files()[Each]);
    EXPECT_EQ(PathText(File.filename()), Names[Each]);
    EXPECT_EQ(File.parent_path(), Folder.Path());
    // The sidecar starts with the file's first row, the first pre-trigger scan.
    const std::string Meta = ReadWhole(PathFromText(Sink.Files()[Each] + ".meta.json"));
    EXPECT_NE(Meta.find(Each == 0 ? "04:12:00.080Z" : "04:12:00.280Z"), std::string::npos) << Meta;
    // Its own event log, named in the sidecar: what began it, its start, what was handed in
    // while it recorded, its stop.
    EXPECT_NE(Meta.find("\"events\": \"" + Names[Each] + ".events.jsonl\""), std::string::npos);
    std::vector<std::pair<TEventKind, uint64_t>> Logged;
    for (const TEvent& Event : ReadEventLog(EventLogPathFor(Sink.Files()[Each])).Events)
      Logged.emplace_back(Event.Kind, Event.Scan);
    std::vector<std::pair<TEventKind, uint64_t>> Expected = {
        {TEventKind::Triggered, Each == 0 ? 10u : 30u},
        {TEventKind::RecordingStarted, Each == 0 ? 10u : 30u}};
    // The event handed in at scan 10 comes after the start and before the stop, so this checks the
    // order in the log as well as its contents.
    if (Each == 0) Expected.emplace_back(TEventKind::AlarmRaised, 10u);
    Expected.emplace_back(TEventKind::RecordingStopped, Each == 0 ? 11u : 31u);
    EXPECT_EQ(Logged, Expected);
  }

  std::vector<TEventKind> Kinds;
  for (const TEvent& Event : Events.Events) Kinds.push_back(Event.Kind);
  // The list gets the sink's own events alone: the alarm handed in through Event is not passed on
  // to it.
  const std::vector<TEventKind> Expected = {
      TEventKind::Triggered, TEventKind::RecordingStarted, TEventKind::RecordingStopped,
      TEventKind::Triggered, TEventKind::RecordingStarted, TEventKind::RecordingStopped};
  EXPECT_EQ(Kinds, Expected);
  const TEvent& Triggered = Events.Events[0];
  EXPECT_EQ(Triggered.Scan, 10u);
  EXPECT_EQ(Triggered.Utc, Epoch + 100ms);
  EXPECT_EQ(Triggered.Channel, 0);
  EXPECT_EQ(Triggered.ChannelName, "ch0");
  EXPECT_EQ(Triggered.Value, 10.0);
  EXPECT_EQ(Triggered.Text, "ch0 > 9.5");
  EXPECT_EQ(Events.Events[1].Text, Sink.Files()[0]);
  EXPECT_EQ(Events.Events[2].Scan, 11u);
  // The stop event carries the file's path and its row count, here scans 8 to 11.
  EXPECT_EQ(Events.Events[2].Text, Sink.Files()[0] + ": 4 rows");
}

TEST(TriggerSink, StateSaysWhatIsLeft) {
  TTempFolder Folder;
  TTriggerPlan Plan;
  Plan.Trigger = Parsed("ch0 > 9.5");
  Plan.Post = 50ms;
  Plan.Holdoff = 100ms;
  Plan.Interval = 10ms;
  TTriggerOutput Output;
  Output.Path = PathText(Folder.Path() / "hit.csv");
  TTriggerSink Sink(std::move(Plan), TRowFormatter(rfCsv, {0}, false), Output, nullptr);
  // State is asked with a time of its own, which may lie after the last scan fed; the time left is
  // reckoned from that time.
  const auto At = [](uint64_t Index) { return FrameAt(Index, 0).Completed; };
  for (uint64_t Index = 0; Index <= 10; ++Index) Sink.Scan(FrameAt(Index, Saw(Index)));
  TTriggerState State = Sink.State(At(12));
  EXPECT_EQ(State.Phase, tpRecording);
  // Triggered at 100 ms with 50 ms to follow, the recording runs to 150 ms; asked at 120 ms, 30 ms
  // are left.
  EXPECT_EQ(State.TimeLeft, TSteady::duration(30ms));
  EXPECT_FALSE(State.ScansLeft);
  EXPECT_EQ(State.File, StampedPath(Output.Path, Epoch + 100ms));
  for (uint64_t Index = 11; Index <= 16; ++Index) Sink.Scan(FrameAt(Index, Saw(Index)));
  State = Sink.State(At(18));
  EXPECT_EQ(State.Phase, tpHoldoff);  // stopped by scan 16, at 160 ms
  // The hold-off counts from the scan that stopped the recording: 160 ms + 100 ms is 260 ms, and
  // 180 ms is asked for.
  EXPECT_EQ(State.TimeLeft, TSteady::duration(80ms));
  EXPECT_TRUE(State.File.empty());
  for (uint64_t Index = 17; Index <= 26; ++Index) Sink.Scan(FrameAt(Index, Saw(Index)));
  // Scan 26 completes at 260 ms, when the hold-off is over. Without Rearm the sink is then done
  // rather than armed.
  EXPECT_EQ(Sink.State(At(26)).Phase, tpDone);

  TTriggerPlan Counted;
  Counted.Trigger = Parsed("ch0 > 9.5");
  Counted.PostScans = 5;
  TTriggerSink ByCount(std::move(Counted), TRowFormatter(rfCsv, {0}, false), Output, nullptr);
  EXPECT_EQ(ByCount.State(At(0)).Phase, tpArmed);
  // The frames are numbered from 40 while the readings start the sawtooth afresh, so frame 50
  // triggers. Frames 51 and 52 use up two of the five scans, leaving three. The stamp of 500 ms
  // keeps this file apart from the first sink's in the same folder.
  for (uint64_t Index = 0; Index <= 12; ++Index) ByCount.Scan(FrameAt(Index + 40, Saw(Index)));
  EXPECT_EQ(ByCount.State(At(52)).ScansLeft, 3u);
}

// The file is not opened before the trigger at scan 10, so that is where the sink fails. The loop
// goes on to scan 19 to show that later scans are taken without starting a file.
TEST(TriggerSink, AFileThatCannotBeCreatedFailsTheSink) {
  TTempFolder Folder;
  TTriggerPlan Plan;
  Plan.Trigger = Parsed("ch0 > 9.5");
  Plan.PostScans = 1;
  TTriggerOutput Output;
  Output.Path = PathText(Folder.Path() / "no such folder" / "hit.csv");
  TTriggerSink Sink(std::move(Plan), TRowFormatter(rfCsv, {0}, false), Output, nullptr);
  for (uint64_t Index = 0; Index < 20; ++Index) Sink.Scan(FrameAt(Index, Saw(Index)));
  EXPECT_TRUE(Sink.Failed());
  EXPECT_NE(Sink.ErrorText().find("hit-20261215T041200.100Z.csv"), std::string::npos)
      << Sink.ErrorText();
  EXPECT_EQ(Sink.State(FrameAt(20, 0).Completed).Phase, tpDone);
  EXPECT_TRUE(Sink.Files().empty());
}

}  // namespace
