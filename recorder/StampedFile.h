#pragma once
// One file of a recording cut into files, rotated or triggered: named by its start
// (StampedPath), its sidecar written before its first row and naming its event log, the log
// beside it, and its rows on a writer thread of their own. Events raised while it is the file
// being written go to its log.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "Event.h"
#include "EventLog.h"
#include "RecordingMeta.h"
#include "RecordingSink.h"
#include "RowFormat.h"

// The sidecar of a file whose name says it started at Started.
using TMetaFor = std::function<TRecordingMeta(std::chrono::system_clock::time_point Started)>;

class TStampedFile {
 public:
  using TUtc = std::chrono::system_clock::time_point;

  // Opens Path's file begun at Utc. A name taken (two files in one millisecond, a file of an
  // earlier run) moves the start on to the next free millisecond, so names still sort in the
  // files' order, unless Replace, which replaces it. With no MetaFor there is no sidecar and no
  // log. False with Error; nothing is left open then, and nothing this call made is left.
  bool Open(const std::string& Path, TUtc Utc, bool Replace, const TRowFormatter& Formatter,
            const TMetaFor& MetaFor, std::string& Error);

  const std::string& Name() const { return FName; }
  TUtc Started() const { return FStarted; }
  TRecordingSink& Rows() { return *FRows; }
  const TRecordingSink& Rows() const { return *FRows; }
  bool Open() const { return FRows != nullptr; }

  // To the file's log, while it is open.
  void Event(const TEvent& Event);
  // Completes and syncs the rows; the log stays open for the events of their end. False when a
  // row was lost.
  bool EndRows();
  // Closes the log. Events lost to a failed log are counted in Lost and described in LogError.
  void CloseLog();
  uint64_t EventsLost() const { return FLog.Dropped(); }
  const std::string& LogError() const { return FLog.ErrorText(); }

 private:
  bool OpenLog(const std::string& Name, std::string& Error);

  std::string FName;
  TUtc FStarted{};
  std::unique_ptr<TRecordingSink> FRows;
  TEventLog FLog;
  bool FLogged = false;
};

// Removes a file of a recording with its sidecar and event log. False with the system's reason
// for the file itself.
bool RemoveRecordingFile(const std::string& Name, std::string& Error);
