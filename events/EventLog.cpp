/*
 * Turns events into JSON lines and writes them to a log file. Opening for append first trims the
 * file back to its last LF; after that each event is formatted into a reused buffer, written and,
 * on a regular file, synced. Failures to open, trim or write meet in Fail, which records the
 * reason and closes the file, so later events only raise the dropped count until a new Open
 * succeeds.
 */
#include "EventLog.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "FileValues.h"
#include "JsonText.h"

std::string EventLogPathFor(const std::string& RecordingPath) {
  return RecordingPath + ".events.jsonl";
}

std::string EventLogNameFor(const std::string& RecordingPath) {
  const std::size_t Slash = RecordingPath.find_last_of("/\\");
  return EventLogPathFor(Slash == std::string::npos ? RecordingPath
                                                    : RecordingPath.substr(Slash + 1));
}

void AppendEventLine(std::string& Out, const TEvent& Event) {
  Out += "{\"time\":\"";
  AppendUtcTime(Out, Event.Utc);
  Out += "\",\"scan\":";
  Out += std::to_string(Event.Scan);
  Out += ",\"kind\":\"";
  Out += EventKindName(Event.Kind);
  Out += '"';
  if (Event.Channel >= 0) {
    Out += ",\"channel\":";
    Out += std::to_string(Event.Channel);
  }
  if (!Event.ChannelName.empty()) {
    Out += ",\"name\":";
    AppendJsonString(Out, Event.ChannelName);
  }
  if (Event.Value) {
    Out += ",\"value\":";
    const bool Finite = std::isfinite(*Event.Value);
    if (!Finite) Out += '"';
    AppendRawReading(Out, *Event.Value);
    if (!Finite) Out += '"';
  }
  Out += ",\"text\":";
  AppendJsonString(Out, Event.Text);
  if (Event.Seq) {
    Out += ",\"seq\":";
    Out += std::to_string(*Event.Seq);
  }
  Out += "}\n";
}

bool TEventLog::Open(const std::string& Path, bool Append) {
  Close();
  // FWritten and FDropped are not reset here, so they run on across files.
  FPath = Path;
  FError.clear();
  if (!FFile.Open(Path, Append ? faAppend : faReplace)) return Fail("cannot open");
  // Set before the trim, so that a failure there makes Close release the file.
  FOpen = true;
  if (Append && !CutToLastLine()) return Fail("cannot write");
  return true;
}

void TEventLog::Close() {
  if (FOpen) FFile.Close();
  FOpen = false;
}

bool TEventLog::Fail(const char* What) {
  FError = FPath + ": " + What + ": " + SystemErrorText(FFile.Error());
  Close();
  return false;
}

// A line a crash cut short would run into the next event written; it goes, the lines before
// it stay.
bool TEventLog::CutToLastLine() {
  // Something like /dev/full has no tail to read back.
  if (!FFile.Regular()) return true;
  std::uint64_t Size = 0;
  if (!FFile.Size(Size)) return false;
  char Block[4096];
  std::uint64_t End = Size;
  // Searches backwards in blocks: a file of 5000 bytes is read from 904 to 5000, then from 0 to
  // 904.
  while (End > 0) {
    const std::uint64_t Start = End > sizeof Block ? End - sizeof Block : 0;
    const auto Count = static_cast<std::size_t>(End - Start);
    std::size_t Got = 0;
    if (!FFile.ReadAt(Block, Count, Start, Got) || Got != Count) return false;
    // base() points just past the LF found, or at Block when the block has none.
    const char* const Last = std::find(std::make_reverse_iterator(Block + Count),
                                       std::make_reverse_iterator(Block), '\n')
                                 .base();
    if (Last != Block) {
      const std::uint64_t Keep = Start + static_cast<std::uint64_t>(Last - Block);
      return Keep == Size || FFile.Truncate(Keep);
    }
    End = Start;
  }
  return Size == 0 || FFile.Truncate(0);
}

void TEventLog::Event(const TEvent& Event) {
  if (!FOpen) {
    ++FDropped;
    return;
  }
  FLine.clear();
  AppendEventLine(FLine, Event);
  std::size_t Done = 0;
  if (!FFile.Write(FLine.data(), FLine.size(), Done) || (FFile.Regular() && !FFile.Sync())) {
    ++FDropped;
    Fail("cannot write");
    return;
  }
  ++FWritten;
}
