#include "RecordingSink.h"

#include <utility>

TRecordingSink::TRecordingSink(TRowFormatter Formatter) : FFormatter(std::move(Formatter)) {}

bool TRecordingSink::Start(const std::string& Path, std::function<void()> OnFailed) {
  FRowsQueued = 0;
  FBytesQueued = 0;
  FRefused = false;
  FCompleted = false;
  return FWriter.Start(Path, FFormatter.Header(), std::move(OnFailed));
}

void TRecordingSink::Start(std::unique_ptr<TOutputFile> Output, std::function<void()> OnFailed) {
  FRowsQueued = 0;
  FBytesQueued = 0;
  FRefused = false;
  FCompleted = false;
  FWriter.Start(std::move(Output), std::move(OnFailed));
}

void TRecordingSink::Begin(uint64_t NextIndex) { FFirstIndex = NextIndex; }

void TRecordingSink::Scan(const TScanFrame& Frame) {
  if (!Frame.Ok || FRefused || !FWriter.Active()) return;
  FRow.clear();
  FFormatter.AppendRow(FRow, Frame.Index - FFirstIndex, Frame.CompletedUtc, Frame.Readings,
                       Frame.Written);
  if (FWriter.Add(FRow, 1)) {
    ++FRowsQueued;
    FBytesQueued += FRow.size();
  } else
    FRefused = true;
}

void TRecordingSink::End() {
  if (FWriter.Active()) FCompleted = FWriter.Stop() && !FRefused;
}
