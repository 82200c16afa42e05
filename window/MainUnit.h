// The main window: a status strip with the Scan button and the status text, and one row per
// channel with the reading as text and as a bar. The window is a view of its scan session: its
// creation brings the board up, the Scan button presses, the Acquisition menu runs the session
// at a set interval (Run/Stop, F5), and its destruction shuts the session down. Recording, the
// chart and recordings opened back are the controllers' own; the form wires its menus to them,
// and the status bar shows the run and the recording.
#pragma once

#include "Acquisition.h"
#include "AlarmController.h"
#include "ChannelStatistics.h"
#include "ChannelTable.h"
#include "ChartController.h"
#include "ComCtrls.h"
#include "Event.h"
#include "ExtCtrls.h"
#include "Forms.h"
#include "IniFiles.h"
#include "LiveSource.h"
#include "Menus.h"
#include "PlaybackController.h"
#include "RecordingController.h"
#include "RowFormat.h"
#include "ScanSession.h"
#include "StatisticsView.h"
#if QSCAN_REMOTE
#include "StationController.h"
#endif
#include "StdCtrls.h"
#include "TintProgresses.h"
#include "TriggerController.h"
#ifdef QSCAN_PUBLISH
#include "PublishController.h"
#endif

#include <array>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

class TForm1 : public TForm {
 public:
  using TClock = std::chrono::steady_clock;

  // Talks to the device library found beside the program; settings in the user's own file.
  explicit TForm1(TComponent* AOwner);
  // Talks to the given board (tests put a scripted library here). Settings are kept in
  // SettingsFile, or not at all when it is empty; LibraryPath is what Help > About names.
  TForm1(TComponent* AOwner, TAcquisition Acquisition, std::string SettingsFile = {},
         std::filesystem::path LibraryPath = {});
  ~TForm1() override;

  TPanel* MasterPanel = nullptr;
  TButton* ScanButton = nullptr;
  TLabel* ErrLabel = nullptr;
  TMainMenu* MainMenu = nullptr;
  TMenuItem* ScanItem = nullptr;
  TMenuItem* RunItem = nullptr;
  TMenuItem* IntervalItem = nullptr;
  TMenuItem* ChannelsItem = nullptr;
  TMenuItem* StatisticsItem = nullptr;
  TMenuItem* RecordItem = nullptr;
  TMenuItem* StopRecordingItem = nullptr;
  TMenuItem* AboutItem = nullptr;
  TMenuItem* OpenRecordingItem = nullptr;
  TMenuItem* CloseRecordingItem = nullptr;
  TMenuItem* ChartItem = nullptr;
  TMenuItem* ChartChannelsItem = nullptr;
  TMenuItem* ChartRangeItem = nullptr;
  TMenuItem* WallClockItem = nullptr;
  TMenuItem* PauseItem = nullptr;
  TMenuItem* ZoomInItem = nullptr;
  TMenuItem* ZoomOutItem = nullptr;
  TMenuItem* LiveItem = nullptr;
  TMenuItem* AlarmsItem = nullptr;
  // A recording's events, listed.
  TMenuItem* EventsItem = nullptr;
  void EventsItemClick(TObject* Sender);
  TStatusBar* StatusBar = nullptr;
  TTimer* ScanTimer = nullptr;
  TTimer* ViewTimer = nullptr;
  // Triggered recording and the rotation of recordings.
  TMenuItem* RotationItem = nullptr;
  TMenuItem* TriggerItem = nullptr;

  void FormCreate(TObject* Sender);
  void ScanButtonClick(TObject* Sender);
  void RunItemClick(TObject* Sender);
  void IntervalItemClick(TObject* Sender);
  void ChannelsItemClick(TObject* Sender);
  void StatisticsItemClick(TObject* Sender);
  void RecordItemClick(TObject* Sender);
  void StopRecordingItemClick(TObject* Sender);
  void AboutItemClick(TObject* Sender);
  void OpenRecordingItemClick(TObject* Sender);
  void CloseRecordingItemClick(TObject* Sender);
  void ChartItemClick(TObject* Sender);
  void ChartChannelsItemClick(TObject* Sender);
  void ChartRangeItemClick(TObject* Sender);
  void WallClockItemClick(TObject* Sender);
  void PauseItemClick(TObject* Sender);
  void ZoomInItemClick(TObject* Sender);
  void ZoomOutItemClick(TObject* Sender);
  void LiveItemClick(TObject* Sender);
  void AlarmsItemClick(TObject* Sender);
  void ScanTimerTimer(TObject* Sender);
  void ViewTimerTimer(TObject* Sender);
  void FormDestroy(TObject* Sender);
  void RotationItemClick(TObject* Sender);
  void TriggerItemClick(TObject* Sender);
  // File > Publish...: the scans and events to a broker, started and stopped by the user.
  TMenuItem* PublishItem = nullptr;
  void PublishItemClick(TObject* Sender);

  // What the dialogs lead to, callable without them.
  static constexpr std::chrono::milliseconds MinInterval{10};
  static constexpr std::chrono::milliseconds MaxInterval{60000};
  // False, with nothing changed, outside MinInterval..MaxInterval.
  bool SetInterval(std::chrono::milliseconds Value);
  std::chrono::milliseconds Interval() const {
    return std::chrono::duration_cast<std::chrono::milliseconds>(FSession.Interval());
  }
  // Starts recording every scan to Path (replaced if it exists); false after showing why not.
  bool StartRecording(const std::string& Path, TRowFormat Format);
  void StopRecording();
  const std::string& RecordFolder() const { return FRecording->Folder(); }
  // The channel table: names, units, scaling, limits and shown rows. Setting it shows it at
  // once and keeps it in its file beside the settings.
  const TChannelTable& ChannelTable() const { return FLive.Table(); }
  void SetChannelTable(const TChannelTable& Table);
  // Rows whose reading is outside its limits, as last shown.
  int OutOfLimits() const { return FOutOfLimits; }
  // Every channel's figures since the start or the last reset, fed by every scan.
  const TChannelStatistics& Statistics() const { return FLive.Statistics(); }
  void ResetStatistics();
  // Null until Acquisition > Statistics... first opens it.
  TStatisticsView* StatisticsView() const { return FStatisticsView; }
  TRowFormat RecordFormat() const { return FRecording->Format(); }
  bool Running() const { return FSession.Running(); }
  bool Recording() const { return FRecording->Recording(); }
  // The figures of the run going, or of the last one.
  const TScanTally& Run() const { return FSession.Tally(); }

  // The chart beside the rows: shown or not, what it charts. Showing it starts the history of
  // the newest scans, which goes on filling while it is hidden.
  bool ChartShown() const { return FChart->Shown(); }
  void SetChartShown(bool Value) { FChart->SetShown(Value); }
  TChartPane* Chart() const { return FChart->Pane(); }
  void SetChartSettings(const TChartSettings& Settings) { FChart->SetSettings(Settings); }
  // Null until the chart is first shown.
  const TScanHistory* History() const { return FLive.History(); }

  // A recording opened back in the chart and the statistics, live scanning paused meanwhile;
  // false after showing why not (or when the read was cancelled).
  bool OpenRecording(const std::string& Path) { return FPlayback->Open(Path); }
  void CloseRecording() { FPlayback->Close(); }
  bool PlayingBack() const { return FPlayback->Playback() != nullptr; }
  // What the chart and the statistics show: the recording open, else the live board.
  const TScanSource& Source() const { return FPlayback->Source(); }
  // The channel table of what is shown: a recording's columns' names, units and limits.
  const TChannelTable& PlaybackTable() const { return Source().Table(); }
  // The figures of what is shown: a recording's over the whole file, in its units.
  const TChannelStatistics& PlaybackStatistics() const { return Source().Statistics(); }
  // The events of the recording open, listed from View > Recording events...
  TPlaybackController& Playback() { return *FPlayback; }

  // The live board's alarms, watched while the channel table has a limit, and their window
  // (Acquisition > Alarms..., F7).
  TAlarmController& Alarms() const { return *FAlarms; }
  // Every alarm event as it is raised, on the thread that raised it (the window's): where a
  // listener such as the event log beside a recording joins.
  TEventHub& AlarmEvents() { return FAlarmEvents; }
  // Triggered recording: armed from Acquisition > Trigger..., shown in the record panel.
  TRecordingController& RecordingControl() { return *FRecording; }
  TTriggerController& Trigger() { return *FTrigger; }
  // What the record panel shows: the recording's words, then the trigger's when one is armed.
  std::string RecordPanelText() const;
#ifdef QSCAN_PUBLISH
  TPublishController& Publishing() { return *FPublish; }
#endif

  // The clock of the schedule and the run's figures; tests put their own here.
  void SetClock(std::function<TClock::time_point()> Now);

  // ---- A remote station (File > Connect to station...) ----
  // Shown in the live source's place as a recording is: its rows, chart and figures, its state
  // on the status bar; File > Close goes back to the live board.
  TMenuItem* ConnectStationItem = nullptr;
  void ConnectStationItemClick(TObject* Sender);
  // The station shown, or null.
  const TScanSource* StationSource() const;
#if QSCAN_REMOTE
  TStationController& Station() { return *FStation; }
#endif

  // Status bar panels.
  static constexpr int RunPanel = 0;
  static constexpr int RecordPanel = 1;
  // Empty, and not on the bar, while no alarm is unacknowledged.
  static constexpr int AlarmPanel = 2;
  // Empty, and not on the bar, while not publishing.
  static constexpr int PublishPanel = 3;

  // Filled once by FormCreate, read afterwards; the form owns the controls.
  std::array<TPanel*, ChannelCount> RowPanels{};
  std::array<TLabel*, ChannelCount> RowLabels{};
  std::array<TTintProgress*, ChannelCount> RowBars{};

  static constexpr int RowHeight = 16;
  static constexpr int RowLabelWidth = 80;

 protected:
  std::string FormDescription() const override;
  void DeclareBindings(TFormBindings& Bindings) override;

 private:
  class TFormClock;

  void ScanMade(const TScanFrame& Frame);
  void ShowReadings();
  void ShowStatistics();
  void ApplyTable();
  std::string TableFileName() const;
  void ShowView();
  void ShowRunState();
  void StartRun();
  void TimedScan();
  void StopRun();
  void ReportRun() const;
  void ArmScanTimer(TClock::time_point Start);
  void UpdateMenuState();
  void SourceChanged();
  void LoadSettings();
  void SaveSettings();
  void AlarmsChanged();
  // What an alarm adds to a row: its mark while active and the reading is not beyond the limit
  // itself, and its words for a screen reader ("" without one).
  std::string RowAlarm(TAlarmState High, TAlarmState Low, TLimitState Limit,
                       std::string& Caption) const;

  std::unique_ptr<TFormClock> FClock;
  TScanSession FSession;
  // The board's scans as the views read them: the channel table, the figures, the history.
  TLiveSource FLive;
  TMainThreadQueue* FMainThread = nullptr;
  // Made by FormCreate, before any of the form's events.
  std::unique_ptr<TChartController> FChart;
  std::unique_ptr<TRecordingController> FRecording;
  std::unique_ptr<TPlaybackController> FPlayback;
  std::unique_ptr<TTriggerController> FTrigger;
  bool FLiveHeld = false;  // a recording open: no scan, no run
  TEventHub FAlarmEvents;
  std::unique_ptr<TAlarmController> FAlarms;
#ifdef QSCAN_PUBLISH
  std::unique_ptr<TPublishController> FPublish;
#endif
  std::array<bool, ChannelCount> FAlarmNoted{};  // the row's note names its alarm

  // The view: the newest successful scan's readings, shown at most once per ViewTimer interval
  // while a run goes, and the captions they were formatted into.
  std::string FDecimalSeparator;
  TScanResult FScan;
  std::array<double, ChannelCount> FReadings{};
  TWrittenChannels FWritten;  // which of FReadings the board wrote
  bool FReadingsNew = false;  // FReadings hold a scan the rows do not show yet
  bool FViewPending = false;  // a timed scan since the view was last shown
  bool FAnyReadings = false;  // FReadings hold a scan at all

  TStatisticsView* FStatisticsView = nullptr;  // owned by the form
  std::array<TLimitState, ChannelCount> FLimits{};
  int FOutOfLimits = 0;
  std::string FOpenAtStart;  // a recording named on the command line

#if QSCAN_REMOTE
  std::unique_ptr<TStationController> FStation;
#endif
  bool FStationRows = false;  // the rows show a station's readings
  // The rows from the station's latest scan, in its table's names and units.
  void ShowStationReadings();
  // The rows back to the live board's.
  void ShowLiveRows();

  std::unique_ptr<TIniFile> FSettings;
  std::filesystem::path FLibraryPath;
};
