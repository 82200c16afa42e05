#pragma once
// The chart beside the rows: its pane, the one copy of what it charts (kept with the settings,
// section [Chart]), the source it draws, and the View menu's chart commands. Showing it first
// starts the live history, which goes on filling while the chart is hidden.

#include <functional>
#include <string>
#include <vector>

#include "ChartPane.h"
#include "ChartSettings.h"
#include "LiveSource.h"
#include "ScanSource.h"

class TForm;
class TIniFile;

class TChartController {
 public:
  TChartController(TForm& Form, TLiveSource& Live);
  TChartController(const TChartController&) = delete;
  TChartController& operator=(const TChartController&) = delete;

  bool Shown() const { return FPane != nullptr && FPane->Shown(); }
  void SetShown(bool Value);
  // Null until first shown; owned by the form.
  TChartPane* Pane() const { return FPane; }

  // What is charted, as kept. A source that lacks some of the channels charts those it has,
  // or its first ones when it has none of them.
  const TChartSettings& Settings() const { return FSettings; }
  void SetSettings(const TChartSettings& Settings);
  const TScanSource& Source() const { return *FSource; }
  // Outlives its use here, until the next call. Marks go with it on the time axis (a
  // recording's events).
  void SetSource(const TScanSource& Source, std::vector<TChartMark> Marks = {});
  // Shows the chart with TimeUs, in the source's times, in the middle of its view.
  void ShowTime(int64_t TimeUs);
  // The source's table changed (names, units, scaling, limits).
  void TableChanged();

  // The View menu.
  void EditChannels();  // the channels to chart, by number, range or name
  void EditRanges();    // each trace autoscaled or on a range in its unit
  void ToggleWallClock();
  void TogglePause();
  void ZoomIn();
  void ZoomOut();
  void GoLive();
  bool Paused() const { return Shown() && !FPane->View().Live(); }

  // [Chart]: read before the window is placed, shown as left once it is.
  void Load(const TIniFile& Settings);
  // The width kept for the pane when it comes back shown; 0 when it stays hidden.
  int RestoredWidth() const { return FRestoreWidth; }
  void Restore();
  void Save(TIniFile& Settings);

  // What the menu shows changed (shown, held, the settings).
  std::function<void()> OnChanged;

 private:
  void EnsurePane();
  void KeepSpan();
  TChartSettings SettingsForSource() const;
  void Changed() const {
    if (OnChanged) OnChanged();
  }

  TForm& FForm;
  TLiveSource& FLive;
  const TScanSource* FSource;
  std::vector<TChartMark> FMarks;
  TChartPane* FPane = nullptr;
  TChartSettings FSettings;
  int FWidth = TChartPane::DefaultWidth;
  bool FRestoreShown = false;
  int FRestoreWidth = 0;
};
