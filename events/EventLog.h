#pragma once
// The event log beside a recording NAME: NAME.events.jsonl, one JSON object per line and per
// event, synced after each so that a crash keeps every event raised before it:
//
//   {"time":"2026-12-15T04:12:00.123Z","scan":123,"kind":"alarm-raised","channel":5,
//    "name":"Inlet","value":151.25,"text":"..."}
//
// "channel", "name" and "value" only when the event has them; "seq", last, only on an event a
// station published (a central recorder's logs keep it, so each is written once). The time is UTC
// to the millisecond and the value its shortest exact text, as the recording's rows write them; a
// value that is not finite is the string "NaN", "+Inf" or "-Inf".

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "Event.h"
#include "SystemFile.h"

std::string EventLogPathFor(const std::string& RecordingPath);
// The log's file name alone, as the recording's sidecar names it.
std::string EventLogNameFor(const std::string& RecordingPath);

// One event's line, with its LF.
void AppendEventLine(std::string& Out, const TEvent& Event);

// Writes each event handed to it to one file. After a failure (the file would not open, a
// write or a sync failed) the events are dropped and counted, and ErrorText says why. Not
// thread-safe: events come from the thread that runs the session.
class TEventLog final : public TEventSink {
 public:
  // Append keeps the events a file has (a line cut short at its end is cut off); otherwise the
  // file starts empty. False with ErrorText on a file that will not open.
  bool Open(const std::string& Path, bool Append);
  void Close();
  void Event(const TEvent& Event) override;

  bool Failed() const { return !FError.empty(); }
  // "<file>: cannot write: <the system's reason>"; empty while all is well.
  const std::string& ErrorText() const { return FError; }
  uint64_t Written() const { return FWritten; }
  uint64_t Dropped() const { return FDropped; }

 private:
  bool Fail(const char* What);
  bool CutToLastLine();

  TSystemFile FFile;
  std::string FPath;
  std::string FLine;
  std::string FError;
  bool FOpen = false;
  uint64_t FWritten = 0;
  uint64_t FDropped = 0;
};

struct TEventLogContents {
  std::vector<TEvent> Events;  // every whole line up to the first bad one
  std::string Note;            // "<file>:<line>: ...": a last line cut short, left out
  std::string Error;           // "<file>:<line>: <what>": the first bad line; empty when none
};

// Name stands for the file in the note and the error.
TEventLogContents ReadEventLogBytes(std::string_view Bytes, const std::string& Name);
TEventLogContents ReadEventLog(const std::string& Path);
