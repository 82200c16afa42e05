/*
 * Turns the course of a run into events for one sink. Started, Scan and Stopped go through Raise,
 * which stamps each event with the session clock's time and a scan index. That index comes from a
 * shared counter set by Begin and moved on by each scan, so Begin has to precede Started for a run
 * that does not start at 0.
 */
#include "RunEventLog.h"

void TRunEventLog::Raise(TEventKind Kind, uint64_t Scan, std::string Text) {
  TEvent Event;
  Event.Utc = FClock.UtcNow();
  Event.Scan = Scan;
  Event.Kind = Kind;
  Event.Text = std::move(Text);
  FOut.Event(Event);
}

void TRunEventLog::Started(std::chrono::microseconds Interval) {
  Raise(TEventKind::RunStarted, FNext, RunPaceText(Interval));
  if (!FRecording.empty()) Raise(TEventKind::RecordingStarted, FNext, FRecording);
}

void TRunEventLog::Begin(uint64_t NextIndex) { FNext = NextIndex; }

void TRunEventLog::Scan(const TScanFrame& Frame) {
  // Failed frames move the counter too. After the frame with index 9 it is 10, and Stopped then
  // names scan 9.
  FNext = Frame.Index + 1;
  if (FStreak.Formed(Frame))
    Raise(TEventKind::ScansFailing, Frame.Index, TFailedStreak::Text(Frame));
}

void TRunEventLog::Stopped(TRecordEnd End, uint64_t RowsWritten) {
  // The last scan made, or the first not made when there was none.
  const uint64_t Last = FNext > 0 ? FNext - 1 : 0;
  // The recording's event goes out before the run's, the reverse of the order in Started.
  if (!FRecording.empty())
    Raise(TEventKind::RecordingStopped, Last,
          std::to_string(RowsWritten) + " rows written to " + FRecording);
  const char* const How = End == reDone          ? "done"
                          : End == reStopped     ? "stopped"
                          : End == reScansFailed ? "scans failed"
                                                 : "write failed";
  Raise(TEventKind::RunStopped, Last, How);
}
