/*
 * Writes the messages heard from stations back into recordings, one folder for each station.
 * Message splits the topic and checks the payload; a meta goes to Ready, which goes on with the
 * run on disk or has Begin open a new one, while batches and events go to Scans and Publish, or to
 * Hold until the station has a recording open. What is known of a station lives in its TStation,
 * where Last and LastSeq keep a scan or numbered event heard twice from being written twice. End
 * closes everything, and later messages are ignored. Nothing here takes a lock, so calls must come
 * one at a time.
 */
#include "StationRecorder.h"

#include <algorithm>
#include <charconv>
#include <deque>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "EventLog.h"
#include "OutputFile.h"
#include "PathText.h"
#include "RecordingMeta.h"
#include "RecordingSink.h"
#include "ScanMessages.h"
#include "SystemFile.h"

namespace fs = std::filesystem;

namespace {

using TUtc = std::chrono::system_clock::time_point;

// A file that cannot be opened gives an empty text and no error; it is left to the parse that
// follows to tell.
std::string ReadWhole(const std::string& Path) {
  std::ifstream In(PathFromText(Path), std::ios::binary);
  std::ostringstream Text;
  Text << In.rdbuf();
  return Text.str();
}

std::string Extension(TRowFormat Format) { return Format == rfCsv ? ".csv" : ".jsonl"; }

// "20261215T041200.123Z", as StampedPath writes a start.
bool IsStamp(std::string_view Text) {
  // Tests the form alone, not the date: a month of 13 would pass. The fixed width with digits in
  // the same places is what lets the names sort by time.
  if (Text.size() != 20 || Text[8] != 'T' || Text[15] != '.' || Text[19] != 'Z') return false;
  for (std::size_t I = 0; I < 19; ++I)
    if (I != 8 && I != 15 && (Text[I] < '0' || Text[I] > '9')) return false;
  return true;
}

// The largest seq of the events a log holds; none when no event has one.
std::optional<uint64_t> LastSeqOf(const std::string& LogPath) {
  // The largest rather than the last one read, so the result does not rest on the order of the
  // lines.
  std::optional<uint64_t> Last;
  for (const TEvent& Event : ReadEventLog(LogPath).Events)
    if (Event.Seq && (!Last || *Event.Seq > *Last)) Last = Event.Seq;
  return Last;
}

}  // namespace

// A message waiting for its station's meta. IsEvent says which of Batch and Event is filled; Topic
// is kept for the complaint if the batch is skipped later.
struct TStationRecorder::THeld {
  std::string Topic;
  bool IsEvent = false;
  TScanBatch Batch;
  TEvent Event;
};

// At most one of Plain and Rotated is set, and the station counts as open while one is. Both are
// built on *Rows, which Begin replaces only while neither is set.
struct TStationRecorder::TStation {
  TStationCounts Counts;
  // The run being recorded: its meta in this recorder's format, and that meta's text without
  // the event log's name, to tell another run's meta from the same one heard again.
  TRecordingMeta Meta;
  std::string Key;
  bool Looked = false;  // the files of an earlier run were looked for
  std::unique_ptr<TRowFormatter> Rows;
  std::unique_ptr<TRecordingSink> Plain;  // one file for the run
  TEventLog Log;                          // its events
  std::unique_ptr<TRotatingRecordingSink> Rotated;
  // The sink can exist before its first file does: Started opens that with the time of the first
  // scan or event.
  bool RotatedStarted = false;
  // The highest scan index and event seq written in this run; what comes at or below them counts
  // as heard again.
  std::optional<uint64_t> Last, LastSeq;
  std::deque<THeld> Held;
  // Scans, plus one for each event, not the entries of Held: a batch of 50 and one event make 51.
  std::size_t HeldCount = 0;
  // Not cleared again, so a station's drops are complained of once in the recorder's life.
  bool DropTold = false;
  // Set when the run's write failure has been told, and cleared by Begin. While it is set, Started
  // keeps further scans out.
  bool FailTold = false;

  bool Open() const { return Plain != nullptr || Rotated != nullptr; }
  // Only for an open station: with neither sink set there is nothing to refer to.
  TRecordTarget& Target() {
    if (Plain) return *Plain;
    return *Rotated;
  }
};

std::optional<uint64_t> LastScanIndexOf(const std::string& RecordingPath) {
  // The file's end only: a long run's file is not read whole to find its last row. A row is far
  // shorter than what is read.
  constexpr std::streamoff Tail = 1 << 20;
  std::ifstream In(PathFromText(RecordingPath), std::ios::binary | std::ios::ate);
  // The file is opened at its end, so the position is its size. One that cannot be opened counts
  // as empty and gives none.
  const std::streamoff Size = In ? static_cast<std::streamoff>(In.tellg()) : 0;
  const bool Whole = Size <= Tail;
  std::string Text(static_cast<std::size_t>(Whole ? Size : Tail), '\0');
  // A file of 3000000 bytes is read from 1951424, the last 1048576 bytes; a shorter one from its
  // start.
  In.seekg(Size - static_cast<std::streamoff>(Text.size()));
  In.read(Text.data(), static_cast<std::streamsize>(Text.size()));
  Text.resize(static_cast<std::size_t>(In.gcount()));
  // The last whole line: one cut short by a crash is not a row written.
  std::size_t End = Text.rfind('\n');
  // Steps back line by line, each lying from From up to the LF at End. In "scan,a\n7,1\n8,2\n9,"
  // the last LF is at 14 and the one before it at 10, so the line is "8,2" and the result 8; the
  // unfinished "9," is not looked at.
  while (End != std::string::npos) {
    const std::size_t Start = End == 0 ? 0 : Text.rfind('\n', End - 1);
    const std::size_t From = Start == std::string::npos || End == 0 ? 0 : Start + 1;
    if (From == 0 && !Whole) break;  // what is read may begin inside a line
    std::string_view Line(Text.data() + From, End - From);
    // With this taken off, a JSON row begins with its index as a CSV row does, and one parse
    // serves both.
    if (Line.substr(0, 8) == "{\"scan\":") Line.remove_prefix(8);
    uint64_t Index = 0;
    const auto [At, Ec] = std::from_chars(Line.data(), Line.data() + Line.size(), Index);
    if (Ec == std::errc() && At != Line.data()) return Index;
    if (From == 0) break;
    // A header: no row before it.
    if (Line.substr(0, 5) == "scan,") break;
    // Neither a row nor the header: passes to the line before, which ends at the LF just ahead of
    // this one.
    End = From - 1;
  }
  return std::nullopt;
}

std::vector<std::string> StationRecordings(const std::string& Folder, const std::string& Station,
                                           TRowFormat Format) {
  const fs::path Dir = PathFromText(Folder) / PathFromText(Station);
  const std::string Ext = Extension(Format);
  std::vector<std::string> Stamped;
  std::error_code Ec;
  bool Plain = false;
  // A folder that does not exist sets Ec and gives an empty listing, so a station not recorded
  // before has no recordings.
  for (const fs::directory_entry& Entry : fs::directory_iterator(Dir, Ec)) {
    const std::string Name = PathText(Entry.path().filename());
    if (Name == Station + Ext) {
      // The 21 is the '-' and the 20 characters of the stamp: "s1-20261215T041200.123Z.csv" has 2
      // + 21 + 4 = 27. Recordings in the other format do not match and are left out, so they are
      // not continued either.
      Plain = true;
    } else if (Name.size() == Station.size() + 21 + Ext.size() && Name.starts_with(Station + "-") &&
               Name.ends_with(Ext) &&
               IsStamp(std::string_view(Name).substr(Station.size() + 1, 20))) {
      Stamped.push_back(Name);
    }
  }
  // The stamps sort as the starts do; the unstamped file is the first run's.
  std::sort(Stamped.begin(), Stamped.end());
  if (Plain) Stamped.insert(Stamped.begin(), Station + Ext);
  std::vector<std::string> Paths;
  for (const std::string& Name : Stamped) Paths.push_back(PathText(Dir / PathFromText(Name)));
  return Paths;
}

TStationRecorder::TStationRecorder(TStationRecorderOptions Options, TComplain Complain,
                                   TEventSink* Events)
    : FOptions(std::move(Options)), FComplain(std::move(Complain)), FEvents(Events) {}

TStationRecorder::TStationRecorder(std::string Folder, TRowFormat Format, TComplain Complain,
                                   TEventSink* Events)
    : TStationRecorder(TStationRecorderOptions{std::move(Folder), Format, std::nullopt},
                       std::move(Complain), Events) {}

// Does nothing if the caller has ended the recorder already.
TStationRecorder::~TStationRecorder() { End(); }

uint64_t TStationRecorder::ScansWritten() const {
  uint64_t Sum = 0;
  for (const auto& [Name, Station] : FStations) Sum += Station->Counts.Written;
  return Sum;
}

uint64_t TStationRecorder::ScansAgain() const {
  uint64_t Sum = 0;
  for (const auto& [Name, Station] : FStations) Sum += Station->Counts.Again;
  return Sum;
}

uint64_t TStationRecorder::Malformed() const {
  // Starts from the messages whose topic gave no usable station name, as these have no entry to be
  // counted in.
  uint64_t Sum = FUnnamedMalformed;
  for (const auto& [Name, Station] : FStations) Sum += Station->Counts.Malformed;
  return Sum;
}

std::map<std::string, TStationCounts> TStationRecorder::Stations() const {
  std::map<std::string, TStationCounts> Counts;
  for (const auto& [Name, Station] : FStations) Counts[Name] = Station->Counts;
  return Counts;
}

TStationRecorder::TStation& TStationRecorder::StationNamed(const std::string& Name) {
  // The first mention makes the entry, so a station can show up in Stations() with nothing
  // written, even if its one message was malformed.
  auto& Station = FStations[Name];
  if (!Station) Station = std::make_unique<TStation>();
  return *Station;
}

void TStationRecorder::Skip(const std::string& Station, std::string_view Topic,
                            const std::string& Why) {
  // A name that could not be a folder of its own gets no entry in FStations; such messages share
  // one count.
  if (Station.empty() || Station == "." || Station == ".." ||
      Station.find_first_of("/\\") != std::string::npos)
    ++FUnnamedMalformed;
  else
    ++StationNamed(Station).Counts.Malformed;
  FComplain(Station + ": " + std::string(Topic) + ": skipped: " + Why);
}

void TStationRecorder::Raise(TEventKind Kind, std::string Text, uint64_t Scan) {
  if (FEvents == nullptr) return;
  TEvent Event;
  // The receiver's own clock, not the station's: these events tell of what happened here.
  Event.Utc = std::chrono::system_clock::now();
  Event.Scan = Scan;
  Event.Kind = Kind;
  Event.Text = std::move(Text);
  FEvents->Event(Event);
}

namespace {

// A meta's run: its text with this recorder's format and no log named, the same for the meta
// heard and for the sidecar written from it.
std::string RunKey(TRecordingMeta Meta) {
  // Works on a copy, so the caller's meta keeps its log name. Begin writes that name into a new
  // sidecar; left in the key, it could make the run on disk differ from the same run heard again
  // after a restart.
  Meta.Events.clear();
  return MetaText(Meta);
}

}  // namespace

// Tells whether the station can be written to, opening its recording where that is possible. Meta
// is null when a scan or event asks: then the folder is looked through once, and the newest
// sidecar stands in for a meta not heard yet. With a meta, the run already open stays as it is,
// the same run on disk is continued, and anything else closes the old recording and begins a new
// one.
bool TStationRecorder::Ready(const std::string& Name, TStation& Station, const std::string* Meta) {
  // Looked spares each waiting message another search of the folder. If Begin failed, it also
  // means that only another meta tries again.
  if (Meta == nullptr && (Station.Open() || Station.Looked)) return Station.Open();
  const std::vector<std::string> Files = StationRecordings(FOptions.Folder, Name, FOptions.Format);
  Station.Looked = true;
  // The run the last file holds, from its sidecar.
  TRecordingMeta OnDisk;
  std::string Error;
  // The disk is asked only while nothing is open; the test for an empty list has to come before
  // back().
  const bool Earlier = !Files.empty() && !Station.Open() &&
                       ReadRecordingMeta(ReadWhole(MetaPathFor(Files.back())), OnDisk, Error);
  // Both metas get this recorder's format before their keys are made, so the format the station
  // itself records in makes no difference to the comparison.
  OnDisk.Format = FOptions.Format;
  if (Meta == nullptr) return Earlier && Begin(Name, Station, OnDisk, true);

  TRecordingMeta Heard;
  if (!ReadRecordingMeta(*Meta, Heard, Error)) return Station.Open();  // told by Message
  Heard.Format = FOptions.Format;
  const std::string Key = RunKey(Heard);
  if (Station.Open() && Key == Station.Key) return true;  // heard again
  if (!Station.Open() && Earlier && Key == RunKey(OnDisk))
    return Begin(Name, Station, OnDisk, true);
  // Another run, or its columns changed: rows under a header that no longer holds are never
  // written.
  Close(Station);
  return Begin(Name, Station, Heard, false);
}

// Sets up the formatter and the marks for a run, then its output: a rotating sink whose first file
// comes later, or one file opened here. The station must be closed. Continue needs at least one
// recording in the folder, which Ready has found.
bool TStationRecorder::Begin(const std::string& Name, TStation& Station, const TRecordingMeta& Meta,
                             bool Continue) {
  Station.Meta = Meta;
  Station.Key = RunKey(Meta);
  std::vector<TRowColumn> Columns;
  // The published values are in the columns' units already, at full precision.
  for (const TColumnMeta& Column : Meta.Columns)
    Columns.push_back({Column.Channel, Column.Name, 1, 0});
  Station.Rows = std::make_unique<TRowFormatter>(std::move(Columns), FOptions.Format, true);
  // A new run may count from the start again: with a mark of 900 left over, its scans 1, 2, 3
  // would be taken for ones heard before.
  Station.Last.reset();
  Station.LastSeq.reset();
  Station.FailTold = false;
  const std::vector<std::string> Files = StationRecordings(FOptions.Folder, Name, FOptions.Format);
  if (Continue) {
    // Back from the newest file while it is of this run: the last scan and event written.
    for (auto File = Files.rbegin(); File != Files.rend(); ++File) {
      TRecordingMeta Of;
      std::string Ignored;
      if (!ReadRecordingMeta(ReadWhole(MetaPathFor(*File)), Of, Ignored)) break;
      Of.Format = FOptions.Format;
      if (RunKey(Of) != Station.Key) break;
      // Each mark comes from the newest file that has one. If the newest holds only a header and
      // the one before it ends at scan 900, Last is 900.
      if (!Station.Last) Station.Last = LastScanIndexOf(*File);
      if (!Station.LastSeq) Station.LastSeq = LastSeqOf(EventLogPathFor(*File));
      if (Station.Last && Station.LastSeq) break;
    }
  }
  const fs::path Dir = PathFromText(FOptions.Folder) / PathFromText(Name);
  std::error_code Ec;
  fs::create_directories(Dir, Ec);
  const std::string Base = PathText(Dir / PathFromText(Name + Extension(FOptions.Format)));
  const TUtc Now = std::chrono::system_clock::now();
  // Used before Plain is set, so the station stays closed and its messages are held until another
  // meta comes.
  const auto Failed = [&](const std::string& Why) {
    ++FFailed;
    FComplain(Why);
    Station.Rows.reset();
    return false;
  };

  if (FOptions.Rotation) {
    // The sink's callback outlives this call, while Meta refers to a local of Ready's, so the
    // callback carries a copy of its own.
    const TRecordingMeta Run = Meta;
    // Begun by the first scan or event written, named by its time as the station's own
    // rotation names its files, so that the names sort in the run's order across restarts.
    Station.Rotated = std::make_unique<TRotatingRecordingSink>(
        *Station.Rows, Base, *FOptions.Rotation, [Run](TUtc) { return Run; }, FEvents);
    Station.RotatedStarted = false;
    return true;
  }

  // The last file goes on where it was; a new run's first file is STATION.csv, a later one's
  // named by its start, as rotation names them.
  std::string Path = Continue ? Files.back() : Base;
  auto Output = std::make_unique<TOutputFile>();
  // Stands for a file that cannot be gone on with, so a new run takes the branch below without an
  // attempt to append.
  TOutputRefusal Refusal = orExists;
  if (Continue) {
    Refusal = Output->Open(Path, omAppend, Station.Rows->Header(), Station.Rows->FileStart(),
                           TOutputFile::TClock::now());
    // A file another program changed is left as it is.
    if (Refusal != orNone) FComplain(Output->ErrorText() + ": begun anew beside it");
  }
  const bool Fresh = Refusal != orNone;
  if (Fresh) {
    TUtc Start = Now;
    // Base is free for a station's first run. Otherwise the name is stamped with the next whole
    // millisecond: from 04:12:00.1234 it tries .124, then .125 if that is taken. No existing
    // recording is written over.
    while (TSystemFile::Exists(Path)) {
      Start = std::chrono::floor<std::chrono::milliseconds>(Start) + std::chrono::milliseconds(1);
      Path = StampedPath(Base, Start);
    }
    Output = std::make_unique<TOutputFile>();
    if (Output->Open(Path, omCreateNew, Station.Rows->Header(), Station.Rows->FileStart(),
                     TOutputFile::TClock::now()) != orNone)
      return Failed(Output->ErrorText());
    // The sidecar before the first row, naming the log.
    TRecordingMeta Sidecar = Meta;
    Sidecar.Events = EventLogNameFor(Path);
    std::string Error;
    if (!WriteMeta(Path, Sidecar, Error)) return Failed(Error);
  }
  if (!Station.Log.Open(EventLogPathFor(Path), true)) return Failed(Station.Log.ErrorText());
  // From here on the station counts as open; each way out with a failure lies above.
  Station.Plain = std::make_unique<TRecordingSink>(*Station.Rows);
  Station.Plain->Start(std::move(Output), nullptr);
  Station.Plain->Begin(0);
  Raise(TEventKind::RecordingNewFile, "recording to " + Path);
  return true;
}

void TStationRecorder::Close(TStation& Station) {
  if (!Station.Open()) return;
  TRecordTarget& Target = Station.Target();
  Target.End();
  // Asked after End, which can still fail on the last rows. FailTold keeps a failure told earlier
  // in the run from being counted and told twice.
  if (!Target.Completed() && !Station.FailTold) {
    Station.FailTold = true;
    ++FFailed;
    FComplain(Target.ErrorText());
  }
  if (Station.Rotated) Station.Rotated->CloseEventLog();
  Station.Log.Close();
  // Leaves the station closed; Rows and the marks stay until Begin sets them anew.
  Station.Plain.reset();
  Station.Rotated.reset();
}

// Tells whether the station still takes rows, and opens a rotating sink's first file at the time
// of the first scan or event.
bool TStationRecorder::Started(TStation& Station, TUtc Utc) {
  if (!Station.Rotated || Station.RotatedStarted) return !Station.FailTold;
  // Set before the attempt, so a Start that fails is not repeated for each scan; FailTold then
  // answers false until the next Begin.
  Station.RotatedStarted = true;
  if (!Station.Rotated->Start(Utc)) {
    Station.FailTold = true;
    ++FFailed;
    FComplain(Station.Rotated->ErrorText());
    return false;
  }
  Station.Rotated->Begin(0);
  return true;
}

void TStationRecorder::CheckWrites(TStation& Station) {
  // Run once after a batch, not after each scan. The first failure is counted and told, and from
  // then on Started turns the run's scans away.
  if (!Station.Open() || Station.FailTold || !Station.Target().Failed()) return;
  Station.FailTold = true;
  ++FFailed;
  FComplain(Station.Target().ErrorText());
}

void TStationRecorder::Scans(const std::string& Name, TStation& Station, std::string_view Topic,
                             const TScanBatch& Batch) {
  const std::vector<int>& Channels = Station.Rows->Channels();
  // One scan stands for all: ReadScanBatch has refused empty batches and scans of different
  // widths.
  if (Batch.Scans.front().Values.size() != Channels.size())
    return Skip(Name, Topic, "not as many values as the meta's columns");
  TScanFrame Frame;
  Frame.Ok = true;
  TRecordTarget& Target = Station.Target();
  for (const TPublishedScan& Scan : Batch.Scans) {
    // With Last at 41, a batch of 40 to 43 adds 2 to Again and writes 42 and 43.
    if (Station.Last && Scan.Index <= *Station.Last) {
      ++Station.Counts.Again;
      continue;
    }
    // Leaves Last at the newest scan handed on, so the ones turned away do not count as written.
    if (!Started(Station, Scan.Utc)) return;
    Frame.Index = Scan.Index;
    Frame.CompletedUtc = Scan.Utc;
    // The frame is used again for each scan, and a channel without a value keeps the previous
    // scan's reading in it; the cleared bit is what says it does not count.
    Frame.Written = TWrittenChannels();
    for (std::size_t I = 0; I < Scan.Values.size(); ++I) {
      // The values come in the order of the meta's columns, so the same position in Channels names
      // the channel.
      const int Channel = Channels[I];
      Frame.Written.Set(Channel, Scan.Values[I].has_value());
      if (Scan.Values[I]) Frame.Readings[static_cast<std::size_t>(Channel)] = *Scan.Values[I];
    }
    Target.Scan(Frame);
    Station.Last = Scan.Index;
    ++Station.Counts.Written;
  }
  CheckWrites(Station);
}

void TStationRecorder::Publish(const std::string&, TStation& Station, const TEvent& Event) {
  // An event without a seq cannot be told from a repeat, so it passes this test and is written
  // each time.
  if (Event.Seq && Station.LastSeq && *Event.Seq <= *Station.LastSeq) {
    ++Station.Counts.EventsAgain;
    return;
  }
  // The single file has its log beside it in Log; the rotating sink takes events itself, and an
  // event may be what opens its first file.
  if (Station.Plain)
    Station.Log.Event(Event);
  else if (Started(Station, Event.Utc))
    Station.Rotated->Event(Event);
  else
    return;
  // An event without a seq leaves the mark alone, so it does not disturb the count of the numbered
  // ones.
  if (Event.Seq) Station.LastSeq = Event.Seq;
  ++Station.Counts.Events;
}

void TStationRecorder::Hold(const std::string& Name, TStation& Station, THeld Held) {
  const std::size_t Count = Held.IsEvent ? 1 : Held.Batch.Scans.size();
  // A batch is held whole or dropped whole, and what is held already stays. With a bound of 100
  // and 95 held, a batch of 10 is dropped, but a later one of 5 still fits.
  if (Station.HeldCount + Count <= FOptions.HoldScans) {
    Station.HeldCount += Count;
    Station.Held.push_back(std::move(Held));
    return;
  }
  Station.Counts.Dropped += Count;
  if (Station.DropTold) return;
  Station.DropTold = true;
  const std::string Text = Name + ": scans dropped: no meta heard for the station, " +
                           std::to_string(FOptions.HoldScans) + " held already";
  FComplain(Text);
  Raise(TEventKind::PublishDropped, Text, Held.IsEvent ? Held.Event.Scan : Held.Batch.First);
}

void TStationRecorder::Message(std::string_view Topic, std::string_view Payload) {
  if (FEnded) return;
  // Taken from the end, since the prefix may have several levels: "lab/s1/scans" has its slashes
  // at 3 and 6, giving station "s1" and kind "scans".
  const std::size_t KindAt = Topic.rfind('/');
  // The test for 0 keeps KindAt - 1 from wrapping round on a topic such as "/scans".
  const std::size_t StationAt = KindAt == std::string_view::npos || KindAt == 0
                                    ? std::string_view::npos
                                    : Topic.rfind('/', KindAt - 1);
  if (StationAt == std::string_view::npos) return;  // not a station's topic
  const std::string Name(Topic.substr(StationAt + 1, KindAt - StationAt - 1));
  const std::string_view Kind = Topic.substr(KindAt + 1);
  // The name becomes a folder's name, so one that would lead out of the recorder's folder is
  // turned away.
  if (Name.empty() || Name == "." || Name == ".." || Name.find('\\') != std::string::npos) {
    Skip(Name, Topic, "not a station's name");
    return;
  }
  // Handled before the station is looked up: a valid state alone is passed on as an event and
  // makes no entry.
  if (Kind == StateTopic) {
    if (Payload != "online" && Payload != "offline") return Skip(Name, Topic, "not a state");
    Raise(Payload == "online" ? TEventKind::StationOnline : TEventKind::StationOffline,
          Name + " " + std::string(Payload));
    return;
  }
  // Other topics under a station pass without a count or complaint.
  if (Kind != MetaTopic && Kind != ScansTopic && Kind != EventsTopic) return;
  TStation& Station = StationNamed(Name);
  if (Kind == MetaTopic) {
    if (Payload.empty()) return;  // a retained meta cleared
    const std::string Meta(Payload);
    TRecordingMeta Read;
    std::string Error;
    if (!ReadRecordingMeta(Meta, Read, Error)) return Skip(Name, Topic, Error);
    // If no recording could be opened, the held messages stay for the next meta.
    if (!Ready(Name, Station, &Meta)) return;
    // What came before it, in the order heard.
    std::deque<THeld> Held;
    Held.swap(Station.Held);
    Station.HeldCount = 0;
    // The order matters: Last rises with each batch, so an earlier batch written after a later one
    // would be taken for heard again.
    for (const THeld& Each : Held) {
      if (Each.IsEvent) {
        Publish(Name, Station, Each.Event);
      } else {
        // Counts the scans that had to wait, including those Scans then finds written already;
        // events are not in it.
        Station.Counts.Held += Each.Batch.Scans.size();
        Scans(Name, Station, Each.Topic, Each.Batch);
      }
    }
    return;
  }
  THeld Heard;
  Heard.Topic = std::string(Topic);
  std::string Error;
  if (Kind == ScansTopic) {
    if (!ReadScanBatch(Payload, Heard.Batch, Error)) return Skip(Name, Topic, Error);
    // A batch names its station itself; one on another station's topic would put its rows into the
    // wrong recording.
    if (Heard.Batch.Station != Name) return Skip(Name, Topic, "a batch of another station");
  } else {
    Heard.IsEvent = true;
    if (!ReadPublishedEvent(Payload, Heard.Event, Error)) return Skip(Name, Topic, Error);
  }
  if (!Ready(Name, Station, nullptr)) return Hold(Name, Station, std::move(Heard));
  if (Heard.IsEvent)
    Publish(Name, Station, Heard.Event);
  else
    Scans(Name, Station, Topic, Heard.Batch);
}

void TStationRecorder::End() {
  if (FEnded) return;
  // Set first, so that Message takes nothing more and a second End, such as the destructor's, does
  // nothing.
  FEnded = true;
  for (auto& [Name, Station] : FStations) {
    Close(*Station);
    if (Station->HeldCount == 0) continue;
    // What no meta ever released counts as dropped, an event as one like a scan.
    Station->Counts.Dropped += Station->HeldCount;
    const std::string Text = Name + ": " + std::to_string(Station->HeldCount) +
                             " scans and events never written: no meta heard for the station";
    Station->HeldCount = 0;
    Station->Held.clear();
    FComplain(Text);
    Raise(TEventKind::PublishDropped, Text);
  }
}
