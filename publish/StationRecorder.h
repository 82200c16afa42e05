#pragma once
// The central recorder's side: each station's messages (ScanMessages.h) to a recording of its
// own, FOLDER/STATION/STATION.csv (or .jsonl), with its sidecar from the station's meta and its
// events beside it, in the same format as a station's own -o file. Each (station, scan index)
// is written once: a batch heard twice, or again after the recorder restarts, adds only scans
// past the last one the file holds. A message that is not what its topic says is counted and
// skipped with one line naming the station and the topic. Not thread-safe.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "Event.h"
#include "RowFormat.h"

class TStationRecorder {
 public:
  using TComplain = std::function<void(const std::string&)>;
  // Events: stations coming and going (their state), raised as they are heard.
  TStationRecorder(std::string Folder, TRowFormat Format, TComplain Complain, TEventSink* Events);
  ~TStationRecorder();

  // A message heard under PREFIX/STATION/KIND.
  void Message(std::string_view Topic, std::string_view Payload);

  uint64_t ScansWritten() const { return FWritten; }
  uint64_t ScansAgain() const { return FAgain; }  // heard before, not written again
  uint64_t Malformed() const { return FMalformed; }
  // Failing writes of a station's files, counted apart from malformed messages.
  uint64_t Failed() const { return FFailed; }

 private:
  struct TStation;
  // Sidecar empty: the one a earlier run wrote, if any.
  TStation* Open(const std::string& Name, const std::string& Sidecar);
  void Skip(const std::string& Station, std::string_view Topic, const std::string& Why);

  std::string FFolder;
  TRowFormat FFormat;
  TComplain FComplain;
  TEventSink* FEvents;
  std::map<std::string, std::unique_ptr<TStation>> FStations;
  uint64_t FWritten = 0, FAgain = 0, FMalformed = 0, FFailed = 0;
};

// The last scan index a recording's rows hold; none for a file with no row (or none at all).
std::optional<uint64_t> LastScanIndexOf(const std::string& RecordingPath);
