#pragma once
// A recording for long runs, cut into files: run.csv becomes run-20261215T041200.123Z.csv,
// run-20261215T050000.000Z.csv..., each named by its start in UTC, each with its own sidecar
// and event log, each completed and synced before the next one begins. Every file is a
// TRecordingSink of its own, so the rows, the writer thread and the full-disk handling are the
// plain recording's. The scan number column keeps one count across the files, so they join
// back into one run. A name taken already moves the file's start in its name and sidecar to
// the next free millisecond.
//
// As an event sink it writes each event handed to it (the run's, the alarms') to the log of the
// file being written; its own events (a new file, a file removed, a failed end) go there too,
// and to the listener given. After End the last file's log still takes the run's last events.
// Events may come from any thread; the scans come on the session's.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Event.h"
#include "RecordTarget.h"
#include "RecordingMeta.h"
#include "StampedFile.h"

struct TRotation {
  // A file that holds this many bytes or more (its header included) takes no more rows: files
  // end within one row past the size.
  std::optional<uint64_t> MaxBytes;
  // A file takes no row completed this long after its start or later. A period that divides a
  // day is kept to the UTC clock instead: files begin on the hour for 1h, at :00, :15, :30 and
  // :45 for 15min.
  std::optional<std::chrono::microseconds> MaxAge;
  unsigned MaxFiles = 0;  // the oldest files of the recording beyond this are removed; 0: none
  std::optional<uint64_t> MaxRows{};  // a file takes this many rows at most
};

// "1h", "100MB", "1h,100MB", "50000rows": an age (as ParseDuration reads it), a size in decimal
// units (KB, MB, GB: 1 MB = 1,000,000 bytes), a count of rows, or one of each. False with the
// reason otherwise.
bool ParseRotation(std::string_view Text, TRotation& Rotation, std::string& Error);

class TRotatingRecordingSink final : public TRecordTarget, public TEventSink {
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
  // After End: closes the last file's log, once the run's last events are in it.
  void CloseEventLog() { CloseLog(); }
  void Event(const TEvent& Event) override;

  // Each file's writer waits for room while KeepWaiting says so (TRecordingWriter).
  void SetWaitForRoom(std::function<bool()> KeepWaiting) { FKeepWaiting = std::move(KeepWaiting); }

  // True once a file's writer failed or the next file could not be opened.
  bool Failed() const override;
  bool Completed() const override { return FCompleted; }
  std::string ErrorText() const override;
  uint64_t RowsQueued() const override { return FRowsQueued; }
  // Rows the system has taken, over every file.
  uint64_t RowsWritten() const override;
  // Events the files' logs could not take, and why the first of them could not.
  uint64_t EventsLost() const;
  std::string EventLogError() const;
  // The files made, oldest first, removed ones included.
  const std::vector<std::string>& Files() const { return FFiles; }

 private:
  bool Open(std::chrono::system_clock::time_point Utc, uint64_t Scan);
  // Completes and syncs the current file's rows; false when it failed.
  bool Close();
  void CloseLog();
  void CloseLogLocked();
  void RemoveBeyondLimit(std::chrono::system_clock::time_point Utc, uint64_t Scan);
  void Raise(TEventKind Kind, std::chrono::system_clock::time_point Utc, uint64_t Scan,
             std::string Text);

  TRowFormatter FFormatter;
  std::string FPath;
  TRotation FRotation;
  TMetaFor FMetaFor;
  TEventSink* FEvents;
  std::function<bool()> FKeepWaiting;

  // The file being written, or after End the last one: set and let go on the session's thread,
  // under FLogMutex, so that an event from another thread finds a whole file's log.
  std::unique_ptr<TStampedFile> FFile;
  mutable std::mutex FLogMutex;
  std::vector<std::string> FFiles;
  std::size_t FFirstKept = 0;  // FFiles before it are removed
  uint64_t FFileBytes = 0;     // bytes handed to the current file, its header included
  uint64_t FFileRows = 0;      // rows handed to it
  bool FClosed = false;        // its rows are complete; its log may still take events
  bool FClosedComplete = false;
  std::chrono::system_clock::time_point FFileEnds{};  // the first time the next file takes
  uint64_t FFirstIndex = 0;
  uint64_t FRowsQueued = 0;
  uint64_t FRowsWrittenBefore = 0;                   // by the files closed
  uint64_t FEventsLostBefore = 0;                    // by the files' logs closed
  std::string FEventLogError;                        // the first of them to fail
  std::string FError;                                // why the next file could not begin
  std::chrono::system_clock::time_point FLastUtc{};  // of the last row, for a failed end
  uint64_t FLastIndex = 0;
  bool FCompleted = false;
  bool FEnded = false;
};
