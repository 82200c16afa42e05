#pragma once
// The central recorder's side: each station's messages (ScanMessages.h) to recordings of its
// own under FOLDER/STATION, in the format of a station's own -o file, written by the recorder's
// own sinks (recorder/): STATION.csv (or .jsonl) with its sidecar from the station's meta and its
// event log beside it, or with a rotation STATION-<start>.csv files as scan --rotate cuts them.
//
// A station's run is its meta: a meta that differs from the one its file was begun with (other
// columns, names, units or interval, or a new run of the station, whose scans count from 0
// again) ends that file and begins one named by its start (StampedPath); the same meta heard
// again (retained, on a reconnection) changes nothing. Each (station, scan index) and each
// (station, event seq) of a run is written once: a batch heard twice or overlapping one written
// adds only the scans past the last one written, also after a restart, which finds the last
// index and seq again in the run's files, rotated or not.
//
// Scans and events of a station whose meta has not been heard, and of which no earlier run left
// a file, are held, up to HoldScans scans (an event counts as one), and written when its meta
// comes; past that bound they are dropped and counted, and the first drop is told in one line
// and raised as an event. A message that is not what its topic says is counted and skipped with
// one line naming the station and the topic. Not thread-safe: one client's thread calls it.

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Event.h"
#include "RecordingMeta.h"
#include "RotatingRecording.h"
#include "RowFormat.h"

struct TStationRecorderOptions {
  std::string Folder;
  TRowFormat Format = rfCsv;
  std::optional<TRotation> Rotation;  // none: one file for each of a station's runs
  std::size_t HoldScans = 10000;      // held for a station not yet known, at most
};

// What one station's messages came to.
struct TStationCounts {
  uint64_t Written = 0;  // scans
  uint64_t Again = 0;    // scans heard before, not written again
  uint64_t Events = 0;   // events written
  uint64_t EventsAgain = 0;
  uint64_t Malformed = 0;  // messages skipped
  uint64_t Held = 0;       // scans held until the station's meta came
  uint64_t Dropped = 0;    // scans and events dropped past the bound, or never written
};

class TStationRecorder {
 public:
  using TComplain = std::function<void(const std::string&)>;
  // Events: stations coming and going (their state), held messages dropped, the files begun
  // and removed, raised as they happen.
  TStationRecorder(TStationRecorderOptions Options, TComplain Complain, TEventSink* Events);
  TStationRecorder(std::string Folder, TRowFormat Format, TComplain Complain, TEventSink* Events);
  // Ends every file, as End does.
  ~TStationRecorder();

  // A message heard under PREFIX/STATION/KIND.
  void Message(std::string_view Topic, std::string_view Payload);
  // Completes and syncs every station's file; what is still held counts as dropped. Messages
  // after it are not written.
  void End();

  // Over every station.
  uint64_t ScansWritten() const;
  uint64_t ScansAgain() const;  // heard before, not written again
  uint64_t Malformed() const;   // messages skipped, those naming no station included
  // Failing writes of a station's files, counted apart from malformed messages.
  uint64_t Failed() const { return FFailed; }
  // Every station heard, by name.
  std::map<std::string, TStationCounts> Stations() const;

 private:
  struct TStation;
  struct THeld;
  TStation& StationNamed(const std::string& Name);
  // The run of the meta given, or with none the one its last file holds; false when there is
  // none yet.
  bool Ready(const std::string& Name, TStation& Station, const std::string* Meta);
  // Opens the run's file; Continue: the run its last file holds, going on after its last scan.
  bool Begin(const std::string& Name, TStation& Station, const TRecordingMeta& Meta, bool Continue);
  void Close(TStation& Station);
  void Scans(const std::string& Name, TStation& Station, std::string_view Topic,
             const struct TScanBatch& Batch);
  void Publish(const std::string& Name, TStation& Station, const TEvent& Event);
  void Hold(const std::string& Name, TStation& Station, THeld Held);
  // A rotated recording's first file, begun at Utc; false once its files cannot be written.
  bool Started(TStation& Station, std::chrono::system_clock::time_point Utc);
  void CheckWrites(TStation& Station);
  void Skip(const std::string& Station, std::string_view Topic, const std::string& Why);
  void Raise(TEventKind Kind, std::string Text, uint64_t Scan = 0);

  TStationRecorderOptions FOptions;
  TComplain FComplain;
  TEventSink* FEvents;
  std::map<std::string, std::unique_ptr<TStation>> FStations;
  uint64_t FUnnamedMalformed = 0;
  uint64_t FFailed = 0;
  bool FEnded = false;
};

// The last scan index a recording's rows hold; none for a file with no row (or none at all).
std::optional<uint64_t> LastScanIndexOf(const std::string& RecordingPath);
// A station's recordings in Folder of the format given, oldest first: STATION.csv, then the
// files named by their start.
std::vector<std::string> StationRecordings(const std::string& Folder, const std::string& Station,
                                           TRowFormat Format);
