#include "MainUnit.h"

#include "AboutText.h"
#include "ArgumentValues.h"
#include "ChannelReadout.h"
#include "ChannelsDialog.h"
#include "Dialogs.h"
#include "LibraryBinding.h"
#include "PathText.h"
#include "RunSummary.h"
#include "SysUtils.h"
#include "SystemFile.h"
#include "TableFile.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

// The text of MainUnit.dfm, built into the program.
extern const char* const MainUnitDescription;

namespace {

constexpr const char* ApplicationName = "quillonscan";
}  // namespace

// The session's time: the steady clock, or the tests' own.
class TForm1::TFormClock final : public TSessionClock {
 public:
  // Replaced through SetClock. It affects Now alone, as UtcNow keeps reading the system clock.
  std::function<TClock::time_point()> NowOf = [] { return TClock::now(); };

  TClock::time_point Now() override { return NowOf(); }
  std::chrono::system_clock::time_point UtcNow() override {
    return std::chrono::system_clock::now();
  }
  // The window never waits: its timer wakes it at the next slot.
  void SleepUntil(TClock::time_point) override {}
};

// Passes an empty settings name, for which the other constructor leaves FSettings null, and then
// opens the user's own settings file. The file argument is only remembered here, since the rows it
// needs are built in FormCreate.
TForm1::TForm1(TComponent* AOwner)
    : TForm1(AOwner, TAcquisition::Open(), "", OwnDeviceLibraryPath()) {
  FSettings = std::make_unique<TIniFile>(TIniFile::UserFileName(ApplicationName));
  // "quillonscan FILE" opens a recording once the window is up.
  if (ParamCount() >= 1) FOpenAtStart = ParamStr(1);
}

TForm1::TForm1(TComponent* AOwner, TAcquisition Acquisition, std::string SettingsFile,
               std::filesystem::path LibraryPath)
    : TForm(AOwner),
      FClock(std::make_unique<TFormClock>()),
      FSession(std::move(Acquisition), *FClock),
      FLive(FSession, *FClock),
      FLibraryPath(std::move(LibraryPath)) {
  FSession.SetInterval(std::chrono::milliseconds(1000));
  if (!SettingsFile.empty()) FSettings = std::make_unique<TIniFile>(SettingsFile);
}

// Defined here, where TFormClock is a complete type. In the header its unique_ptr could not be
// destroyed.
TForm1::~TForm1() = default;

// FSession refers to this same clock object, so the new time source governs the scan slots from
// the next call on.
void TForm1::SetClock(std::function<TClock::time_point()> Now) { FClock->NowOf = std::move(Now); }

std::string TForm1::FormDescription() const { return MainUnitDescription; }

void TForm1::DeclareBindings(TFormBindings& Bindings) {
  Bindings.Field("MasterPanel", MasterPanel);
  Bindings.Field("ScanButton", ScanButton);
  Bindings.Field("ErrLabel", ErrLabel);
  Bindings.Field("MainMenu", MainMenu);
  Bindings.Field("ScanItem", ScanItem);
  Bindings.Field("RunItem", RunItem);
  Bindings.Field("IntervalItem", IntervalItem);
  Bindings.Field("ChannelsItem", ChannelsItem);
  Bindings.Field("StatisticsItem", StatisticsItem);
  Bindings.Field("RecordItem", RecordItem);
  Bindings.Field("StopRecordingItem", StopRecordingItem);
  Bindings.Field("AboutItem", AboutItem);
  Bindings.Field("OpenRecordingItem", OpenRecordingItem);
  Bindings.Field("CloseRecordingItem", CloseRecordingItem);
  Bindings.Field("ChartItem", ChartItem);
  Bindings.Field("ChartChannelsItem", ChartChannelsItem);
  Bindings.Field("ChartRangeItem", ChartRangeItem);
  Bindings.Field("WallClockItem", WallClockItem);
  Bindings.Field("PauseItem", PauseItem);
  Bindings.Field("ZoomInItem", ZoomInItem);
  Bindings.Field("ZoomOutItem", ZoomOutItem);
  Bindings.Field("LiveItem", LiveItem);
  Bindings.Field("AlarmsItem", AlarmsItem);
  Bindings.Field("EventsItem", EventsItem);
  Bindings.Method("EventsItemClick", [this](TObject* Sender) { EventsItemClick(Sender); });
  Bindings.Field("StatusBar", StatusBar);
  Bindings.Field("ScanTimer", ScanTimer);
  Bindings.Field("ViewTimer", ViewTimer);
  Bindings.Field("RotationItem", RotationItem);
  Bindings.Field("TriggerItem", TriggerItem);
  Bindings.Method("RotationItemClick", [this](TObject* Sender) { RotationItemClick(Sender); });
  Bindings.Method("TriggerItemClick", [this](TObject* Sender) { TriggerItemClick(Sender); });
  Bindings.Field("PublishItem", PublishItem);
  Bindings.Method("PublishItemClick", [this](TObject* Sender) { PublishItemClick(Sender); });
  Bindings.Method("FormCreate", [this](TObject* Sender) { FormCreate(Sender); });
  Bindings.Method("ScanButtonClick", [this](TObject* Sender) { ScanButtonClick(Sender); });
  Bindings.Method("RunItemClick", [this](TObject* Sender) { RunItemClick(Sender); });
  Bindings.Method("IntervalItemClick", [this](TObject* Sender) { IntervalItemClick(Sender); });
  Bindings.Method("ChannelsItemClick", [this](TObject* Sender) { ChannelsItemClick(Sender); });
  Bindings.Method("StatisticsItemClick", [this](TObject* Sender) { StatisticsItemClick(Sender); });
  Bindings.Method("RecordItemClick", [this](TObject* Sender) { RecordItemClick(Sender); });
  Bindings.Method("StopRecordingItemClick",
                  [this](TObject* Sender) { StopRecordingItemClick(Sender); });
  Bindings.Method("AboutItemClick", [this](TObject* Sender) { AboutItemClick(Sender); });
  Bindings.Method("OpenRecordingItemClick",
                  [this](TObject* Sender) { OpenRecordingItemClick(Sender); });
  Bindings.Method("CloseRecordingItemClick",
                  [this](TObject* Sender) { CloseRecordingItemClick(Sender); });
  Bindings.Method("ChartItemClick", [this](TObject* Sender) { ChartItemClick(Sender); });
  Bindings.Method("ChartChannelsItemClick",
                  [this](TObject* Sender) { ChartChannelsItemClick(Sender); });
  Bindings.Method("ChartRangeItemClick", [this](TObject* Sender) { ChartRangeItemClick(Sender); });
  Bindings.Method("WallClockItemClick", [this](TObject* Sender) { WallClockItemClick(Sender); });
  Bindings.Method("PauseItemClick", [this](TObject* Sender) { PauseItemClick(Sender); });
  Bindings.Method("ZoomInItemClick", [this](TObject* Sender) { ZoomInItemClick(Sender); });
  Bindings.Method("ZoomOutItemClick", [this](TObject* Sender) { ZoomOutItemClick(Sender); });
  Bindings.Method("LiveItemClick", [this](TObject* Sender) { LiveItemClick(Sender); });
  Bindings.Method("AlarmsItemClick", [this](TObject* Sender) { AlarmsItemClick(Sender); });
  Bindings.Method("ScanTimerTimer", [this](TObject* Sender) { ScanTimerTimer(Sender); });
  Bindings.Method("ViewTimerTimer", [this](TObject* Sender) { ViewTimerTimer(Sender); });
  Bindings.Method("FormDestroy", [this](TObject* Sender) { FormDestroy(Sender); });
  Bindings.Field("ConnectStationItem", ConnectStationItem);
  Bindings.Method("ConnectStationItemClick",
                  [this](TObject* Sender) { ConnectStationItemClick(Sender); });
}

void TForm1::FormCreate(TObject* /*Sender*/) {
  ScanButton->SetAlign(alLeft);
  for (int C = 0; C < ChannelCount; ++C) {
    auto* Panel = new TPanel(this);
    Panel->SetBevelOuter(bvNone);
    Panel->SetTop(MasterPanel->Height() + RowHeight * C);
    Panel->SetHeight(RowHeight);
    Panel->SetAlign(alTop);
    Panel->SetParent(this);
    RowPanels[C] = Panel;

    auto* Label = new TLabel(this);
    Label->SetAutoSize(false);
    Label->SetWidth(RowLabelWidth);
    Label->SetAlign(alLeft);
    Label->SetParent(Panel);
    RowLabels[C] = Label;

    auto* Bar = new TTintProgress(this);
    Bar->SetAlign(alClient);
    Bar->SetParent(Panel);
    RowBars[C] = Bar;
  }
  StatusBar->AddPanel(260);
  StatusBar->AddPanel(0);
  StatusBar->AddPanelHiddenWhenEmpty(0);
  StatusBar->AddPanelHiddenWhenEmpty(0);  // PublishPanel
  FMainThread = new TMainThreadQueue(this);

  FChart = std::make_unique<TChartController>(*this, FLive);
  FChart->OnChanged = [this] { UpdateMenuState(); };
  FRecording = std::make_unique<TRecordingController>(
      *this, FSession, *FMainThread, std::string(ApplicationName) + " " + QSCAN_VERSION,
      FLibraryPath);
  FRecording->OnChanged = [this] {
    UpdateMenuState();
    ShowRunState();
  };
  TLiveRun Live;
  Live.Pause = [this] {
    FLiveHeld = true;
    const bool Was = FSession.Running();
    StopRun();
    return Was;
  };
  Live.Resume = [this](bool Restart) {
    FLiveHeld = false;
    if (Restart) StartRun();
  };
  FPlayback = std::make_unique<TPlaybackController>(*this, FLive, *FChart, std::move(Live));
  FPlayback->OnSourceChanged = [this] { SourceChanged(); };
#if QSCAN_REMOTE
  FStation = std::make_unique<TStationController>(*this, *FPlayback);
  FStation->OnChanged = [this](bool Rows) {
    if (Rows) ShowStationReadings();
    ShowStatistics();
    ShowRunState();
  };
#else
  ConnectStationItem->SetEnabled(false);  // built without the broker's client
#endif
#ifdef QSCAN_PUBLISH
  // Attached to the session before the alarms are; it hears every event of the window, and its
  // own (batches lost to a full spool) go round to it that way.
  FPublish = std::make_unique<TPublishController>(
      *this, FSession, *FClock, std::string(ApplicationName) + " " + QSCAN_VERSION, FLibraryPath,
      &FRecording->Events());
  FRecording->TapEvents(&FPublish->Events());
  FPublish->OnChanged = [this] { ShowRunState(); };
#endif
  FAlarms = std::make_unique<TAlarmController>(*this, FSession, *FMainThread, &FAlarmEvents);
  FAlarms->OnChanged = [this] { AlarmsChanged(); };
  // A trigger's files and crossings go to the events of the recording going, if any.
  FTrigger = std::make_unique<TTriggerController>(
      *this, FSession, *FClock, std::string(ApplicationName) + " " + QSCAN_VERSION, FLibraryPath,
      FRecording->Events());
  FTrigger->OnChanged = [this] {
    UpdateMenuState();
    ShowRunState();
  };
  // The alarms' events go to the log of the recording going, and to the trigger.
  FAlarmEvents.Add(FRecording->Events());
  FAlarmEvents.Add(*FTrigger);

  FDecimalSeparator = LocaleDecimalSeparator();
  const TBringUpResult& Result = FSession.BringUp();
  if (Result.Ranges) {
    for (int C = 0; C < ChannelCount; ++C) {
      const TChannelRange& Range = (*Result.Ranges)[static_cast<std::size_t>(C)];
      RowBars[C]->SetMin(Range.Min);
      RowBars[C]->SetMax(Range.Max);
      RowBars[C]->SetPosition(0);
    }
  }
  ErrLabel->SetCaption(Result.StatusText);
  LoadSettings();
  UpdateMenuState();
  ShowRunState();
  if (!FOpenAtStart.empty())
    FMainThread->Queue([this, Path = FOpenAtStart] { OpenRecording(Path); });
}

// ---- Scanning ----

void TForm1::ScanMade(const TScanFrame& Frame) {
  if (Frame.Ok) {
    FReadings = Frame.Readings;
    FWritten = Frame.Written;
    FReadingsNew = true;
    FAnyReadings = true;
  } else {
    ErrLabel->SetCaption(Frame.StatusText);
  }
  FRecording->CheckRows();
  FTrigger->CheckFiles();
}

void TForm1::ShowReadings() {
  FReadingsNew = false;
  // A station shown keeps the rows.
  if (StationSource()) {
    ShowStationReadings();
    ShowStatistics();
    return;
  }
  int OutOfLimits = 0;
  // Each row's alarms, low and high, read once for all the rows.
  const bool Watching = FAlarms->Watching();
  std::array<std::array<TAlarmState, 2>, ChannelCount> RowAlarms{};
  if (Watching)
    for (const TAlarmEntry& Entry : FAlarms->List())
      RowAlarms[static_cast<std::size_t>(Entry.Channel)][Entry.Side == TAlarmSide::High ? 1 : 0] =
          Entry.State;
  for (int C = 0; C < ChannelCount; ++C) {
    const auto Index = static_cast<std::size_t>(C);
    TChannelReadout& Channel = FScan.Channels[Index];
    TLimitState Limit = lsNone;
    TableReadoutOf(FLive.Table(), C, FReadings[Index], FWritten.Test(C), FDecimalSeparator, Channel,
                   Limit);
    // Beyond a limit the row shows a mark, and a screen reader says which limit.
    if (Limit == lsAbove) Channel.Caption += " \u25B2";
    if (Limit == lsBelow) Channel.Caption += " \u25BC";
    if (Limit == lsAbove || Limit == lsBelow) ++OutOfLimits;
    std::string AlarmNote;
    if (Watching)
      AlarmNote = RowAlarm(RowAlarms[Index][1], RowAlarms[Index][0], Limit, Channel.Caption);
    RowLabels[C]->SetCaption(Channel.Caption);
    RowBars[C]->SetPosition(Channel.Position);
    if (Limit != FLimits[Index] || !AlarmNote.empty() || FAlarmNoted[Index]) {
      FLimits[Index] = Limit;
      FAlarmNoted[Index] = !AlarmNote.empty();
      std::string Note(LimitText(Limit));
      if (!AlarmNote.empty()) Note = Note.empty() ? AlarmNote : AlarmNote + ", " + Note;
      RowPanels[C]->SetAccessibleNote(Note);
    }
  }
  if (OutOfLimits != FOutOfLimits) {
    FOutOfLimits = OutOfLimits;
    ShowRunState();
  }
  // At the rows' own rate: after a press, or at most once per ViewTimer interval.
  ShowStatistics();
}

std::string TForm1::RowAlarm(TAlarmState High, TAlarmState Low, TLimitState Limit,
                             std::string& Caption) const {
  // The most pressing of the two speaks for the row: active before cleared, unacknowledged
  // before acknowledged.
  const auto Rank = [](TAlarmState State) {
    switch (State) {
      case TAlarmState::ActiveUnacknowledged:
        return 3;
      case TAlarmState::ActiveAcknowledged:
        return 2;
      case TAlarmState::ClearedUnacknowledged:
        return 1;
      default:
        return 0;
    }
  };
  const bool IsHigh = Rank(High) >= Rank(Low);
  const TAlarmState State = IsHigh ? High : Low;
  if (State == TAlarmState::Normal) return {};
  // Back inside but not yet by the deadband: the mark stays while the alarm is active.
  const bool Active =
      State == TAlarmState::ActiveUnacknowledged || State == TAlarmState::ActiveAcknowledged;
  if (Active && Limit != lsAbove && Limit != lsBelow) Caption += IsHigh ? " \u25B2" : " \u25BC";
  return "alarm " + std::string(AlarmStateName(State));
}

void TForm1::AlarmsChanged() {
  // An acknowledgement or a table changed the rows' alarms without a new scan; while a run
  // goes they are shown at the rows' own rate.
  if (FAnyReadings) FReadingsNew = true;
  if (ViewTimer->Enabled())
    FViewPending = true;
  else
    ShowView();
}

void TForm1::ShowStatistics() {
  if (FStatisticsView && FStatisticsView->Showing())
    FStatisticsView->Update(Source().Statistics(), Source().Table(), FDecimalSeparator);
}

void TForm1::ApplyTable() {
  const TChannelTable& Table = FLive.Table();
  FAlarms->SetTable(Table);
  if (!StationSource())
    for (int C = 0; C < ChannelCount; ++C) RowPanels[C]->SetVisible(Table.Setup(C).Shown);
  if (FAnyReadings) ShowReadings();
  ShowStatistics();
  FChart->TableChanged();
#ifdef QSCAN_PUBLISH
  if (FPublish) FPublish->MetaChanged(Table);
#endif
}

// The channel table lies in the folder of the settings file. An empty result means there is no
// place to keep it, and callers test for that.
std::string TForm1::TableFileName() const {
  if (!FSettings) return {};
  return PathText(PathFromText(FSettings->FileName()).parent_path() / "quillonscan-channels.csv");
}

void TForm1::SetChannelTable(const TChannelTable& Table) {
  FLive.SetTable(Table);
  ApplyTable();
  std::string Error;
  const std::string File = TableFileName();
  // The settings' folder is made by their first save, which may not have come yet.
  if (!File.empty()) ForceDirectories(PathText(PathFromText(File).parent_path()));
  if (!File.empty() && !WriteTableFile(File, FLive.Table(), Error))
    ShowMessageBox(this, "Channels", Error, mtError);
}

void TForm1::ScanButtonClick(TObject* /*Sender*/) {
  if (FLiveHeld) return;
  const TScanFrame& Frame = FSession.Press();
  ScanMade(Frame);
  if (Frame.Ok) ShowReadings();
  if (Recording()) ShowRunState();
  if (!Recording() && FTrigger->Armed()) ShowRunState();
}

void TForm1::RunItemClick(TObject* /*Sender*/) {
  if (FSession.Running())
    StopRun();
  else
    StartRun();
}

void TForm1::StartRun() {
  // The first scan is due at once.
  if (FLiveHeld || !FSession.StartRun()) return;
  FRecording->RunStarted(FSession.Plan().Interval);
#ifdef QSCAN_PUBLISH
  FPublish->MetaChanged(FLive.Table());  // with the run's interval
#endif
  // The chart does not join the new run's first scan to the last one before it.
  FLive.Break();
  UpdateMenuState();
  TimedScan();
}

// The leading :: calls the free function. Without it the name would find this member.
void TForm1::ReportRun() const {
  ::ReportRun({ApplicationName, "", FSession.Tally(), std::nullopt,
               std::chrono::duration_cast<std::chrono::milliseconds>(FSession.Plan().Interval)});
}

void TForm1::StopRun() {
  if (!FSession.Running()) return;
  FSession.Stop();
  FRecording->RunStopped();
  // Nor a press after it to the run's last scan.
  FLive.Break();
  ReportRun();
  ScanTimer->SetEnabled(false);
  ViewTimer->SetEnabled(false);
  ShowView();
  UpdateMenuState();
}

void TForm1::ArmScanTimer(TClock::time_point Start) {
  // Whole milliseconds, rounded up so the timer never wakes before the slot; a start that is
  // due already waits one millisecond, in which pending paints and input are served.
  const auto Wait = std::chrono::ceil<std::chrono::milliseconds>(Start - FClock->Now());
  ScanTimer->SetEnabled(false);
  // A start 12.3 ms ahead gives 13. A start 4 ms past gives -4, which the maximum raises to 1.
  ScanTimer->SetInterval(
      static_cast<int>(std::max<std::chrono::milliseconds::rep>(1, Wait.count())));
  ScanTimer->SetEnabled(true);
}

void TForm1::ScanTimerTimer(TObject* /*Sender*/) {
  // One wake per scan: the timer is armed again for the next slot once this scan is done.
  ScanTimer->SetEnabled(false);
  // The run may have ended between the timer's wake and this call, and then no scan is made and
  // the timer stays off.
  if (FSession.Running()) TimedScan();
}

// One step of the run: serves the slot if it is due, passes the scan on and arms the timer for the
// next slot. Serve returns null when the slot is not due yet, and then only the timer is armed
// again.
void TForm1::TimedScan() {
  // Nothing is made before the slot: an early wake only waits on.
  if (const TScanFrame* Frame = FSession.Serve()) {
    ScanMade(*Frame);
    // The rows and the status bar follow the newest scan at most once per ViewTimer interval:
    // scans between two showings are read but not shown, so a fast interval queues no painting.
    FViewPending = true;
    // With ViewTimer off the last showing is long enough ago to draw now. With a scan every 10 ms
    // the first is drawn at once, the ones after it only set FViewPending, and ViewTimerTimer then
    // draws the newest of them.
    if (!ViewTimer->Enabled()) {
      ShowView();
      ViewTimer->SetEnabled(true);
    }
  }
  // Asked again because ScanMade may have reported a failed recording in between, and a run that
  // is over must not have its timer armed.
  if (FSession.Running()) ArmScanTimer(FSession.NextStart());
}

void TForm1::ShowView() {
  FViewPending = false;
  // When only failed scans came in, the rows stay as they are, but the failure count in the status
  // bar still moves on.
  if (FReadingsNew) ShowReadings();
  ShowRunState();
}

void TForm1::ViewTimerTimer(TObject* /*Sender*/) {
  // Quiet once nothing new came in a whole interval; the next timed scan shows at once again.
  if (FViewPending)
    ShowView();
  else
    ViewTimer->SetEnabled(false);
}

void TForm1::ShowRunState() {
  const TScanTally& Tally = FSession.Tally();
  char Rate[32];
  std::snprintf(Rate, sizeof Rate, "%.1f/s", Tally.AchievedRate());
  const std::string Interval = IntervalText(this->Interval());
  std::string Text = FSession.Running() ? "Running every " + Interval + ", " + Rate
                                        : "Stopped, interval " + Interval;
  if (FSession.Running() || Tally.Scans > 0)
    Text += ", late " + std::to_string(Tally.LateStarts) + ", failed " +
            std::to_string(Tally.FailedScans);
  if (FOutOfLimits > 0) Text += ", " + std::to_string(FOutOfLimits) + " out of limits";
  // A recording open names itself instead.
  if (std::string Caption = Source().Caption(); !Caption.empty()) Text = std::move(Caption);
  StatusBar->SetPanelText(RunPanel, Text);
  StatusBar->SetPanelText(RecordPanel, FRecording->PanelText());
  StatusBar->SetPanelText(AlarmPanel, FAlarms->PanelText());
  if (FTrigger && FTrigger->Armed()) StatusBar->SetPanelText(RecordPanel, RecordPanelText());
#ifdef QSCAN_PUBLISH
  if (FPublish) StatusBar->SetPanelText(PublishPanel, FPublish->PanelText());
#endif
}

// Returns false and changes nothing outside MinInterval to MaxInterval, both ends allowed.
// LoadSettings and the dialog rely on that answer to fall back or to ask again.
bool TForm1::SetInterval(std::chrono::milliseconds Value) {
  if (Value < MinInterval || Value > MaxInterval) return false;
  FSession.SetInterval(Value);
  if (FSession.Running()) {
    // A new run on the new grid from now on.
    StopRun();
    StartRun();
  }
  ShowRunState();
  return true;
}

// Asks until the value is accepted or the dialog is cancelled. Text keeps what was typed, so a
// wrong entry can be corrected instead of typed anew.
void TForm1::IntervalItemClick(TObject* /*Sender*/) {
  std::string Text = IntervalText(Interval());
  for (;;) {
    if (!InputQuery(this, "Interval", "Scan every (10 ms to 60 s, e.g. 250ms, 1s, 1.5s):", Text))
      return;
    std::string Compact = Text;
    // Spaces are dropped from a copy, so "1.5 s" is parsed as "1.5s" while a message still quotes
    // the entry as typed.
    std::erase(Compact, ' ');
    // Kept in microseconds so that a fraction of a millisecond is noticed and not cut off: 10.5 ms
    // is 10500, which leaves 500 after whole milliseconds and is refused before SetInterval is
    // called.
    std::chrono::microseconds Value{};
    std::string Error;
    if (!ParseDuration(Compact, false, Value, Error))
      ShowMessageBox(this, "Interval", Text + ": " + Error, mtWarning);
    else if (Value % std::chrono::milliseconds(1) != std::chrono::microseconds::zero() ||
             !SetInterval(std::chrono::duration_cast<std::chrono::milliseconds>(Value)))
      ShowMessageBox(this, "Interval",
                     "The interval must be whole milliseconds from 10 ms to 60 s.", mtWarning);
    else
      return;
  }
}

void TForm1::StatisticsItemClick(TObject* /*Sender*/) {
  if (!FStatisticsView) {
    FStatisticsView = new TStatisticsView(this);
    FStatisticsView->OnReset = [this] { ResetStatistics(); };
  }
  FStatisticsView->Show();
  ShowStatistics();
}

void TForm1::ResetStatistics() {
  // A recording's figures are the file's; Reset clears the live ones only.
  FLive.ResetStatistics();
  if (FStatisticsView)
    FStatisticsView->Update(Source().Statistics(), Source().Table(), FDecimalSeparator);
}

void TForm1::ChannelsItemClick(TObject* /*Sender*/) {
  TChannelTable Table = FLive.Table();
  const std::string File = TableFileName();
  const std::string Folder =
      File.empty() ? FRecording->Folder() : PathText(PathFromText(File).parent_path());
  if (EditChannelTable(this, Table, Folder) && !(Table == FLive.Table())) SetChannelTable(Table);
}

// ---- Recording ----

bool TForm1::StartRecording(const std::string& Path, TRowFormat Format) {
  return FRecording->Start(Path, Format, FLive.Table());
}

void TForm1::StopRecording() { FRecording->Stop(); }

void TForm1::RecordItemClick(TObject* /*Sender*/) { FRecording->Choose(FLive.Table()); }

void TForm1::StopRecordingItemClick(TObject* /*Sender*/) { StopRecording(); }

void TForm1::UpdateMenuState() {
  RunItem->SetCaption(FSession.Running() ? "S&top" : "&Run");
  // While a recording is open, live scanning waits.
  const bool Live = !FLiveHeld;
  RunItem->SetEnabled(FSession.BoardUp() && Live);
  ScanItem->SetEnabled(Live);
  RecordItem->SetEnabled(FSession.BoardUp() && !Recording() && Live);
  StopRecordingItem->SetEnabled(Recording());
  CloseRecordingItem->SetEnabled(PlayingBack() || StationSource() != nullptr);
  CloseRecordingItem->SetCaption(StationSource() ? "&Close station" : "&Close recording");
  const bool Chart = ChartShown();
  ChartItem->SetChecked(Chart);
  WallClockItem->SetChecked(FChart->Settings().WallClock);
  for (TMenuItem* Item : {PauseItem, ZoomInItem, ZoomOutItem, LiveItem}) Item->SetEnabled(Chart);
  PauseItem->SetChecked(FChart->Paused());
  RotationItem->SetEnabled(!Recording());
  TriggerItem->SetEnabled(FSession.BoardUp() && Live);
  EventsItem->SetEnabled(FPlayback && FPlayback->HasEvents());
}

void TForm1::SourceChanged() {
  if (StationSource())
    ShowStationReadings();
  else if (FStationRows)
    ShowLiveRows();
  ShowStatistics();
  UpdateMenuState();
  ShowRunState();
}

void TForm1::AboutItemClick(TObject* /*Sender*/) {
  ShowMessageBox(this, "About QUILLON Scan", AboutText(QSCAN_VERSION, FLibraryPath), mtInformation);
}

// ---- Chart ----

void TForm1::ChartItemClick(TObject* /*Sender*/) { SetChartShown(!ChartShown()); }
void TForm1::ChartChannelsItemClick(TObject* /*Sender*/) { FChart->EditChannels(); }
void TForm1::ChartRangeItemClick(TObject* /*Sender*/) { FChart->EditRanges(); }
void TForm1::WallClockItemClick(TObject* /*Sender*/) { FChart->ToggleWallClock(); }
void TForm1::PauseItemClick(TObject* /*Sender*/) { FChart->TogglePause(); }
void TForm1::ZoomInItemClick(TObject* /*Sender*/) { FChart->ZoomIn(); }
void TForm1::ZoomOutItemClick(TObject* /*Sender*/) { FChart->ZoomOut(); }
void TForm1::LiveItemClick(TObject* /*Sender*/) { FChart->GoLive(); }

// ---- Alarms ----

void TForm1::AlarmsItemClick(TObject* /*Sender*/) { FAlarms->ShowView(); }

// ---- Playback ----

void TForm1::OpenRecordingItemClick(TObject* /*Sender*/) { FPlayback->Choose(RecordFolder()); }
void TForm1::CloseRecordingItemClick(TObject* /*Sender*/) { CloseRecording(); }
void TForm1::EventsItemClick(TObject* /*Sender*/) { FPlayback->ShowEvents(); }

// ---- Settings ----

void TForm1::LoadSettings() {
  if (!FSettings) return;
  // The channel table is a file of its own, which the command-line recorder can read too.
  if (const std::string File = TableFileName(); TSystemFile::Exists(File)) {
    std::string Error;
    TChannelTable Table;
    if (ReadTableFile(File, Table, Error))
      FLive.SetTable(Table);
    else
      std::fprintf(stderr, "%s: %s; the channels are shown as plain volts\n", ApplicationName,
                   Error.c_str());
    ApplyTable();
  }
  const int Interval = FSettings->ReadInteger("Run", "IntervalMs", 1000);
  if (!SetInterval(std::chrono::milliseconds(Interval)))
    FSession.SetInterval(std::chrono::milliseconds(1000));
  FRecording->Load(*FSettings);
#if QSCAN_REMOTE
  FStation->Load(*FSettings);
#endif
  FChart->Load(*FSettings);
  FTrigger->Load(*FSettings);
#ifdef QSCAN_PUBLISH
  FPublish->Load(*FSettings);  // remembered, never started
#endif
  const int Left = FSettings->ReadInteger("Window", "Left", -1);
  const int Top = FSettings->ReadInteger("Window", "Top", -1);
  const int Width = FSettings->ReadInteger("Window", "Width", 0);
  const int Height = FSettings->ReadInteger("Window", "Height", 0);
  // Only a plausible place: on the screen's side of the origin, big enough to use; fitted to
  // the screen it opens on, which may be smaller than the one it was saved on.
  // The width is the rows' own; the chart, when it comes back, adds its width.
  const int ChartWidth = FChart->RestoredWidth();
  if (Left >= 0 && Top >= 0 && Width > 0 && Width + std::max(0, ChartWidth) >= 150 &&
      Height >= 150 && Width <= 16384 && Height <= 16384)
    RestoreBounds(Left, Top, Width, Height);

  // The chart comes back as it was left.
  FChart->Restore();
}

void TForm1::SaveSettings() {
  if (!FSettings) return;
  FSettings->WriteInteger("Run", "IntervalMs", static_cast<int>(Interval().count()));
  FRecording->Save(*FSettings);
  const TRect Bounds = ScreenBounds();
  // The window's width without the chart beside it, which comes back with its own width.
  const int Pane = ChartShown() ? SidePaneWidth() : 0;
  FSettings->WriteInteger("Window", "Left", Bounds.Left);
  FSettings->WriteInteger("Window", "Top", Bounds.Top);
  FSettings->WriteInteger("Window", "Width", Bounds.Width() - (Pane > 0 ? SidePaneExtent() : 0));
  FSettings->WriteInteger("Window", "Height", Bounds.Height());
  FChart->Save(*FSettings);
  FTrigger->Save(*FSettings);
#if QSCAN_REMOTE
  FStation->Save(*FSettings);
#endif
#ifdef QSCAN_PUBLISH
  FPublish->Save(*FSettings);
#endif
  FSettings->UpdateFile();
}

void TForm1::FormDestroy(TObject* /*Sender*/) {
  // The run stops, the file is completed and synced, the settings are saved, and the board's
  // reset comes last.
  if (FSession.Running()) {
    FSession.Stop();
    FRecording->RunStopped();
    ReportRun();
  }
  // The trigger's file is completed while the recording's log still takes its events.
  if (FTrigger) FTrigger->Disarm();
#ifdef QSCAN_PUBLISH
  // After the run's last events; its goodbye to the broker goes on beside the rest of the end.
  if (FPublish) FPublish->Stop();
#endif
  ScanTimer->SetEnabled(false);
  // The chart leaves a station's source before it goes.
  if (StationSource()) FChart->SetSource(FLive);
  StopRecording();
  SaveSettings();
  FSession.Shutdown();
}

// ---- Triggered recording and rotation ----

void TForm1::RotationItemClick(TObject* /*Sender*/) { FRecording->EditRotation(); }

void TForm1::TriggerItemClick(TObject* /*Sender*/) { FTrigger->Edit(FLive.Table()); }

std::string TForm1::RecordPanelText() const {
  const std::string Record = FRecording->PanelText();
  const std::string Trigger = FTrigger ? FTrigger->PanelText() : std::string();
  if (Trigger.empty()) return Record;
  return Record.empty() ? Trigger : Record + "; " + Trigger;
}

// ---- A remote station ----

void TForm1::ConnectStationItemClick(TObject* /*Sender*/) {
#if QSCAN_REMOTE
  FStation->Choose();
#endif
}

const TScanSource* TForm1::StationSource() const {
#if QSCAN_REMOTE
  return FStation ? FStation->Remote() : nullptr;
#else
  return nullptr;
#endif
}

void TForm1::ShowStationReadings() {
#if QSCAN_REMOTE
  const TRemoteSource* Remote = FStation->Remote();
  if (!Remote) return;
  FStationRows = true;
  const TChannelTable& Table = Remote->Table();
  const TChannelTable Plain;
  for (int C = 0; C < ChannelCount; ++C) {
    const auto Index = static_cast<std::size_t>(C);
    RowPanels[C]->SetVisible(Table.Setup(C).Shown);
    // The station sends each value in its unit already: its table here has no scaling.
    const double Value = Remote->Latest()[Index];
    const bool Written = Remote->LatestWritten().Test(C);
    TChannelReadout Row;
    TLimitState Limit = lsNone;
    TableReadoutOf(Table, C, Value, Written, FDecimalSeparator, Row, Limit);
    if (Limit == lsAbove) Row.Caption += " \u25B2";
    if (Limit == lsBelow) Row.Caption += " \u25BC";
    // The bar keeps to volts, as the station's own table scaled them.
    TChannelReadout Bar;
    TLimitState Unused = lsNone;
    TableReadoutOf(Plain, C, Remote->ToVolts(C, Value), Written, FDecimalSeparator, Bar, Unused);
    RowLabels[C]->SetCaption(Row.Caption);
    RowBars[C]->SetPosition(Bar.Position);
    if (Limit != FLimits[Index] || FAlarmNoted[Index]) {
      FLimits[Index] = Limit;
      FAlarmNoted[Index] = false;
      RowPanels[C]->SetAccessibleNote(std::string(LimitText(Limit)));
    }
  }
#endif
}

void TForm1::ShowLiveRows() {
  FStationRows = false;
  const TChannelTable& Table = FLive.Table();
  for (int C = 0; C < ChannelCount; ++C) RowPanels[C]->SetVisible(Table.Setup(C).Shown);
  if (FAnyReadings) {
    ShowReadings();
    return;
  }
  for (int C = 0; C < ChannelCount; ++C) {
    RowLabels[C]->SetCaption("");
    RowBars[C]->SetPosition(0);
    FLimits[static_cast<std::size_t>(C)] = lsNone;
    RowPanels[C]->SetAccessibleNote("");
  }
}

// ---- Publishing ----

void TForm1::PublishItemClick(TObject* /*Sender*/) {
#ifdef QSCAN_PUBLISH
  FPublish->Edit(FLive.Table());
#else
  ShowMessageBox(this, "Publish", "This build cannot publish: it has no broker client library.",
                 mtInformation);
#endif
}
