#pragma once
// The scan command's events in the log beside the file it records (events/EventLog.h): the run
// and the recording started, a streak of failed scans, the recording and the run stopped with
// how the run ended. Attached to the session as a sink, it sees every scan and counts the
// failed ones in a row: FailedScansInARowLimit of them make a streak, told once when it forms
// (the scan that ends a run without --keep-going), and again only after a good scan has ended
// it and a new one forms.

#include <chrono>
#include <cstdint>
#include <string>

#include "EventLog.h"
#include "Recorder.h"
#include "ScanSink.h"

class TRunEventLog final : public TScanSink {
 public:
  explicit TRunEventLog(TSessionClock& Clock) : FClock(Clock) {}

  // Opens RecordingPath's log: added to when the recording is, else started anew.
  bool Open(const std::string& RecordingPath, bool Append, std::string& Error);
  void Started(std::chrono::microseconds Interval);
  // False with the reason when the log lost events.
  bool Stopped(TRecordEnd End, uint64_t RowsWritten, std::string& Error);

  void Begin(uint64_t NextIndex) override;
  void Scan(const TScanFrame& Frame) override;

 private:
  void Raise(TEventKind Kind, uint64_t Scan, std::string Text);

  TSessionClock& FClock;
  TEventLog FLog;
  std::string FRecording;
  uint64_t FNext = 0;  // the index of the next scan
  uint64_t FFailedInARow = 0;
};
