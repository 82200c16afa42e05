#pragma once
// Recordings opened back: read on a worker with progress and Cancel, shown in the chart and
// the statistics in the live source's place, with live scanning paused meanwhile; closing one
// puts the live source back and resumes the run that was going.

#include <functional>
#include <memory>
#include <string>

#include "PlaybackSource.h"
#include "ScanSource.h"

class TChartController;
class TForm;
class TGridDialog;

// How the window's live scanning is paused for a recording and resumed after it.
struct TLiveRun {
  // Stops the run and holds live scanning; whether a run was going.
  std::function<bool()> Pause;
  // Lets live scanning go on, starting a run again when Restart.
  std::function<void(bool Restart)> Resume;
};

class TPlaybackController {
 public:
  TPlaybackController(TForm& Form, const TScanSource& Live, TChartController& Chart, TLiveRun Run);
  TPlaybackController(const TPlaybackController&) = delete;
  TPlaybackController& operator=(const TPlaybackController&) = delete;

  // Reads the recording at Path and shows it; false after showing why not, or when the read
  // was cancelled (what was shown stays).
  bool Open(const std::string& Path);
  // Back to live.
  void Close();

  // A source of the caller's own shown in the live one's place, as a recording is (a remote
  // station, growing): live scanning paused, a recording open closed. Closed is called once it
  // is shown no longer (Close, a recording opened, another shown), after the chart has left it,
  // so its owner may let it go then.
  void ShowOther(const TScanSource& Other, std::function<void()> Closed);
  // Its table or history changed: the chart takes it afresh.
  void OtherChanged();
  const TScanSource* Other() const { return FOther; }
  // Asks for the file, in the folder of the last one opened, else in Folder.
  void Choose(const std::string& Folder);

  // The recording open, or null.
  const TPlaybackSource* Playback() const { return FPlayback.get(); }
  // What the chart and the statistics show: the other source, the recording open, else the live
  // one.
  const TScanSource& Source() const;

  // The source changed: for the statistics, the status bar and the menu.
  std::function<void()> OnSourceChanged;

  // The recording's events (none while live), marked on the chart's time axis and listed in a
  // window of their own: time, kind, channel and text, one row each. Choosing one (Enter or a
  // double-click) centres the chart on it; the list follows the recording open and goes with it.
  bool HasEvents() const { return FPlayback && !FPlayback->Events().empty(); }
  void ShowEvents();
  // Null until first shown; owned by the form.
  TGridDialog* EventList() const { return FEventList; }
  // Centres the chart on the event in row Row of the list.
  void GoToEvent(int Row);

 private:
  TForm& FForm;
  const TScanSource& FLive;
  TChartController& FChart;
  TLiveRun FRun;
  std::unique_ptr<TPlaybackSource> FPlayback;
  const TScanSource* FOther = nullptr;
  std::function<void()> FOtherClosed;
  bool FResumeRun = false;
  // The other source let go, the chart on Next; live scanning stays held.
  void DropOther();
  std::string FFolder;
  TGridDialog* FEventList = nullptr;
  void FillEventList();
};
