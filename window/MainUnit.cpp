#include "MainUnit.h"

#include "AboutText.h"
#include "ArgumentValues.h"
#include "ChannelReadout.h"
#include "ChannelsDialog.h"
#include "Dialogs.h"
#include "LibraryBinding.h"
#include "PathText.h"
#include "RecordingMeta.h"
#include "RunSummary.h"
#include "SysUtils.h"
#include "SystemFile.h"
#include "TableColumns.h"
#include "TableFile.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

// The text of MainUnit.dfm, built into the program.
extern const char* const MainUnitDescription;

namespace {

constexpr const char* ApplicationName = "quillonscan";
constexpr const char* RecordFilter = "CSV (*.csv)|*.csv|JSON Lines (*.jsonl)|*.jsonl|";

// The format a file's extension names, else the one chosen in the dialog.
TRowFormat FormatOfFile(const std::string& Path, TRowFormat Chosen) {
  const std::string Extension = PathText(PathFromText(Path).extension());
  if (Extension == ".csv") return rfCsv;
  if (Extension == ".jsonl" || Extension == ".json") return rfJsonLines;
  return Chosen;
}

// "-10 10" or "-10;10": the bottom and the top of an axis, the bottom below the top.
bool ParseAxisRange(std::string Text, double& Lo, double& Hi) {
  while (!Text.empty() && Text.front() == ' ') Text.erase(0, 1);
  const std::size_t Space = Text.find_first_of(" ;");
  if (Space == std::string::npos) return false;
  std::string Rest = Text.substr(Space + 1);
  while (!Rest.empty() && (Rest.front() == ' ' || Rest.front() == ';')) Rest.erase(0, 1);
  while (!Rest.empty() && Rest.back() == ' ') Rest.pop_back();
  const std::optional<double> Bottom = ParseRangeValue(Text.substr(0, Space));
  const std::optional<double> Top = ParseRangeValue(Rest);
  if (!Bottom.has_value() || !Top.has_value() || !(*Bottom < *Top)) return false;
  Lo = Bottom.value();
  Hi = Top.value();
  return true;
}

std::vector<int> AllChannels() {
  std::vector<int> Channels(ChannelCount);
  for (int C = 0; C < ChannelCount; ++C) Channels[static_cast<std::size_t>(C)] = C;
  return Channels;
}

}  // namespace

// The session's time: the steady clock, or the tests' own.
class TForm1::TFormClock final : public TSessionClock {
 public:
  std::function<TClock::time_point()> NowOf = [] { return TClock::now(); };

  TClock::time_point Now() override { return NowOf(); }
  std::chrono::system_clock::time_point UtcNow() override {
    return std::chrono::system_clock::now();
  }
  // The window never waits: its timer wakes it at the next slot.
  void SleepUntil(TClock::time_point) override {}
};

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
      FLibraryPath(std::move(LibraryPath)) {
  FSession.SetInterval(std::chrono::milliseconds(1000));
  if (!SettingsFile.empty()) FSettings = std::make_unique<TIniFile>(SettingsFile);
}

TForm1::~TForm1() = default;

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
  Bindings.Field("StatusBar", StatusBar);
  Bindings.Field("ScanTimer", ScanTimer);
  Bindings.Field("ViewTimer", ViewTimer);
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
  Bindings.Method("ScanTimerTimer", [this](TObject* Sender) { ScanTimerTimer(Sender); });
  Bindings.Method("ViewTimerTimer", [this](TObject* Sender) { ViewTimerTimer(Sender); });
  Bindings.Method("FormDestroy", [this](TObject* Sender) { FormDestroy(Sender); });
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
  FMainThread = new TMainThreadQueue(this);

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
  FSession.Attach(FStatistics);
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
  // A row the writer refused; one it failed to write is reported from its own thread.
  if (Recording() && FRecording->Failed()) RecordingFailed();
}

void TForm1::ShowReadings() {
  FReadingsNew = false;
  int OutOfLimits = 0;
  for (int C = 0; C < ChannelCount; ++C) {
    const auto Index = static_cast<std::size_t>(C);
    TChannelReadout& Channel = FScan.Channels[Index];
    TLimitState Limit = lsNone;
    TableReadoutOf(FTable, C, FReadings[Index], FWritten.Test(C), FDecimalSeparator, Channel,
                   Limit);
    // Beyond a limit the row shows a mark, and a screen reader says which limit.
    if (Limit == lsAbove) Channel.Caption += " \u25B2";
    if (Limit == lsBelow) Channel.Caption += " \u25BC";
    if (Limit == lsAbove || Limit == lsBelow) ++OutOfLimits;
    RowLabels[C]->SetCaption(Channel.Caption);
    RowBars[C]->SetPosition(Channel.Position);
    if (Limit != FLimits[Index]) {
      FLimits[Index] = Limit;
      RowPanels[C]->SetAccessibleNote(std::string(LimitText(Limit)));
    }
  }
  if (OutOfLimits != FOutOfLimits) {
    FOutOfLimits = OutOfLimits;
    ShowRunState();
  }
  // At the rows' own rate: after a press, or at most once per ViewTimer interval.
  if (FStatisticsView && FStatisticsView->Showing() && !FPlayback)
    FStatisticsView->Update(FStatistics, FTable, FDecimalSeparator);
}

void TForm1::ApplyTable() {
  for (int C = 0; C < ChannelCount; ++C) RowPanels[C]->SetVisible(FTable.Setup(C).Shown);
  if (FAnyReadings) ShowReadings();
  if (FStatisticsView && FStatisticsView->Showing() && !FPlayback)
    FStatisticsView->Update(FStatistics, FTable, FDecimalSeparator);
  if (FChart) {
    FChart->View().TableChanged();
    FChart->Changed();
  }
}

std::string TForm1::TableFileName() const {
  if (!FSettings) return {};
  return PathText(PathFromText(FSettings->FileName()).parent_path() / "quillonscan-channels.csv");
}

void TForm1::SetChannelTable(const TChannelTable& Table) {
  FTable = Table;
  ApplyTable();
  std::string Error;
  if (const std::string File = TableFileName();
      !File.empty() && !WriteTableFile(File, FTable, Error))
    ShowMessageBox(this, "Channels", Error, mtError);
}

void TForm1::ScanButtonClick(TObject* /*Sender*/) {
  if (FPlayback) return;
  const TScanFrame& Frame = FSession.Press();
  ScanMade(Frame);
  if (Frame.Ok) ShowReadings();
  if (Recording()) ShowRunState();
}

void TForm1::RunItemClick(TObject* /*Sender*/) {
  if (FSession.Running())
    StopRun();
  else
    StartRun();
}

void TForm1::StartRun() {
  // The first scan is due at once.
  if (FPlayback || !FSession.StartRun()) return;
  // The chart does not join the new run's first scan to the last one before it.
  if (FHistorySink) FHistorySink->Begin(0);
  UpdateMenuState();
  TimedScan();
}

void TForm1::ReportRun() const {
  ::ReportRun({ApplicationName, "", FSession.Tally(), std::nullopt,
               std::chrono::duration_cast<std::chrono::milliseconds>(FSession.Plan().Interval)});
}

void TForm1::StopRun() {
  if (!FSession.Running()) return;
  FSession.Stop();
  // Nor a press after it to the run's last scan.
  if (FHistorySink) FHistorySink->Begin(0);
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
  ScanTimer->SetInterval(
      static_cast<int>(std::max<std::chrono::milliseconds::rep>(1, Wait.count())));
  ScanTimer->SetEnabled(true);
}

void TForm1::ScanTimerTimer(TObject* /*Sender*/) {
  // One wake per scan: the timer is armed again for the next slot once this scan is done.
  ScanTimer->SetEnabled(false);
  if (FSession.Running()) TimedScan();
}

void TForm1::TimedScan() {
  // Nothing is made before the slot: an early wake only waits on.
  if (const TScanFrame* Frame = FSession.Serve()) {
    ScanMade(*Frame);
    // The rows and the status bar follow the newest scan at most once per ViewTimer interval:
    // scans between two showings are read but not shown, so a fast interval queues no painting.
    FViewPending = true;
    if (!ViewTimer->Enabled()) {
      ShowView();
      ViewTimer->SetEnabled(true);
    }
  }
  if (FSession.Running()) ArmScanTimer(FSession.NextStart());
}

void TForm1::ShowView() {
  FViewPending = false;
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
  // While a recording is open, the panel names it instead.
  if (FPlayback) {
    const std::size_t Scans = FPlayback->History->Size();
    Text = "Playing back " + PathText(PathFromText(FPlaybackPath).filename()) + ": " +
           std::to_string(Scans) + (Scans == 1 ? " scan" : " scans");
  }
  StatusBar->SetPanelText(RunPanel, Text);
  if (Recording()) {
    const TRecordingWriter& Writer = FRecording->Writer();
    StatusBar->SetPanelText(RecordPanel, "Recording " +
                                             PathText(PathFromText(Writer.Name()).filename()) +
                                             ": " + std::to_string(Writer.RowsWritten()) + " rows");
  }
}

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

void TForm1::IntervalItemClick(TObject* /*Sender*/) {
  std::string Text = IntervalText(Interval());
  for (;;) {
    if (!InputQuery(this, "Interval", "Scan every (10 ms to 60 s, e.g. 250ms, 1s, 1.5s):", Text))
      return;
    std::string Compact = Text;
    std::erase(Compact, ' ');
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
  if (FPlayback)
    FStatisticsView->Update(FPlaybackStatistics, FPlaybackTable, FDecimalSeparator);
  else
    FStatisticsView->Update(FStatistics, FTable, FDecimalSeparator);
}

void TForm1::ResetStatistics() {
  // A recording's figures are the file's; Reset clears the live ones only.
  FStatistics.Reset();
  if (FStatisticsView && !FPlayback)
    FStatisticsView->Update(FStatistics, FTable, FDecimalSeparator);
}

void TForm1::ChannelsItemClick(TObject* /*Sender*/) {
  TChannelTable Table = FTable;
  const std::string File = TableFileName();
  const std::string Folder =
      File.empty() ? FRecordFolder : PathText(PathFromText(File).parent_path());
  if (EditChannelTable(this, Table, Folder) && !(Table == FTable)) SetChannelTable(Table);
}

// ---- Recording ----

bool TForm1::StartRecording(const std::string& Path, TRowFormat Format) {
  StopRecording();
  TTableColumns Columns = ColumnsOf(FTable, AllChannels(), false);
  auto Recording =
      std::make_unique<TRecordingSink>(TRowFormatter(std::move(Columns.Rows), Format, false));
  // What the header cannot say goes beside the file first, as the recorder writes it.
  TRecordingMeta Meta;
  Meta.Program = std::string(ApplicationName) + " " + QSCAN_VERSION;
  const TBringUpResult& BringUp = FSession.BringUp();
  Meta.ProductId = BringUp.ProductId;
  Meta.DeviceIndex = BringUp.DeviceIndex;
  Meta.Library = PathText(FLibraryPath);
  if (FSession.Running()) Meta.Interval = Interval();
  Meta.Started = std::chrono::system_clock::now();
  Meta.Format = Format;
  Meta.Columns = std::move(Columns.Meta);
  for (TColumnMeta& Column : Meta.Columns)
    if (BringUp.Ranges) Column.Range = (*BringUp.Ranges)[static_cast<std::size_t>(Column.Channel)];
  std::string MetaError;
  if (!WriteMeta(Path, Meta, MetaError) ||
      !Recording->Start(Path, [this] { FMainThread->Queue([this] { RecordingFailed(); }); })) {
    const std::string Error = MetaError.empty() ? Recording->Writer().ErrorText() : MetaError;
    StatusBar->SetPanelText(RecordPanel, "Not recording: " + Error);
    ShowMessageBox(this, "Record to file", Error, mtError);
    UpdateMenuState();
    return false;
  }
  FRecording = std::move(Recording);
  FSession.Attach(*FRecording);
  // The dialog offers the last folder and format next time, and after a restart.
  FRecordFolder = PathText(PathFromText(Path).parent_path());
  FRecordFormat = Format;
  UpdateMenuState();
  ShowRunState();
  return true;
}

void TForm1::StopRecording() {
  if (!Recording()) return;
  FSession.Detach(*FRecording);  // completes and syncs the file
  const TRecordingWriter& Writer = FRecording->Writer();
  const std::string Rows = std::to_string(Writer.RowsWritten()) + " rows";
  StatusBar->SetPanelText(
      RecordPanel, FRecording->Completed()
                       ? "Recorded " + Writer.Name() + ": " + Rows
                       : "Recording stopped: " + Writer.ErrorText() + " (" + Rows + " kept)");
  UpdateMenuState();
}

void TForm1::RecordingFailed() {
  // Reported once, by whichever of the writer and the window saw the failure first.
  if (!Recording() || !FRecording->Failed()) return;
  StopRecording();
  ShowMessageBox(this, "Recording stopped", FRecording->Writer().ErrorText(), mtError);
}

void TForm1::RecordItemClick(TObject* /*Sender*/) {
  TSaveDialog Dialog(nullptr);
  Dialog.Title = "Record to file";
  Dialog.Filter = RecordFilter;
  Dialog.FilterIndex = FRecordFormat == rfJsonLines ? 2 : 1;
  Dialog.InitialDir = FRecordFolder;
  if (!Dialog.Execute(this)) return;
  const TRowFormat Chosen = Dialog.FilterIndex == 2 ? rfJsonLines : rfCsv;
  StartRecording(Dialog.FileName, FormatOfFile(Dialog.FileName, Chosen));
}

void TForm1::StopRecordingItemClick(TObject* /*Sender*/) { StopRecording(); }

void TForm1::UpdateMenuState() {
  RunItem->SetCaption(FSession.Running() ? "S&top" : "&Run");
  // While a recording is open, live scanning waits.
  const bool Live = FPlayback == nullptr;
  RunItem->SetEnabled(FSession.BoardUp() && Live);
  ScanItem->SetEnabled(Live);
  RecordItem->SetEnabled(FSession.BoardUp() && !Recording() && Live);
  StopRecordingItem->SetEnabled(Recording());
  CloseRecordingItem->SetEnabled(!Live);
  const bool Chart = ChartShown();
  ChartItem->SetChecked(Chart);
  WallClockItem->SetChecked(FChartSettings.WallClock);
  for (TMenuItem* Item : {PauseItem, ZoomInItem, ZoomOutItem, LiveItem}) Item->SetEnabled(Chart);
  PauseItem->SetChecked(Chart && !FChart->View().Live());
}

void TForm1::AboutItemClick(TObject* /*Sender*/) {
  ShowMessageBox(this, "About QUILLON Scan", AboutText(QSCAN_VERSION, FLibraryPath), mtInformation);
}

// ---- Chart ----

void TForm1::EnsureChart() {
  if (FChart) return;
  FHistory = std::make_unique<TScanHistory>(TScanHistory::LiveChannels, TScanHistory::LiveScans);
  FHistorySink = std::make_unique<THistorySink>(*FHistory, FClock->Now());
  FSession.Attach(*FHistorySink);
  FChart = new TChartPane(this);
  FChart->View().SetSettings(FChartSettings);
  FChart->View().SetLocalOffsetMinutes(LocalUtcOffsetMinutes());
  FChart->OnSettingsChanged = [this] {
    FChartSettings.SpanUs = FChart->View().Settings().SpanUs;
    UpdateMenuState();
  };
  FChart->Pane()->SetWidth(FChartWidth);
  if (FPlayback)
    ShowPlaybackState();
  else
    ChartSourceLive();
}

void TForm1::ChartSourceLive() {
  TChartSource Source;
  Source.History = FHistory.get();
  Source.Table = &FTable;
  Source.Column = TChartSource::Identity();
  FChart->View().SetSettings(FChartSettings);
  FChart->SetSource(Source, false);
}

void TForm1::SetChartShown(bool Value) {
  if (Value == ChartShown()) return;
  if (Value) EnsureChart();
  if (!Value) FChartWidth = FChart->Pane()->Width();
  FChart->SetShown(Value);
  UpdateMenuState();
}

void TForm1::SetChartSettings(const TChartSettings& Settings) {
  FChartSettings = Settings;
  if (!FChart) return;
  // A recording keeps its place in the file.
  FChart->View().SetSettings(FPlayback ? PlaybackChartSettings() : FChartSettings);
  FChart->Changed();
  UpdateMenuState();
}

TChartSettings TForm1::PlaybackChartSettings() const {
  // The charted channels the file has; else its first columns.
  TChartSettings Settings = FChartSettings;
  std::erase_if(Settings.Traces, [this](const TChartChannel& Trace) {
    return FPlaybackColumns[static_cast<std::size_t>(Trace.Channel)] < 0;
  });
  if (Settings.Traces.empty())
    for (int C = 0; C < ChannelCount && Settings.Traces.size() < 16; ++C)
      if (FPlaybackColumns[static_cast<std::size_t>(C)] >= 0) Settings.Traces.push_back({C});
  return Settings;
}

void TForm1::ChartItemClick(TObject* /*Sender*/) { SetChartShown(!ChartShown()); }

void TForm1::ChartChannelsItemClick(TObject* /*Sender*/) {
  const TChannelTable& Table = FPlayback ? FPlaybackTable : FTable;
  std::string Text;
  for (const TChartChannel& Trace : FChartSettings.Traces) {
    if (!Text.empty()) Text += ",";
    Text += Table.ColumnName(Trace.Channel) == "ch" + std::to_string(Trace.Channel)
                ? std::to_string(Trace.Channel)
                : Table.ColumnName(Trace.Channel);
  }
  for (;;) {
    if (!InputQuery(
            this, "Chart channels",
            "Channels to chart, at most 16 (numbers, ranges or names, e.g. 0-3,Inlet):", Text))
      return;
    std::vector<int> Channels;
    std::string Error;
    std::string Compact = Text;
    if (!ParseChannels(Compact, Channels, Error,
                       [&Table](std::string_view Name) { return Table.Find(Name); })) {
      ShowMessageBox(this, "Chart channels", Text + ": " + Error, mtWarning);
      continue;
    }
    if (Channels.size() > static_cast<std::size_t>(TChartSettings::MaxTraces)) {
      ShowMessageBox(this, "Chart channels", "The chart shows at most 16 channels.", mtWarning);
      continue;
    }
    TChartSettings Settings = FChartSettings;
    std::vector<TChartChannel> Traces;
    for (int Channel : Channels) {
      TChartChannel Trace{Channel};
      for (const TChartChannel& Old : FChartSettings.Traces)
        if (Old.Channel == Channel) Trace = Old;
      Traces.push_back(Trace);
    }
    Settings.Traces = std::move(Traces);
    SetChartSettings(Settings);
    if (!ChartShown()) SetChartShown(true);
    return;
  }
}

void TForm1::ChartRangeItemClick(TObject* /*Sender*/) {
  // One line per charted channel: "auto", or the bottom and top of its range in its unit.
  const TChannelTable& Table = FPlayback ? FPlaybackTable : FTable;
  // The traces shown: a recording's may differ from the live ones.
  TChartSettings Settings = FPlayback && FChart ? FChart->View().Settings() : FChartSettings;
  for (TChartChannel& Trace : Settings.Traces) {
    std::string Text =
        Trace.Fixed ? RangeText(Trace.Lo) + " " + RangeText(Trace.Hi) : std::string("auto");
    for (;;) {
      const std::string Prompt = Table.Caption(Trace.Channel) + " (" +
                                 Table.Setup(Trace.Channel).Unit +
                                 "): \"auto\", or the bottom and top of the axis (e.g. -10 10):";
      if (!InputQuery(this, "Y axis", Prompt, Text)) return;
      std::string Lower = Text;
      std::erase(Lower, ' ');
      if (Lower == "auto" || Lower.empty()) {
        Trace.Fixed = false;
        break;
      }
      double Lo = 0;
      double Hi = 0;
      if (ParseAxisRange(Text, Lo, Hi)) {
        Trace.Fixed = true;
        Trace.Lo = Lo;
        Trace.Hi = Hi;
        break;
      }
      ShowMessageBox(this, "Y axis",
                     Text + ": give \"auto\" or two numbers, the bottom below the top.", mtWarning);
    }
  }
  // The answers go to the live settings' traces of the same channels.
  TChartSettings Live = FChartSettings;
  for (TChartChannel& Trace : Live.Traces)
    for (const TChartChannel& Answer : Settings.Traces)
      if (Answer.Channel == Trace.Channel) Trace = Answer;
  if (!FPlayback) Live = Settings;
  SetChartSettings(Live);
  if (FPlayback && FChart) {
    // A recording's own traces (its first columns, say) take their answers too.
    FChart->View().SetSettings(Settings);
    FChart->Changed();
  }
}

void TForm1::WallClockItemClick(TObject* /*Sender*/) {
  TChartSettings Settings = FChartSettings;
  Settings.WallClock = !Settings.WallClock;
  SetChartSettings(Settings);
}

void TForm1::PauseItemClick(TObject* /*Sender*/) {
  if (!ChartShown()) return;
  FChart->View().TogglePause();
  FChart->Changed();
  UpdateMenuState();
}

void TForm1::ZoomInItemClick(TObject* /*Sender*/) {
  if (!ChartShown()) return;
  FChart->View().Zoom(0.5);
  FChart->Changed();
  FChartSettings.SpanUs = FChart->View().Settings().SpanUs;
}

void TForm1::ZoomOutItemClick(TObject* /*Sender*/) {
  if (!ChartShown()) return;
  FChart->View().Zoom(2.0);
  FChart->Changed();
  FChartSettings.SpanUs = FChart->View().Settings().SpanUs;
}

void TForm1::LiveItemClick(TObject* /*Sender*/) {
  if (!ChartShown()) return;
  FChart->View().GoLive();
  FChart->Changed();
  UpdateMenuState();
}

// ---- Playback ----

bool TForm1::OpenRecording(const std::string& Path) {
  TRecordingContents Contents;
  const bool Done = RunWithProgress(this, "Open recording",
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
    ShowMessageBox(this, "Open recording",
                   Contents.Error.empty() ? Path + ": nothing could be read" : Contents.Error,
                   mtError);
    return false;
  }
  // Live scanning waits while the recording is open.
  if (!FPlayback) FResumeRun = FSession.Running();
  StopRun();
  // The chart may still show the recording open before: it goes once the chart has this one.
  const std::unique_ptr<TRecordingContents> Previous = std::move(FPlayback);
  FPlayback = std::make_unique<TRecordingContents>(std::move(Contents));
  FPlaybackPath = Path;
  FOpenFolder = PathText(PathFromText(Path).parent_path());

  // The recording's columns take their channels' places in a table of their own; a column that
  // names no channel takes the first place free.
  FPlaybackTable = TChannelTable();
  std::array<bool, ChannelCount> Taken{};
  std::vector<int> Places(FPlayback->Columns.size(), -1);
  for (std::size_t K = 0; K < Places.size(); ++K) {
    const int Channel = FPlayback->Columns[K].Channel;
    if (Channel >= 0 && Channel < ChannelCount && !Taken[static_cast<std::size_t>(Channel)]) {
      Places[K] = Channel;
      Taken[static_cast<std::size_t>(Channel)] = true;
    }
  }
  for (std::size_t K = 0; K < Places.size(); ++K)
    for (int C = 0; Places[K] < 0 && C < ChannelCount; ++C)
      if (!Taken[static_cast<std::size_t>(C)]) {
        Places[K] = C;
        Taken[static_cast<std::size_t>(C)] = true;
      }
  for (int C = 0; C < ChannelCount; ++C) {
    TChannelSetup Hidden = FPlaybackTable.Setup(C);
    Hidden.Shown = false;
    FPlaybackTable.Set(C, Hidden);
  }
  FPlaybackStatistics.Reset();
  const TScanHistory& History = *FPlayback->History;
  const int64_t First = History.Empty() ? 0 : History.TimeUs(History.FirstScan());
  const int64_t Last = History.Empty() ? 0 : History.TimeUs(History.EndScan() - 1);
  for (std::size_t K = 0; K < Places.size(); ++K) {
    const int C = Places[K];
    if (C < 0) continue;
    TChannelSetup Setup = FPlayback->Columns[K].Setup;
    Setup.Shown = true;
    if (!FPlaybackTable.Set(C, Setup).empty()) {
      // A name the table refuses (a copy, a number) is shown without it.
      Setup.Name.clear();
      if (!FPlaybackTable.Set(C, Setup).empty()) {
        Setup = TChannelSetup();
        FPlaybackTable.Set(C, Setup);
      }
    }
    FPlaybackStatistics.Set(C, History.Statistics(static_cast<int>(K), First, Last + 1));
  }
  FPlaybackColumns.fill(-1);
  for (std::size_t K = 0; K < Places.size(); ++K)
    if (Places[K] >= 0) FPlaybackColumns[static_cast<std::size_t>(Places[K])] = static_cast<int>(K);

  ShowPlaybackState();
  if (!ChartShown()) SetChartShown(true);
  if (FStatisticsView && FStatisticsView->Showing())
    FStatisticsView->Update(FPlaybackStatistics, FPlaybackTable, FDecimalSeparator);
  UpdateMenuState();
  if (!FPlayback->Note.empty()) ShowMessageBox(this, "Open recording", FPlayback->Note, mtWarning);
  return true;
}

void TForm1::ShowPlaybackState() {
  if (!FChart) {
    ShowRunState();
    return;
  }
  if (!FPlayback) {
    ChartSourceLive();
  } else {
    TChartSource Source;
    Source.History = FPlayback->History.get();
    Source.Table = &FPlaybackTable;
    Source.Column = FPlaybackColumns;
    const TScanHistory& History = *FPlayback->History;
    Source.OriginUs = History.Empty() ? 0 : History.TimeUs(History.FirstScan());
    FChart->View().SetSettings(PlaybackChartSettings());
    FChart->SetSource(Source, true);
  }
  ShowRunState();
}

void TForm1::CloseRecording() {
  if (!FPlayback) return;
  FPlayback.reset();
  FPlaybackTable = TChannelTable();
  ShowPlaybackState();
  if (FStatisticsView && FStatisticsView->Showing())
    FStatisticsView->Update(FStatistics, FTable, FDecimalSeparator);
  UpdateMenuState();
  if (FResumeRun) StartRun();
  FResumeRun = false;
  ShowRunState();
}

void TForm1::OpenRecordingItemClick(TObject* /*Sender*/) {
  TOpenDialog Dialog(nullptr);
  Dialog.Title = "Open recording";
  Dialog.Filter = "Recordings (*.csv;*.jsonl;*.json)|*.csv;*.jsonl;*.json|All files (*)|*|";
  Dialog.InitialDir = FOpenFolder.empty() ? FRecordFolder : FOpenFolder;
  if (!Dialog.Execute(this)) return;
  OpenRecording(Dialog.FileName);
}

void TForm1::CloseRecordingItemClick(TObject* /*Sender*/) { CloseRecording(); }

// ---- Settings ----

void TForm1::LoadSettings() {
  if (!FSettings) return;
  // The channel table is a file of its own, which the command-line recorder can read too.
  if (const std::string File = TableFileName(); TSystemFile::Exists(File)) {
    std::string Error;
    TChannelTable Table;
    if (ReadTableFile(File, Table, Error))
      FTable = Table;
    else
      std::fprintf(stderr, "%s: %s; the channels are shown as plain volts\n", ApplicationName,
                   Error.c_str());
    ApplyTable();
  }
  const int Interval = FSettings->ReadInteger("Run", "IntervalMs", 1000);
  if (!SetInterval(std::chrono::milliseconds(Interval)))
    FSession.SetInterval(std::chrono::milliseconds(1000));
  FRecordFolder = FSettings->ReadString("Record", "Folder", "");
  FRecordFormat = FSettings->ReadString("Record", "Format", "csv") == "jsonl" ? rfJsonLines : rfCsv;
  const int Left = FSettings->ReadInteger("Window", "Left", -1);
  const int Top = FSettings->ReadInteger("Window", "Top", -1);
  const int Width = FSettings->ReadInteger("Window", "Width", 0);
  const int Height = FSettings->ReadInteger("Window", "Height", 0);
  // Only a plausible place: on the screen's side of the origin, big enough to use; fitted to
  // the screen it opens on, which may be smaller than the one it was saved on.
  // The width is the rows' own; the chart, when it comes back, adds its width.
  const int ChartWidth = FSettings->ReadInteger("Chart", "Shown", 0) != 0
                             ? FSettings->ReadInteger("Chart", "Width", 0)
                             : 0;
  if (Left >= 0 && Top >= 0 && Width > 0 && Width + std::max(0, ChartWidth) >= 150 &&
      Height >= 150 && Width <= 16384 && Height <= 16384)
    RestoreBounds(Left, Top, Width, Height);

  // The chart: what it shows, its span and its place; shown as it was left.
  TChartSettings Chart;
  if (!Chart.Read(FSettings->ReadString("Chart", "Channels", Chart.ChannelsText()),
                  FSettings->ReadString("Chart", "Fixed", "")))
    Chart = TChartSettings();
  Chart.SpanUs = TChartSettings::ClampSpan(
      int64_t{FSettings->ReadInteger("Chart", "SpanMs", static_cast<int>(Chart.SpanUs / 1000))} *
      1000);
  Chart.WallClock = FSettings->ReadInteger("Chart", "WallClock", 0) != 0;
  FChartSettings = Chart;
  FChartWidth =
      std::clamp(FSettings->ReadInteger("Chart", "Width", TChartPane::DefaultWidth), 100, 8000);
  if (FSettings->ReadInteger("Chart", "Shown", 0) != 0) SetChartShown(true);
}

void TForm1::SaveSettings() {
  if (!FSettings) return;
  FSettings->WriteInteger("Run", "IntervalMs", static_cast<int>(Interval().count()));
  FSettings->WriteString("Record", "Folder", FRecordFolder);
  FSettings->WriteString("Record", "Format", FRecordFormat == rfJsonLines ? "jsonl" : "csv");
  const TRect Bounds = ScreenBounds();
  // The window's width without the chart beside it, which comes back with its own width.
  const int Pane = ChartShown() ? SidePaneWidth() : 0;
  if (ChartShown()) FChartWidth = Pane;
  FSettings->WriteInteger("Window", "Left", Bounds.Left);
  FSettings->WriteInteger("Window", "Top", Bounds.Top);
  FSettings->WriteInteger("Window", "Width", Bounds.Width() - (Pane > 0 ? SidePaneExtent() : 0));
  FSettings->WriteInteger("Window", "Height", Bounds.Height());
  FSettings->WriteInteger("Chart", "Shown", ChartShown() ? 1 : 0);
  FSettings->WriteString("Chart", "Channels", FChartSettings.ChannelsText());
  FSettings->WriteString("Chart", "Fixed", FChartSettings.FixedText());
  FSettings->WriteInteger("Chart", "SpanMs", static_cast<int>(FChartSettings.SpanUs / 1000));
  FSettings->WriteInteger("Chart", "WallClock", FChartSettings.WallClock ? 1 : 0);
  FSettings->WriteInteger("Chart", "Width", FChartWidth);
  FSettings->UpdateFile();
}

void TForm1::FormDestroy(TObject* /*Sender*/) {
  // The run stops, the file is completed and synced, the settings are saved, and the board's
  // reset comes last.
  if (FSession.Running()) {
    FSession.Stop();
    ReportRun();
  }
  ScanTimer->SetEnabled(false);
  StopRecording();
  SaveSettings();
  FSession.Shutdown();
}
