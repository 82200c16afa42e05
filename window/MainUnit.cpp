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
}

// ---- Scanning ----

void TForm1::ScanMade(const TScanFrame& Frame) {
  if (Frame.Ok) {
    FReadings = Frame.Readings;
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
    TableReadoutOf(FTable, C, FReadings[Index], FDecimalSeparator, Channel, Limit);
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
  if (FStatisticsView && FStatisticsView->Showing())
    FStatisticsView->Update(FStatistics, FTable, FDecimalSeparator);
}

void TForm1::ApplyTable() {
  for (int C = 0; C < ChannelCount; ++C) RowPanels[C]->SetVisible(FTable.Setup(C).Shown);
  if (FAnyReadings) ShowReadings();
  if (FStatisticsView && FStatisticsView->Showing())
    FStatisticsView->Update(FStatistics, FTable, FDecimalSeparator);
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
  if (!FSession.StartRun()) return;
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
  FStatisticsView->Update(FStatistics, FTable, FDecimalSeparator);
}

void TForm1::ResetStatistics() {
  FStatistics.Reset();
  if (FStatisticsView) FStatisticsView->Update(FStatistics, FTable, FDecimalSeparator);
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
  RunItem->SetEnabled(FSession.BoardUp());
  RecordItem->SetEnabled(FSession.BoardUp() && !Recording());
  StopRecordingItem->SetEnabled(Recording());
}

void TForm1::AboutItemClick(TObject* /*Sender*/) {
  ShowMessageBox(this, "About QUILLON Scan", AboutText(QSCAN_VERSION, FLibraryPath), mtInformation);
}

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
  if (Left >= 0 && Top >= 0 && Width >= 150 && Height >= 150 && Width <= 16384 && Height <= 16384)
    RestoreBounds(Left, Top, Width, Height);
}

void TForm1::SaveSettings() {
  if (!FSettings) return;
  FSettings->WriteInteger("Run", "IntervalMs", static_cast<int>(Interval().count()));
  FSettings->WriteString("Record", "Folder", FRecordFolder);
  FSettings->WriteString("Record", "Format", FRecordFormat == rfJsonLines ? "jsonl" : "csv");
  const TRect Bounds = ScreenBounds();
  FSettings->WriteInteger("Window", "Left", Bounds.Left);
  FSettings->WriteInteger("Window", "Top", Bounds.Top);
  FSettings->WriteInteger("Window", "Width", Bounds.Width());
  FSettings->WriteInteger("Window", "Height", Bounds.Height());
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
