#include "StationRecorder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "EventLog.h"
#include "RecordingMeta.h"
#include "ScanMessages.h"

#include "TempFolder.h"

TEST(StationRecorder, LastScanIndexIsTheLastWholeRows) {
  TTempFolder Folder;
  const std::string Path = (Folder.Path() / "r").string();
  struct TCase {
    const char* Text;
    std::optional<uint64_t> Last;
  };
  const TCase Cases[] = {
      {"scan,time,ch0\n", std::nullopt},
      {"", std::nullopt},
      {"scan,time,ch0\n7,2026-12-15T04:12:00.123Z,1\n9,2026-12-15T04:12:00.223Z,2\n", 9},
      // A row cut short by a crash was not written.
      {"scan,time,ch0\n7,2026-12-15T04:12:00.123Z,1\n12,2026-12-", 7},
      {"{\"scan\":41,\"time\":\"x\"}\n{\"scan\":42,\"time\":\"x\"}\n", 42},
  };
  for (const TCase& Case : Cases) {
    std::ofstream(Path, std::ios::binary | std::ios::trunc) << Case.Text;
    EXPECT_EQ(LastScanIndexOf(Path), Case.Last) << Case.Text;
  }
  EXPECT_EQ(LastScanIndexOf(Path + ".none"), std::nullopt);
  // A long file is read from its end, a row cut short there still not counted.
  {
    std::ofstream Long(Path, std::ios::binary | std::ios::trunc);
    Long << "scan,time,ch0\n";
    for (int I = 0; I < 100000; ++I) Long << I << ",2026-12-15T04:12:00.123Z,1.25\n";
    Long << "100000,2026-";
  }
  EXPECT_EQ(LastScanIndexOf(Path), 99999u);
}

namespace {

using namespace std::chrono;

const system_clock::time_point At = sys_days{2026y / 12 / 15} + 4h + 12min;

std::string ReadWhole(const std::string& Path) {
  std::ifstream In(Path, std::ios::binary);
  std::ostringstream Text;
  Text << In.rdbuf();
  return Text.str();
}

std::vector<std::string> Lines(const std::string& Path) {
  std::vector<std::string> Out;
  std::istringstream In(ReadWhole(Path));
  for (std::string Line; std::getline(In, Line);) Out.push_back(Line);
  return Out;
}

// A station's meta as its sidecar's text: Columns channels from 0, the run begun at Started.
std::string MetaOf(int Columns, system_clock::time_point Started = At, std::string Unit = "V") {
  TRecordingMeta Meta;
  Meta.Program = "quillonscan-cli 0.1.0";
  Meta.Interval = 10ms;
  Meta.Started = Started;
  for (int Channel = 0; Channel < Columns; ++Channel) {
    TColumnMeta Column;
    Column.Channel = Channel;
    Column.Name = "ch" + std::to_string(Channel);
    Column.Unit = Unit;
    Meta.Columns.push_back(Column);
  }
  Meta.Events = "run.csv.events.jsonl";
  return MetaText(Meta);
}

// Scans First..Last of Width values each, scan I's values I + channel / 10.
std::string Batch(uint64_t First, uint64_t Last, int Width = 2, const char* Station = "st1") {
  TScanBatch Batch;
  Batch.Station = Station;
  Batch.First = First;
  Batch.Last = Last;
  for (uint64_t I = First; I <= Last; ++I) {
    TPublishedScan Scan;
    Scan.Index = I;
    Scan.Utc = At + milliseconds(10 * I);
    for (int Channel = 0; Channel < Width; ++Channel)
      Scan.Values.push_back(Channel == 1 && I % 3 == 0
                                ? std::nullopt
                                : std::optional(static_cast<double>(I) + Channel / 10.0));
    Batch.Scans.push_back(std::move(Scan));
  }
  return BatchText(Batch);
}

std::string EventMessage(uint64_t Seq, uint64_t Scan) {
  TEvent Event;
  Event.Utc = At + milliseconds(10 * Scan);
  Event.Scan = Scan;
  Event.Kind = TEventKind::AlarmRaised;
  Event.Text = "event " + std::to_string(Seq);
  Event.Seq = Seq;
  std::string Line;
  AppendEventLine(Line, Event);
  Line.pop_back();
  return Line;
}

// The scan index each row of a recording starts with, CSV or JSON Lines.
std::vector<uint64_t> Indices(const std::string& Path) {
  std::vector<uint64_t> Out;
  for (std::string Line : Lines(Path)) {
    if (Line.starts_with("{\"scan\":")) Line.erase(0, 8);
    if (Line.empty() || Line[0] < '0' || Line[0] > '9') continue;
    Out.push_back(std::stoull(Line));
  }
  return Out;
}

std::vector<std::string> Complaints;
TStationRecorder::TComplain Collect() {
  Complaints.clear();
  return [](const std::string& Text) { Complaints.push_back(Text); };
}

class TEventsHeard final : public TEventSink {
 public:
  void Event(const TEvent& Event) override { Events.push_back(Event); }
  std::vector<TEvent> Events;
};

}  // namespace

// Each scan and each numbered event once, however often and in whatever overlap it is heard,
// and again after the recorder restarts on its folder: one file or rotated ones, CSV or JSON
// Lines, every row as the recording's own formatter writes it.
TEST(StationRecorder, EachScanAndEventIsWrittenOnceAlsoAcrossARestart) {
  struct TCase {
    const char* Name;
    TRowFormat Format;
    std::optional<TRotation> Rotation;
  };
  TRotation ThreeRows;
  ThreeRows.MaxRows = 3;
  const TCase Cases[] = {{"one file", rfCsv, std::nullopt},
                         {"json lines", rfJsonLines, std::nullopt},
                         {"rotated", rfCsv, ThreeRows}};
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    TTempFolder Folder;
    const TStationRecorderOptions Options{Folder.Path().string(), Case.Format, Case.Rotation};
    const std::string Topic = "plant/line1/st1/";
    {
      TStationRecorder Recorder(Options, Collect(), nullptr);
      Recorder.Message(Topic + "meta", MetaOf(2));
      Recorder.Message(Topic + "scans", Batch(0, 4));
      Recorder.Message(Topic + "scans", Batch(3, 7));  // overlapping
      Recorder.Message(Topic + "scans", Batch(0, 4));  // heard again
      Recorder.Message(Topic + "events", EventMessage(1, 4));
      Recorder.Message(Topic + "events", EventMessage(1, 4));
      Recorder.Message(Topic + "events", EventMessage(2, 6));
      Recorder.Message(Topic + "meta", MetaOf(2));  // retained, heard on a reconnection
      Recorder.End();
      EXPECT_EQ(Recorder.ScansWritten(), 8u);
      EXPECT_EQ(Recorder.ScansAgain(), 7u);
      const TStationCounts Counts = Recorder.Stations().at("st1");
      EXPECT_EQ(Counts.Events, 2u);
      EXPECT_EQ(Counts.EventsAgain, 1u);
    }
    {
      // Restarted: the queued scans come before the retained meta, and the files tell where the
      // run got to.
      TStationRecorder Recorder(Options, Collect(), nullptr);
      Recorder.Message(Topic + "scans", Batch(6, 9));
      Recorder.Message(Topic + "events", EventMessage(2, 6));
      Recorder.Message(Topic + "events", EventMessage(3, 9));
      Recorder.Message(Topic + "meta", MetaOf(2));
      Recorder.Message(Topic + "scans", Batch(9, 10));
      Recorder.End();
      EXPECT_EQ(Recorder.ScansWritten(), 3u);
      EXPECT_EQ(Recorder.ScansAgain(), 3u);
      EXPECT_EQ(Recorder.Stations().at("st1").EventsAgain, 1u);
    }
    EXPECT_EQ(Complaints, std::vector<std::string>{});

    const std::vector<std::string> Files =
        StationRecordings(Folder.Path().string(), "st1", Case.Format);
    ASSERT_FALSE(Files.empty());
    std::vector<uint64_t> Rows;
    std::vector<std::string> Events;
    for (const std::string& File : Files) {
      const std::vector<uint64_t> Of = Indices(File);
      if (Case.Rotation) {
        EXPECT_LE(Of.size(), 3u) << File;
      }
      Rows.insert(Rows.end(), Of.begin(), Of.end());
      for (const TEvent& Event : ReadEventLog(EventLogPathFor(File)).Events)
        if (Event.Seq) Events.push_back(Event.Text);
      // Each file described, its sidecar naming its own log, in this recorder's format.
      TRecordingMeta Meta;
      std::string Error;
      ASSERT_TRUE(ReadRecordingMeta(ReadWhole(MetaPathFor(File)), Meta, Error)) << File;
      EXPECT_EQ(Meta.Format, Case.Format);
      EXPECT_EQ(Meta.Events, EventLogNameFor(File));
      EXPECT_EQ(Meta.Columns.size(), 2u);
    }
    EXPECT_EQ(Rows, (std::vector<uint64_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
    EXPECT_EQ(Events, (std::vector<std::string>{"event 1", "event 2", "event 3"}));
    if (!Case.Rotation) {
      // One run, one file, its rows as the recording's formatter writes them.
      ASSERT_EQ(Files.size(), 1u);
      const TRowFormatter Formatter({{0, "ch0", 1, 0}, {1, "ch1", 1, 0}}, Case.Format, true);
      std::string Expected = Formatter.Header();
      std::array<double, ChannelCount> Readings{};
      for (uint64_t I = 0; I <= 10; ++I) {
        TWrittenChannels Written;
        Written.Set(0);
        Written.Set(1, I % 3 != 0);
        Readings[0] = static_cast<double>(I);
        Readings[1] = static_cast<double>(I) + 0.1;
        Formatter.AppendRow(Expected, I, At + milliseconds(10 * I), Readings, Written);
      }
      EXPECT_EQ(ReadWhole(Files[0]), Expected);
    }
  }
}

// A meta that differs from its file's (other columns or units, or the station's next run, whose
// scans count from 0 again) ends that file and begins one named by its start, with its own
// header; rows never go under a header that no longer holds.
TEST(StationRecorder, AChangedMetaBeginsAFileOfItsOwn) {
  struct TCase {
    const char* Name;
    std::string Next;
    int Width;
  };
  const TCase Cases[] = {{"more columns", MetaOf(3), 3},
                         {"other units", MetaOf(2, At, "kPa"), 2},
                         {"the next run", MetaOf(2, At + 1h), 2}};
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    TTempFolder Folder;
    TStationRecorder Recorder({Folder.Path().string(), rfCsv, std::nullopt}, Collect(), nullptr);
    const std::string Topic = "plant/line1/st1/";
    Recorder.Message(Topic + "meta", MetaOf(2));
    Recorder.Message(Topic + "scans", Batch(0, 5));
    Recorder.Message(Topic + "meta", Case.Next);
    Recorder.Message(Topic + "scans", Batch(0, 3, 2));
    Recorder.Message(Topic + "scans", Batch(0, 3, Case.Width));
    Recorder.End();

    const std::vector<std::string> Files = StationRecordings(Folder.Path().string(), "st1", rfCsv);
    ASSERT_EQ(Files.size(), 2u);
    EXPECT_EQ(Files[0], (Folder.Path() / "st1" / "st1.csv").string());
    EXPECT_EQ(Indices(Files[0]), (std::vector<uint64_t>{0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(Indices(Files[1]), (std::vector<uint64_t>{0, 1, 2, 3}));
    EXPECT_EQ(Lines(Files[0])[0], "scan,time,ch0,ch1");
    EXPECT_EQ(Lines(Files[1])[0], Case.Width == 3 ? "scan,time,ch0,ch1,ch2" : "scan,time,ch0,ch1");
    for (const std::string& File : Files) {
      std::vector<TColumnMeta> Columns;
      std::string Error;
      ASSERT_TRUE(ReadMetaColumns(ReadWhole(MetaPathFor(File)), Columns, Error));
      EXPECT_EQ(Columns.size(), File == Files[0] ? 2u : static_cast<std::size_t>(Case.Width));
    }
    // A batch of the old width under the new meta is skipped, not written.
    EXPECT_EQ(Recorder.Malformed(), Case.Width == 3 ? 1u : 0u);
  }
}

// Scans and events of a station not yet known wait for its meta, up to the bound; past it they
// are dropped, counted, told once and raised; what never got a meta is counted at the end.
TEST(StationRecorder, AnUnknownStationsScansAreHeldUpToTheBound) {
  TTempFolder Folder;
  TEventsHeard Heard;
  TStationRecorderOptions Options{Folder.Path().string(), rfCsv, std::nullopt};
  Options.HoldScans = 5;
  TStationRecorder Recorder(Options, Collect(), &Heard);
  Recorder.Message("p/st1/scans", Batch(0, 2));
  Recorder.Message("p/st1/events", EventMessage(1, 2));
  Recorder.Message("p/st1/scans", Batch(3, 5));  // past the bound
  Recorder.Message("p/st1/scans", Batch(6, 6));
  Recorder.Message("p/st1/scans", Batch(7, 9));  // past it too
  Recorder.Message("p/st2/scans", Batch(0, 1, 2, "st2"));
  ASSERT_EQ(Complaints.size(), 1u);
  EXPECT_EQ(Complaints[0], "st1: scans dropped: no meta heard for the station, 5 held already");
  Recorder.Message("p/st1/meta", MetaOf(2));
  Recorder.End();

  const std::map<std::string, TStationCounts> Stations = Recorder.Stations();
  EXPECT_EQ(Stations.at("st1").Held, 4u);
  EXPECT_EQ(Stations.at("st1").Written, 4u);
  EXPECT_EQ(Stations.at("st1").Dropped, 6u);
  EXPECT_EQ(Stations.at("st1").Events, 1u);
  EXPECT_EQ(Stations.at("st2").Dropped, 2u);
  EXPECT_EQ(Indices((Folder.Path() / "st1" / "st1.csv").string()),
            (std::vector<uint64_t>{0, 1, 2, 6}));
  EXPECT_FALSE(std::filesystem::exists(Folder.Path() / "st2"));
  ASSERT_EQ(Complaints.size(), 2u);
  EXPECT_EQ(Complaints[1], "st2: 2 scans and events never written: no meta heard for the station");
  std::vector<std::string> Raised;
  for (const TEvent& Event : Heard.Events)
    if (Event.Kind == TEventKind::PublishDropped) Raised.push_back(Event.Text);
  EXPECT_EQ(Raised, (std::vector<std::string>{Complaints[0], Complaints[1]}));
}

// A message that is not what its topic says is skipped with one line naming the station and the
// topic, counted for its station, and the recorder goes on.
TEST(StationRecorder, AMalformedMessageIsSkippedWithOneLine) {
  TTempFolder Folder;
  TStationRecorder Recorder({Folder.Path().string(), rfCsv, std::nullopt}, Collect(), nullptr);
  Recorder.Message("p/st1/meta", MetaOf(2));
  const std::pair<std::string, std::string> Cases[] = {
      {"p/st1/scans", "{\"station\":\"st1\",\"first\":1"},
      {"p/st1/scans", Batch(0, 1, 2, "st9")},
      {"p/st1/scans", Batch(0, 1, 5)},
      {"p/st1/events", "{\"kind\":\"alarm-raised\"}"},
      {"p/st1/meta", "{\"columns\":7}"},
      {"p/st1/state", "asleep"},
      {"p/../scans", Batch(0, 1)},
  };
  for (const auto& [Topic, Payload] : Cases) {
    Complaints.clear();
    Recorder.Message(Topic, Payload);
    ASSERT_EQ(Complaints.size(), 1u) << Topic << " " << Payload;
    const std::string Station = Topic.substr(2, Topic.rfind('/') - 2);
    EXPECT_TRUE(Complaints[0].starts_with(Station + ": " + Topic + ": skipped: ")) << Complaints[0];
  }
  Recorder.Message("p/st1/scans", Batch(0, 2));
  Recorder.End();
  EXPECT_EQ(Recorder.Malformed(), std::size(Cases));
  EXPECT_EQ(Recorder.Stations().at("st1").Malformed, std::size(Cases) - 1);
  EXPECT_EQ(Indices((Folder.Path() / "st1" / "st1.csv").string()),
            (std::vector<uint64_t>{0, 1, 2}));
}
