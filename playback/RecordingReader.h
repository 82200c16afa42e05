#pragma once
// A recording opened back: its columns and every scan in a history, read from a CSV or JSON
// Lines file written by the recorder or the window (recordfile/RowFormat.h), with its sidecar
// NAME.meta.json when there is one (recordfile/RecordingMeta.h). Free of any GUI library; the
// window reads on a worker thread, showing the progress and offering to cancel.
//
// The file is read once, in pieces of 64 KiB cut at line ends (RowPass.h: on a long file two
// threads parse them, the rows still reaching the history in order): the history is made for
// as many scans as the file's size holds at the length of its first lines, grown when the rest
// holds more, and cut to the scans read at the end. A file at fault gives what can be read of
// it: the rows before the first line at fault, with a note naming that line; when nothing can
// be read, an error "<file>:<line>: <what>".

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ChannelTable.h"
#include "Event.h"
#include "RowFormat.h"
#include "ScanHistory.h"

struct TReadProgress {
  enum TStage { psReading };
  TStage Stage = psReading;
  // Of the file's one pass; BytesTotal is the file's size.
  uint64_t BytesDone = 0;
  uint64_t BytesTotal = 0;
  uint64_t Lines = 0;  // the lines ended so far
};

// What the history may hold of one recording: 384 MB of readings as float.
constexpr uint64_t DefaultMaxReadings = sizeof(void*) >= 8 ? 96'000'000 : 24'000'000;

struct TReadOptions {
  // Called at least every 64 KiB of the file, and so many times a second; returning false
  // cancels the read at once.
  std::function<bool(const TReadProgress&)> Progress;
  // Scans × columns the history may hold; the first scans up to it are read, and the note says
  // where the rest begins.
  uint64_t MaxReadings = DefaultMaxReadings;
};

// One column of readings.
struct TPlaybackColumn {
  std::string Name;  // as the file names it
  int Channel = -1;  // the board's channel, -1 when the file does not say
  // The name (empty for a channel without one, as in the channel table), unit and limits the
  // sidecar gives. Scale 1 and Offset 0: the file's values are in the unit already. Without a
  // sidecar a "ch<N>" column is channel N in volts; any other column keeps its name, with no
  // unit, since the table that named it is not known.
  TChannelSetup Setup;
};

struct TRecordingContents {
  std::vector<TPlaybackColumn> Columns;
  // Row k of the file is scan k: Channels() is the number of columns, Capacity() the number of
  // scans read. TimeUs is UtcMs × 1000; a scan whose number does not follow the one before (a
  // file continued by --append) starts a new run. Null on an error or a cancel.
  std::unique_ptr<TScanHistory> History;
  TRowFormat Format = rfCsv;
  bool SidecarUsed = false;
  // The events logged beside it, from the file its sidecar names: none when it names none or
  // the file is missing; those before a bad line, the note saying where.
  std::vector<TEvent> Events;
  // Empty, or one line for each thing left out and why: "<file>:<line>: <what>".
  std::string Note;
  // Set when nothing could be read: "<file>:<line>: <what>" or "<file>: <what>".
  std::string Error;
  bool Cancelled = false;
};

// The recording at Path (UTF-8), with Path.meta.json and the event log it names when there are
// any. The format is told by
// the content; the name decides only for a file of blanks.
TRecordingContents ReadRecording(const std::string& Path, const TReadOptions& Options = {});

// The same from bytes in memory: Name stands for the file in messages, Sidecar is the
// sidecar's text when there is one.
TRecordingContents ReadRecordingBytes(std::string_view Bytes, const std::string& Name,
                                      const std::optional<std::string>& Sidecar,
                                      const TReadOptions& Options = {});
