#include "RecordingSink.h"

#include <utility>

TRecordingSink::TRecordingSink(TRowFormatter Formatter) : FFormatter(std::move(Formatter)) {}

bool TRecordingSink::Start(const std::string& Path, std::function<void()> OnFailed) {
  FRowsQueued = 0;
  FBytesQueued = 0;
  FRefused = false;
  FCompleted = false;
  FAside = false;
  if (!FWriter.Start(Path, FFormatter.Header(), std::move(OnFailed))) return false;
  StartAside();
  return true;
}

void TRecordingSink::Start(std::unique_ptr<TOutputFile> Output, std::function<void()> OnFailed) {
  FRowsQueued = 0;
  FBytesQueued = 0;
  FRefused = false;
  FCompleted = false;
  FAside = false;
  FWriter.Start(std::move(Output), std::move(OnFailed));
  StartAside();
}

void TRecordingSink::StartAside() {
  FAside = FAsideThreads > 0;
  if (FAside) FPipeline.Start(FAsideThreads);
}

void TRecordingSink::Begin(uint64_t NextIndex) { FFirstIndex = NextIndex; }

void TRecordingSink::Scan(const TScanFrame& Frame) {
  if (!Frame.Ok || FRefused || !FWriter.Active()) return;
  if (FAside) {
    if (FPipeline.Add(Frame.Index - FFirstIndex, Frame))
      ++FRowsQueued;
    else
      FRefused = true;
    return;
  }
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
  if (!FWriter.Active()) return;
  // Every row made and handed over before the writer completes the file.
  FPipeline.Finish();
  if (FAside && FPipeline.Refused()) FRefused = true;
  FCompleted = FWriter.Stop() && !FRefused;
}
