#pragma once
// A recording for long runs, cut into files: run.csv becomes run-20261215T041200.123Z.csv,
// run-20261215T050000.000Z.csv..., each named by its start in UTC, each with its own sidecar,
// each completed and synced before the next one begins. Every file is a TRecordingSink of its
// own, so the rows, the writer thread and the full-disk handling are the plain recording's.
// The scan number column keeps one count across the files, so they join back into one run. A
// name taken already moves the file's start in its name and sidecar to the next free
// millisecond.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Event.h"
#include "RecordingMeta.h"
#include "RecordingSink.h"
#include "ScanSink.h"

struct TRotation {
  // A file that holds this many bytes or more (its header included) takes no more rows: files
  // end within one row past the size.
  std::optional<uint64_t> MaxBytes;
  // A file takes no row completed this long after its start or later. A period that divides a
  // day is kept to the UTC clock instead: files begin on the hour for 1h, at :00, :15, :30 and
  // :45 for 15min.
  std::optional<std::chrono::microseconds> MaxAge;
  unsigned MaxFiles = 0;  // the oldest files of the recording beyond this are removed; 0: none
};

// "1h", "100MB", "1h,100MB": an age (as ParseDuration reads it), a size in decimal units (KB,
// MB, GB: 1 MB = 1,000,000 bytes), or one of each. False with the reason otherwise.
bool ParseRotation(std::string_view Text, TRotation& Rotation, std::string& Error);

// "run.csv" started at Utc: "run-20261215T041200.123Z.csv", in the same folder.
std::string RotatedPath(const std::string& Path, std::chrono::system_clock::time_point Utc);

// The sidecar of a file that starts at Started.
using TMetaFor = std::function<TRecordingMeta(std::chrono::system_clock::time_point Started)>;

class TRotatingRecordingSink final : public TScanSink {
 public:
  // Events (new file, removal, a failed end) go to Events when there is one.
  TRotatingRecordingSink(TRowFormatter Formatter, std::string Path, TRotation Rotation,
                         TMetaFor MetaFor, TEventSink* Events = nullptr);
  ~TRotatingRecordingSink() override;

  // Opens the first file, started at Utc, with its sidecar. False when it cannot; ErrorText
  // says why.
  bool Start(std::chrono::system_clock::time_point Utc);

  void Begin(uint64_t NextIndex) override;
  void Scan(const TScanFrame& Frame) override;
  // Completes and syncs the last file.
  void End() override;

  // Each file's writer waits for room while KeepWaiting says so (TRecordingWriter).
  void SetWaitForRoom(std::function<bool()> KeepWaiting) { FKeepWaiting = std::move(KeepWaiting); }

  // True once a file's writer failed or the next file could not be opened.
  bool Failed() const;
  bool Completed() const { return FCompleted; }
  std::string ErrorText() const;
  uint64_t RowsQueued() const { return FRowsQueued; }
  // Rows the system has taken, over every file.
  uint64_t RowsWritten() const;
  // The files made, oldest first, removed ones included.
  const std::vector<std::string>& Files() const { return FFiles; }

 private:
  bool Open(std::chrono::system_clock::time_point Utc, uint64_t Scan);
  // Completes, syncs and lets go of the current file; false when it failed.
  bool Close();
  void RemoveBeyondLimit(std::chrono::system_clock::time_point Utc, uint64_t Scan);
  void Raise(TEventKind Kind, std::chrono::system_clock::time_point Utc, uint64_t Scan,
             std::string Text);

  TRowFormatter FFormatter;
  std::string FPath;
  TRotation FRotation;
  TMetaFor FMetaFor;
  TEventSink* FEvents;
  std::function<bool()> FKeepWaiting;

  std::unique_ptr<TRecordingSink> FFile;  // the file being written
  std::vector<std::string> FFiles;
  std::size_t FFirstKept = 0;  // FFiles before it are removed
  uint64_t FFileBytes = 0;     // bytes handed to the current file, its header included
  std::chrono::system_clock::time_point FFileEnds{};  // the first time the next file takes
  uint64_t FFirstIndex = 0;
  uint64_t FRowsQueued = 0;
  uint64_t FRowsWrittenBefore = 0;                   // by the files closed
  std::string FError;                                // why the next file could not begin
  std::chrono::system_clock::time_point FLastUtc{};  // of the last row, for a failed end
  uint64_t FLastIndex = 0;
  bool FCompleted = false;
  bool FEnded = false;
};
