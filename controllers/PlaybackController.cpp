#include "PlaybackController.h"

#include "ChartController.h"
#include "Dialogs.h"
#include "Forms.h"
#include "PathText.h"
#include "RecordingReader.h"

TPlaybackController::TPlaybackController(TForm& Form, const TScanSource& Live,
                                         TChartController& Chart, TLiveRun Run)
    : FForm(Form), FLive(Live), FChart(Chart), FRun(std::move(Run)) {}

const TScanSource& TPlaybackController::Source() const {
  return FPlayback ? static_cast<const TScanSource&>(*FPlayback) : FLive;
}

bool TPlaybackController::Open(const std::string& Path) {
  TRecordingContents Contents;
  const bool Done = RunWithProgress(&FForm, "Open recording",
                                    "Reading " + PathText(PathFromText(Path).filename()) + "...",
                                    [&](TProgressReport& Report) {
                                      TReadOptions Options;
                                      Options.Progress = [&Report](const TReadProgress& Progress) {
                                        if (Progress.BytesTotal > 0)
                                          Report.Progress(static_cast<double>(Progress.BytesDone) /
                                                          static_cast<double>(Progress.BytesTotal));
                                        return !Report.Cancelled();
                                      };
                                      Contents = ReadRecording(Path, Options);
                                      return !Contents.Cancelled;
                                    });
  if (!Done || Contents.Cancelled) return false;
  if (!Contents.Error.empty() || !Contents.History) {
    ShowMessageBox(&FForm, "Open recording",
                   Contents.Error.empty() ? Path + ": nothing could be read" : Contents.Error,
                   mtError);
    return false;
  }
  // Live scanning waits while a recording is open.
  if (!FPlayback) FResumeRun = FRun.Pause();
  // The chart may still show the recording open before: it goes once the chart has this one.
  const std::unique_ptr<TPlaybackSource> Previous = std::move(FPlayback);
  FPlayback = std::make_unique<TPlaybackSource>(std::move(Contents), Path);
  FFolder = PathText(PathFromText(Path).parent_path());
  FChart.SetSource(*FPlayback);
  FChart.SetShown(true);
  if (OnSourceChanged) OnSourceChanged();
  if (!FPlayback->Contents().Note.empty())
    ShowMessageBox(&FForm, "Open recording", FPlayback->Contents().Note, mtWarning);
  return true;
}

void TPlaybackController::Close() {
  if (!FPlayback) return;
  FChart.SetSource(FLive);
  FPlayback.reset();
  const bool Restart = FResumeRun;
  FResumeRun = false;
  FRun.Resume(Restart);
  if (OnSourceChanged) OnSourceChanged();
}

void TPlaybackController::Choose(const std::string& Folder) {
  TOpenDialog Dialog(nullptr);
  Dialog.Title = "Open recording";
  Dialog.Filter = "Recordings (*.csv;*.jsonl;*.json)|*.csv;*.jsonl;*.json|All files (*)|*|";
  Dialog.InitialDir = FFolder.empty() ? Folder : FFolder;
  if (!Dialog.Execute(&FForm)) return;
  Open(Dialog.FileName);
}
