#pragma once
// The scan command's own events, for the event logs of the files it records (events/EventLog.h):
// the run and the recording started, a streak of failed scans, the recording and the run
// stopped with how the run ended. Attached to the session as a sink, it sees every scan and
// counts the failed ones in a row: FailedScansInARowLimit of them make a streak, told once when
// it forms (the scan that ends a run without --keep-going), and again only after a good scan
// has ended it and a new one forms.

#include <chrono>
#include <cstdint>
#include <string>
#include <utility>

#include "Event.h"
#include "Recorder.h"
#include "ScanSession.h"
#include "ScanSink.h"

class TRunEventLog final : public TScanSink {
 public:
  // Events go to Out; Recording is the file the run records every scan to, as its events name
  // it, or empty when there is none (only triggered files).
  TRunEventLog(TSessionClock& Clock, TEventSink& Out, std::string Recording)
      : FClock(Clock), FOut(Out), FRecording(std::move(Recording)) {}

  void Started(std::chrono::microseconds Interval);
  void Stopped(TRecordEnd End, uint64_t RowsWritten);

  void Begin(uint64_t NextIndex) override;
  void Scan(const TScanFrame& Frame) override;

 private:
  void Raise(TEventKind Kind, uint64_t Scan, std::string Text);

  TSessionClock& FClock;
  TEventSink& FOut;
  std::string FRecording;
  uint64_t FNext = 0;  // the index of the next scan
  TFailedStreak FStreak;
};
