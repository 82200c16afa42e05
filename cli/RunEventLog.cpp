#include "RunEventLog.h"

#include "NumberText.h"

bool TRunEventLog::Open(const std::string& RecordingPath, bool Append, std::string& Error) {
  FRecording = RecordingPath;
  if (FLog.Open(EventLogPathFor(RecordingPath), Append)) return true;
  Error = FLog.ErrorText();
  return false;
}

void TRunEventLog::Raise(TEventKind Kind, uint64_t Scan, std::string Text) {
  TEvent Event;
  Event.Utc = FClock.UtcNow();
  Event.Scan = Scan;
  Event.Kind = Kind;
  Event.Text = std::move(Text);
  FLog.Event(Event);
}

void TRunEventLog::Started(std::chrono::microseconds Interval) {
  std::string Text = "back to back";
  if (Interval.count() > 0) {
    Text = "every ";
    AppendGeneral(Text, static_cast<double>(Interval.count()) / 1000.0, ".");
    Text += " ms";
  }
  Raise(TEventKind::RunStarted, FNext, std::move(Text));
  Raise(TEventKind::RecordingStarted, FNext, FRecording);
}

void TRunEventLog::Begin(uint64_t NextIndex) { FNext = NextIndex; }

void TRunEventLog::Scan(const TScanFrame& Frame) {
  FNext = Frame.Index + 1;
  if (Frame.Ok) {
    FFailedInARow = 0;
    return;
  }
  if (++FFailedInARow == FailedScansInARowLimit)
    Raise(TEventKind::ScansFailing, Frame.Index,
          std::to_string(FailedScansInARowLimit) + " failed scans in a row: " + Frame.StatusText);
}

bool TRunEventLog::Stopped(TRecordEnd End, uint64_t RowsWritten, std::string& Error) {
  // The last scan made, or the first not made when there was none.
  const uint64_t Last = FNext > 0 ? FNext - 1 : 0;
  Raise(TEventKind::RecordingStopped, Last,
        std::to_string(RowsWritten) + " rows written to " + FRecording);
  const char* const How = End == reDone          ? "done"
                          : End == reStopped     ? "stopped"
                          : End == reScansFailed ? "scans failed"
                                                 : "write failed";
  Raise(TEventKind::RunStopped, Last, How);
  FLog.Close();
  if (!FLog.Failed()) return true;
  Error = FLog.ErrorText() + " (" + std::to_string(FLog.Dropped()) + " events lost)";
  return false;
}
