#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "EventLog.h"
#include "FileText.h"
#include "RotatingRecording.h"

namespace {

using namespace std::chrono_literals;
using TUtc = std::chrono::system_clock::time_point;

class TNotedEvents final : public TEventSink {
 public:
  std::vector<TEvent> Events;
  void Event(const TEvent& Event) override { Events.push_back(Event); }
  std::vector<std::string> Texts(TEventKind Kind) const {
    std::vector<std::string> Result;
    for (const TEvent& Event : Events)
      if (Event.Kind == Kind) Result.push_back(Event.Text);
    return Result;
  }
};

// 2026-12-15T04:12:00.123Z
const TUtc T0 = TUtc(std::chrono::sys_days(std::chrono::year(2026) / 12 / 15)) + 4h + 12min + 123ms;

// A recording of channel 0 in a folder of its own, fed frames at a fixed step on its own
// clock; failed frames (every Failing-th) keep their index and write no row.
struct TRotated {
  TTempFolder Folder;
  TNotedEvents Events;
  TRotatingRecordingSink Sink;

  explicit TRotated(TRotation Rotation)
      : Sink(
            TRowFormatter(rfCsv, {0}, false), FileIn(Folder, "run.csv"), Rotation,
            [](TUtc Started) {
              TRecordingMeta Meta;
              Meta.Program = "test";
              Meta.Started = Started;
              return Meta;
            },
            &Events) {}

  void Feed(uint64_t First, uint64_t Count, std::chrono::milliseconds Step, uint64_t Failing = 0,
            bool Started = false) {
    if (!Started) {
      ASSERT_TRUE(Sink.Start(T0)) << Sink.ErrorText();
    }
    Sink.Begin(First);
    for (uint64_t Index = First; Index < First + Count; ++Index) {
      TScanFrame Frame;
      Frame.Index = Index;
      Frame.CompletedUtc = T0 + (Index - First) * Step;
      Frame.Ok = Failing == 0 || (Index - First) % Failing != Failing - 1;
      Frame.Readings[0] = 1.5;
      if (Frame.Ok) Frame.Written = TWrittenChannels::All();
      Sink.Scan(Frame);
    }
    Sink.End();
  }

  // The files in the folder besides the sidecars, by name.
  std::vector<std::string> Names() const {
    std::vector<std::string> Result;
    for (const auto& Entry : std::filesystem::directory_iterator(Folder.Path())) {
      const std::string Name = Utf8Of(Entry.path().filename());
      if (!Name.ends_with(".meta.json") && !Name.ends_with(".events.jsonl")) Result.push_back(Name);
    }
    std::sort(Result.begin(), Result.end());
    return Result;
  }
};

std::vector<std::string> Lines(const std::string& Text) {
  std::istringstream Stream(Text);
  std::vector<std::string> Result;
  for (std::string Line; std::getline(Stream, Line);) Result.push_back(Line);
  return Result;
}

// Every file: the header, its rows, its sidecar started at the time in its name; together the
// rows number the successful scans once each, in order.
std::vector<uint64_t> CheckFiles(const TRotated& Run, const std::vector<std::string>& Names) {
  std::vector<uint64_t> Scans;
  for (const std::string& Name : Names) {
    SCOPED_TRACE(Name);
    const std::string Path = FileIn(Run.Folder, Name.c_str());
    const std::vector<std::string> File = Lines(ReadWhole(Path));
    EXPECT_GE(File.size(), 2u);
    if (File.size() < 2) continue;
    EXPECT_EQ(File[0], "scan,time,ch0");
    const std::string Meta = ReadWhole(MetaPathFor(Path));
    // run-20261215T041200.123Z.csv: started 2026-12-15T04:12:00.123Z
    const std::string Stamp = Name.substr(4, 20);
    const std::string Started = Stamp.substr(0, 4) + "-" + Stamp.substr(4, 2) + "-" +
                                Stamp.substr(6, 5) + ":" + Stamp.substr(11, 2) + ":" +
                                Stamp.substr(13, 7);
    EXPECT_NE(Meta.find("\"started\": \"" + Started + "\""), std::string::npos) << Meta;
    // Its event log beside it, named in the sidecar, begins with the file's start.
    EXPECT_NE(Meta.find("\"events\": \"" + Name + ".events.jsonl\""), std::string::npos) << Meta;
    const TEventLogContents Log = ReadEventLog(EventLogPathFor(Path));
    EXPECT_EQ(Log.Error, "");
    EXPECT_FALSE(Log.Events.empty());
    if (!Log.Events.empty()) {
      EXPECT_EQ(Log.Events[0].Kind, TEventKind::RecordingNewFile);
      EXPECT_EQ(Log.Events[0].Text, "recording to " + Path);
    }
    // The first row was completed at the file's start (the first file: at the recording's).
    EXPECT_EQ(File[1].substr(File[1].find(',') + 1, 24), Started);
    for (std::size_t Row = 1; Row < File.size(); ++Row)
      Scans.push_back(std::stoull(File[Row].substr(0, File[Row].find(','))));
  }
  return Scans;
}

TEST(RecorderRotation, CutsBySizeAgeAndClockWithOneNumberingAcrossTheFiles) {
  struct TCase {
    const char* Name;
    TRotation Rotation;
    uint64_t Count;
    std::chrono::milliseconds Step;
    uint64_t Failing;
    std::vector<std::string> Names;
  };
  // Rows of this recording are 32 bytes ("7,2026-12-15T04:12:07.123Z,1.5\n" and the like), its
  // header 14.
  const TCase Cases[] = {
      // Three rows fill a file; failed scans (every fourth) keep their number and take no room.
      {"size",
       {100, std::nullopt, 0},
       9,
       1000ms,
       4,
       {"run-20261215T041200.123Z.csv", "run-20261215T041204.123Z.csv",
        "run-20261215T041208.123Z.csv"}},
      // 7 s does not divide a day: each file lasts 7 s from its own start.
      {"age, not on the clock",
       {std::nullopt, 7s, 0},
       16,
       1000ms,
       0,
       {"run-20261215T041200.123Z.csv", "run-20261215T041207.123Z.csv",
        "run-20261215T041214.123Z.csv"}},
      {"15min on the clock",
       {std::nullopt, 15min, 0},
       50,
       60000ms,
       0,
       {"run-20261215T041200.123Z.csv", "run-20261215T041500.123Z.csv",
        "run-20261215T043000.123Z.csv", "run-20261215T044500.123Z.csv",
        "run-20261215T050000.123Z.csv"}},
      // Three rows a file, whatever their size or time.
      {"rows",
       {std::nullopt, std::nullopt, 0, 3},
       8,
       1000ms,
       0,
       {"run-20261215T041200.123Z.csv", "run-20261215T041203.123Z.csv",
        "run-20261215T041206.123Z.csv"}},
      // The size cuts, then the hour (the second file short of the size), then the size.
      {"both, whichever first",
       {100, 1h, 0},
       12,
       600000ms,
       0,
       {"run-20261215T041200.123Z.csv", "run-20261215T044200.123Z.csv",
        "run-20261215T050200.123Z.csv", "run-20261215T053200.123Z.csv",
        "run-20261215T060200.123Z.csv"}},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    TRotated Run(Case.Rotation);
    Run.Feed(40, Case.Count, Case.Step, Case.Failing);
    EXPECT_TRUE(Run.Sink.Completed());
    EXPECT_EQ(Run.Names(), Case.Names);
    std::vector<uint64_t> Expected;
    for (uint64_t Scan = 0; Scan < Case.Count; ++Scan)
      if (Case.Failing == 0 || Scan % Case.Failing != Case.Failing - 1) Expected.push_back(Scan);
    EXPECT_EQ(CheckFiles(Run, Run.Names()), Expected);
    EXPECT_EQ(Run.Sink.RowsWritten(), Expected.size());
    EXPECT_EQ(Run.Events.Texts(TEventKind::RecordingNewFile).size(), Case.Names.size());
    if (Case.Rotation.MaxBytes)  // each file but the last reached the size within one row
      for (std::size_t File = 0; File + 1 < Case.Names.size(); ++File) {
        const auto Size = std::filesystem::file_size(Run.Folder.Path() / Case.Names[File]);
        if (Case.Rotation.MaxAge && Case.Names[File + 1].substr(15, 2) == "02") continue;
        EXPECT_GE(Size, *Case.Rotation.MaxBytes);
        EXPECT_LT(Size, *Case.Rotation.MaxBytes + 32);
      }
  }
}

TEST(RecorderRotation, RemovesTheOldestFilesBeyondTheLimitWithTheirSidecars) {
  TRotated Run({std::nullopt, 1min, 2});
  Run.Feed(0, 5, 60000ms);
  const std::vector<std::string> Kept = {"run-20261215T041500.123Z.csv",
                                         "run-20261215T041600.123Z.csv"};
  EXPECT_EQ(Run.Names(), Kept);
  EXPECT_EQ(CheckFiles(Run, Kept), (std::vector<uint64_t>{3, 4}));
  std::vector<std::string> Removed;
  for (const char* Name : {"run-20261215T041200.123Z.csv", "run-20261215T041300.123Z.csv",
                           "run-20261215T041400.123Z.csv"}) {
    Removed.push_back("removed " + FileIn(Run.Folder, Name));
    EXPECT_FALSE(std::filesystem::exists(MetaPathFor(FileIn(Run.Folder, Name))));
    EXPECT_FALSE(std::filesystem::exists(EventLogPathFor(FileIn(Run.Folder, Name))));
  }
  EXPECT_EQ(Run.Events.Texts(TEventKind::FileRemoved), Removed);
  // Each removal follows the new file that pushed it out, at that file's first scan.
  ASSERT_EQ(Run.Events.Events.size(), 8u);
  EXPECT_EQ(Run.Events.Events[3].Kind, TEventKind::FileRemoved);
  EXPECT_EQ(Run.Events.Events[3].Scan, 2u);
  EXPECT_EQ(Run.Events.Events[3].Utc, T0 + 2min);
}

TEST(RecorderRotation, ParsesSizesAndAges) {
  struct TCase {
    const char* Text;
    std::optional<uint64_t> Bytes;
    std::optional<std::chrono::microseconds> Age;
    std::optional<uint64_t> Rows = std::nullopt;
  };
  const TCase Good[] = {
      {"100MB", 100'000'000, std::nullopt}, {"100KB", 100'000, std::nullopt},
      {"1GB", 1'000'000'000, std::nullopt}, {"1h", std::nullopt, 1h},
      {"15min", std::nullopt, 15min},       {"1h,100MB", 100'000'000, 1h},
      {"100MB,1h", 100'000'000, 1h},        {"50000rows", std::nullopt, std::nullopt, 50'000},
      {"1h,10rows,1MB", 1'000'000, 1h, 10},
  };
  for (const TCase& Case : Good) {
    SCOPED_TRACE(Case.Text);
    TRotation Rotation;
    std::string Error;
    EXPECT_TRUE(ParseRotation(Case.Text, Rotation, Error)) << Error;
    EXPECT_EQ(Rotation.MaxBytes, Case.Bytes);
    EXPECT_EQ(Rotation.MaxAge, Case.Age);
    EXPECT_EQ(Rotation.MaxRows, Case.Rows);
  }
  for (const char* Text : {"", "0MB", "100", "100mb", "1.5MB", "1h,2h", "1MB,2MB", "1h,", "0s",
                           "99999999999999999999GB", "0rows", "rows", "1rows,2rows", "-1rows"}) {
    SCOPED_TRACE(Text);
    TRotation Rotation;
    std::string Error;
    EXPECT_FALSE(ParseRotation(Text, Rotation, Error));
    EXPECT_NE(Error.find("is not a size"), std::string::npos) << Error;
  }
}

TEST(RecorderRotation, NamesKeepTheFolderAndTheExtension) {
  EXPECT_EQ(StampedPath("data/run.csv", T0), "data/run-20261215T041200.123Z.csv");
  EXPECT_EQ(StampedPath("run.jsonl", T0 + 47h + 47min + 59s + 876ms),
            "run-20261217T035959.999Z.jsonl");
  EXPECT_EQ(StampedPath("run", T0 - 4h - 12min - 123ms), "run-20261215T000000.000Z");
  EXPECT_EQ(StampedPath("v1.2/.run", T0), "v1.2/.run-20261215T041200.123Z");
}

// Events handed to the recording go to the log of the file being written, and the run's last
// ones to the last file's log after its rows are complete.
TEST(RecorderRotation, EventsGoToTheLogOfTheFileBeingWritten) {
  TRotated Run({std::nullopt, std::nullopt, 0, 2});
  ASSERT_TRUE(Run.Sink.Start(T0));
  Run.Sink.Begin(0);
  const auto Noted = [&](uint64_t Scan) {
    TEvent Event;
    Event.Utc = T0 + Scan * 1s;
    Event.Scan = Scan;
    Event.Kind = TEventKind::AlarmRaised;
    Event.Text = "at " + std::to_string(Scan);
    Run.Sink.Event(Event);
  };
  for (uint64_t Index = 0; Index < 4; ++Index) {
    TScanFrame Frame;
    Frame.Index = Index;
    Frame.CompletedUtc = T0 + Index * 1s;
    Frame.Ok = true;
    Frame.Written = TWrittenChannels::All();
    Run.Sink.Scan(Frame);
    Noted(Index);
  }
  Run.Sink.End();
  Noted(99);
  const std::vector<std::string> Names = Run.Names();
  ASSERT_EQ(Names.size(), 2u);
  std::vector<std::vector<std::string>> Texts;
  for (const std::string& Name : Names) {
    Texts.emplace_back();
    for (const TEvent& Event :
         ReadEventLog(EventLogPathFor(FileIn(Run.Folder, Name.c_str()))).Events)
      Texts.back().push_back(Event.Text);
  }
  const std::string First = FileIn(Run.Folder, Names[0].c_str());
  const std::string Second = FileIn(Run.Folder, Names[1].c_str());
  EXPECT_EQ(Texts[0], (std::vector<std::string>{"recording to " + First, "at 0", "at 1"}));
  EXPECT_EQ(Texts[1],
            (std::vector<std::string>{"recording to " + Second, "at 2", "at 3", "at 99"}));
  EXPECT_EQ(Run.Sink.EventsLost(), 0u);
}

// A file of an earlier run is left as it is; the new one starts a millisecond later.
TEST(RecorderRotation, ANameTakenMovesToTheNextFreeMillisecond) {
  TRotated Run({std::nullopt, 1h, 0});
  const std::string Taken = FileIn(Run.Folder, "run-20261215T041200.123Z.csv");
  WriteWhole(Taken, "other\n");
  Run.Feed(0, 2, 1000ms);
  EXPECT_EQ(ReadWhole(Taken), "other\n");
  EXPECT_EQ(Run.Names(), (std::vector<std::string>{"run-20261215T041200.123Z.csv",
                                                   "run-20261215T041200.124Z.csv"}));
  EXPECT_NE(ReadWhole(MetaPathFor(FileIn(Run.Folder, "run-20261215T041200.124Z.csv")))
                .find("\"started\": \"2026-12-15T04:12:00.124Z\""),
            std::string::npos);
  EXPECT_EQ(Run.Sink.RowsWritten(), 2u);
}

// A file the disk stops taking ends the recording with the reason and an event; the rows it
// took stay whole, and no file follows.
TEST(RecorderRotation, AFullDiskMidRunEndsTheRecording) {
#ifdef _WIN32
  GTEST_SKIP() << "Windows has no file size limit to stand in for a full disk";
#else
  TRotated Run({std::nullopt, 1h, 0});
  ASSERT_TRUE(Run.Sink.Start(T0));  // the sidecar is larger than the limit
  TFileSizeLimit Limit(14 + 32 * 5 + 10);
  ASSERT_EQ(Limit.Bytes(), 14u + 32 * 5 + 10);
  Run.Feed(0, 20, 1000ms, 0, true);
  Limit.Lift();
  EXPECT_FALSE(Run.Sink.Completed());
  EXPECT_TRUE(Run.Sink.Failed());
  EXPECT_NE(Run.Sink.ErrorText().find("cannot write"), std::string::npos) << Run.Sink.ErrorText();
  EXPECT_EQ(Run.Names(), (std::vector<std::string>{"run-20261215T041200.123Z.csv"}));
  const std::vector<std::string> File =
      Lines(ReadWhole(FileIn(Run.Folder, Run.Names()[0].c_str())));
  EXPECT_EQ(File.size(), 1u + 5);  // the whole rows that fit
  ASSERT_EQ(Run.Events.Texts(TEventKind::RecordingStopped).size(), 1u);
  EXPECT_EQ(Run.Events.Texts(TEventKind::RecordingStopped)[0],
            "recording ended: " + Run.Sink.ErrorText());
#endif
}

// The next file cannot begin (a folder stands where its sidecar goes): the recording ends
// there, the last file complete.
TEST(RecorderRotation, ANextFileThatCannotBeginEndsTheRecording) {
  TRotated Run({std::nullopt, 1min, 0});
  std::filesystem::create_directory(
      PathOf(FileIn(Run.Folder, "run-20261215T041300.123Z.csv.meta.json")));
  Run.Feed(0, 3, 60000ms);
  EXPECT_TRUE(Run.Sink.Failed());
  EXPECT_FALSE(Run.Sink.Completed());
  EXPECT_FALSE(Run.Sink.ErrorText().empty());
  EXPECT_EQ(Run.Sink.RowsWritten(), 1u);  // the later scans are taken by nothing
  EXPECT_EQ(CheckFiles(Run, {"run-20261215T041200.123Z.csv"}), std::vector<uint64_t>{0});
  // The file that could not begin is not left behind, nor its log.
  EXPECT_FALSE(std::filesystem::exists(PathOf(FileIn(Run.Folder, "run-20261215T041300.123Z.csv"))));
  EXPECT_FALSE(std::filesystem::exists(
      PathOf(EventLogPathFor(FileIn(Run.Folder, "run-20261215T041300.123Z.csv")))));
  EXPECT_EQ(Run.Events.Texts(TEventKind::RecordingNewFile).size(), 1u);
  EXPECT_EQ(Run.Events.Texts(TEventKind::RecordingStopped),
            std::vector<std::string>{"recording ended: " + Run.Sink.ErrorText()});
}

}  // namespace
