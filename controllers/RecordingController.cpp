/*
 * Turns the session's scans into a recording on disk and keeps the status text in step with it. A
 * start ends whatever is going, builds a single-file or a rotating sink from the same table
 * columns, opens the event log and only then attaches the sink to the session. A failure reaches
 * Failed from the check after each scan or from a call the writer queues, and Failed ends in Stop.
 * The event log has its own mutex because events come from other threads; the controller's fields
 * have no lock and belong to the window's thread.
 */
#include "RecordingController.h"

#include "ChannelTable.h"
#include "Classes.h"
#include "Dialogs.h"
#include "Forms.h"
#include "IniFiles.h"
#include "NumberText.h"
#include "PathText.h"
#include "RecordDialogs.h"
#include "RecordingMeta.h"
#include "SystemFile.h"
#include "TableColumns.h"

namespace {

// The order of the entries matters: the dialog counts filters from 1, and Choose takes 2 as JSON
// Lines and anything else as CSV.
constexpr const char* RecordFilter = "CSV (*.csv)|*.csv|JSON Lines (*.jsonl)|*.jsonl|";

std::vector<int> AllChannels() {
  std::vector<int> Channels(ChannelCount);
  for (int C = 0; C < ChannelCount; ++C) Channels[static_cast<std::size_t>(C)] = C;
  return Channels;
}

// One limit of age, bytes or rows is enough to cut files. MaxFiles is left out, since it only says
// how many of the cut files stay.
bool Rotates(const TRotation& Rotation) {
  return Rotation.MaxAge || Rotation.MaxBytes || Rotation.MaxRows;
}

}  // namespace

// ---- The recording's events ----

bool TWindowEventLog::Open(const std::string& RecordingPath, std::string& Error) {
  const std::lock_guard Lock(FMutex);
  if (FOpen) FLog.Close();
  // FOpen follows this attempt alone, so after a failed Open the log gets no events and a later
  // Close has no loss to report.
  FOpen = FLog.Open(EventLogPathFor(RecordingPath), false);
  if (!FOpen) Error = FLog.ErrorText();
  return FOpen;
}

// Only the address is kept, so Target must live until Close clears it. While it is set, Hand
// passes over the window's own log.
void TWindowEventLog::ForwardTo(TEventSink& Target) {
  const std::lock_guard Lock(FMutex);
  FTarget = &Target;
}

// Reports a loss of the window's own log only; a rotated recording counts its own, which Stop asks
// it for. The log is closed before Failed is read, so that trouble met while closing can be told
// as well.
std::string TWindowEventLog::Close() {
  const std::lock_guard Lock(FMutex);
  FTarget = nullptr;
  if (!FOpen) return {};
  FLog.Close();
  FOpen = false;
  if (!FLog.Failed()) return {};
  return FLog.ErrorText() + " (" + std::to_string(FLog.Dropped()) + " events lost)";
}

// A listener set by Tap does not count, as it hears events with no recording going.
bool TWindowEventLog::IsOpen() const {
  const std::lock_guard Lock(FMutex);
  return FOpen || FTarget != nullptr;
}

void TWindowEventLog::Raise(TEventKind Kind, std::string Text) {
  TEvent Event;
  Event.Utc = std::chrono::system_clock::now();
  Event.Kind = Kind;
  Event.Text = std::move(Text);
  const std::lock_guard Lock(FMutex);
  // Stopping events name the last scan made, starting ones the next.
  const bool Stopping = Kind == TEventKind::RunStopped || Kind == TEventKind::RecordingStopped;
  // With scans 0 to 41 seen, FNext is 42: a stop is put at 41, a start at 42. While FNext is 0 a
  // stop stays at 0, where subtracting would wrap round to the largest uint64_t.
  Event.Scan = Stopping && FNext > 0 ? FNext - 1 : FNext;
  Hand(Event);
}

// The sender's own time and scan index stand, unlike in Raise, which fills them in.
void TWindowEventLog::Event(const TEvent& Event) {
  const std::lock_guard Lock(FMutex);
  Hand(Event);
}

// Hand reads FTap under this same lock, so once Tap(nullptr) has returned the former listener is
// not called again.
void TWindowEventLog::Tap(TEventSink* Listener) {
  const std::lock_guard Lock(FMutex);
  FTap = Listener;
}

// The caller holds FMutex already. The mutex is not recursive, which is why Raise and Scan come
// here and not through Event, where locking again could hang the thread.
void TWindowEventLog::Hand(const TEvent& Event) {
  if (FTarget)
    FTarget->Event(Event);
  else if (FOpen)
    FLog.Event(Event);
  if (FTap) FTap->Event(Event);
}

void TWindowEventLog::Begin(uint64_t NextIndex) {
  const std::lock_guard Lock(FMutex);
  FNext = NextIndex;
}

void TWindowEventLog::Scan(const TScanFrame& Frame) {
  const std::lock_guard Lock(FMutex);
  // Moved on for every scan, before the early return below, or later events would name an old
  // index.
  FNext = Frame.Index + 1;
  // A streak of failed scans is told once, when it forms, as the command line tells it.
  if (!FStreak.Formed(Frame)) return;
  TEvent Event;
  // Time and index are the frame's own: the clock has moved on since, and FNext already points one
  // past this scan.
  Event.Utc = Frame.CompletedUtc;
  Event.Scan = Frame.Index;
  Event.Kind = TEventKind::ScansFailing;
  Event.Text = TFailedStreak::Text(Frame);
  Hand(Event);
}

// ---- The recording ----

TRecordingController::TRecordingController(TForm& Form, TScanSession& Session,
                                           TMainThreadQueue& MainThread, std::string Program,
                                           std::filesystem::path Library)
    : FForm(Form),
      FSession(Session),
      FMainThread(MainThread),
      FProgram(std::move(Program)),
      FLibrary(std::move(Library)) {}

// Detaches only a sink still active, since Stop has detached one that ended earlier. Closing the
// events last also drops their pointer to a rotated recording before the members are destroyed.
TRecordingController::~TRecordingController() {
  if (FRecording && FRecording->Writer().Active()) FSession.Detach(*FRecording);
  if (FRotating && FRotatingActive) FSession.Detach(*FRotating);
  FSession.Detach(FEvents);
  FEvents.Close();
}

// The log may already be open when the recording itself fails to start, so it is closed here.
// FEnded is set and told before the message box, so the status text is right while the box waits.
// The result is always false, which lets a start return it directly.
bool TRecordingController::Refuse(const std::string& Error) {
  FEvents.Close();
  FEnded = "Not recording: " + Error;
  Changed();
  ShowMessageBox(&FForm, "Record to file", Error, mtError);
  return false;
}

void TRecordingController::OpenEvents(const std::string& Path) {
  // Followed from the first scan on, so the started event carries the next scan's index.
  FSession.Attach(FEvents);
  FEvents.Raise(TEventKind::RecordingStarted, Path);
}

// The stop event is raised while the log is open and still following the scans; after Close it
// would be dropped. The answer is empty or ready to append to FEnded, such as "; events: disk full
// (3 events lost)".
std::string TRecordingController::CloseEvents(uint64_t Rows, const std::string& Path) {
  FEvents.Raise(TEventKind::RecordingStopped, std::to_string(Rows) + " rows written to " + Path);
  FSession.Detach(FEvents);
  const std::string Lost = FEvents.Close();
  return Lost.empty() ? Lost : "; events: " + Lost;
}

// The new sink stays in a local until its writer has started, so a refusal on the way leaves the
// last recording's object in place. Sidecar, log and data file are opened in that order, and the
// first to fail ends the start.
bool TRecordingController::Start(const std::string& Path, TRowFormat Format,
                                 const TChannelTable& Table) {
  Stop();
  if (Rotates(FRotation)) return StartRotating(Path, Format, Table);
  TTableColumns Columns = ColumnsOf(Table, AllChannels(), false);
  auto Recording =
      std::make_unique<TRecordingSink>(TRowFormatter(std::move(Columns.Rows), Format, false));
  // What the header cannot say goes beside the file first, as the recorder writes it.
  TRecordingMeta Meta = RecordingMetaOf(
      FProgram, FSession.BringUp(), PathText(FLibrary),
      FSession.Running() ? std::optional(std::chrono::duration_cast<std::chrono::microseconds>(
                               FSession.Interval()))
                         : std::nullopt,
      std::chrono::system_clock::now(), Format, std::move(Columns.Meta));
  // A device or a pipe has no sidecar, nor a log beside it.
  const bool Logged = !TSystemFile::NotRegular(Path);
  if (Logged) Meta.Events = EventLogNameFor(Path);
  std::string MetaError;
  if (!WriteMeta(Path, Meta, MetaError)) return Refuse(MetaError);
  if (Logged && !FEvents.Open(Path, MetaError)) return Refuse(MetaError);
  // The writer calls this on its own thread, so it only queues. By the time Failed runs the
  // recording may have been stopped or replaced, and Failed checks for both.
  if (!Recording->Start(Path, [this] { FMainThread.Queue([this] { Failed(); }); }))
    return Refuse(Recording->Writer().ErrorText());
  FRecording = std::move(Recording);
  // Stop, Failed and PanelText tell the two kinds apart by which pointer is set, FRotating first.
  // A rotated recording left here would be taken for the one going.
  FRotating.reset();
  OpenEvents(Path);
  FSession.Attach(*FRecording);
  // The dialog offers the last folder and format next time, and after a restart.
  FFolder = PathText(PathFromText(Path).parent_path());
  FFormat = Format;
  Changed();
  return true;
}

bool TRecordingController::StartRotating(const std::string& Path, TRowFormat Format,
                                         const TChannelTable& Table) {
  // Columns.Meta is copied into MetaFor below and not moved, because the function may be called
  // again for each file. It holds copies of all it needs; the interval is the one at the start, so
  // a run begun later does not change it.
  TTableColumns Columns = ColumnsOf(Table, AllChannels(), false);
  const std::optional<std::chrono::microseconds> Interval =
      FSession.Running() ? std::optional(std::chrono::duration_cast<std::chrono::microseconds>(
                               FSession.Interval()))
                         : std::nullopt;
  // Each file has its own sidecar and log (StampedFile.h); the events of the window go to the
  // log of the file being written.
  auto MetaFor = [Program = FProgram, BringUp = FSession.BringUp(), Library = PathText(FLibrary),
                  Interval, Format,
                  ColumnMeta = Columns.Meta](std::chrono::system_clock::time_point Started) {
    return RecordingMetaOf(Program, BringUp, Library, Interval, Started, Format, ColumnMeta);
  };
  auto Recording = std::make_unique<TRotatingRecordingSink>(
      TRowFormatter(std::move(Columns.Rows), Format, false), Path, FRotation, std::move(MetaFor));
  if (!Recording->Start(std::chrono::system_clock::now())) return Refuse(Recording->ErrorText());
  // The sink's address stays the same when the unique_ptr is moved into FRotating below, so the
  // pointer the log keeps remains good.
  FEvents.ForwardTo(*Recording);
  OpenEvents(Path);  // after the first file's own event, in its log
  FRotating = std::move(Recording);
  FRotatingActive = true;
  FRotatingPath = Path;
  FRecording.reset();
  FSession.Attach(*FRotating);
  FFolder = PathText(PathFromText(Path).parent_path());
  FFormat = Format;
  Changed();
  return true;
}

// Detaching comes first, so the rows, files and errors read after it are final. The sink object is
// kept for PanelText's successors, RotatedFiles and the failure message, until another recording
// starts.
void TRecordingController::Stop() {
  if (!Recording()) return;
  if (FRotating) {
    FSession.Detach(*FRotating);  // completes and syncs the last file
    FRotatingActive = false;
    const std::string Rows = std::to_string(FRotating->RowsWritten()) + " rows";
    const std::string Files = std::to_string(FRotating->Files().size()) + " files";
    FEnded = FRotating->Completed() && !FRotating->Failed()
                 ? "Recorded " + FRotatingPath + " in " + Files + ": " + Rows
                 : "Recording stopped: " + FRotating->ErrorText() + " (" + Rows + " kept)";
    FEnded += CloseEvents(FRotating->RowsWritten(), FRotatingPath);
    // Read after CloseEvents, which hands the sink its last event, so the loss of that one can be
    // counted too.
    if (const uint64_t Lost = FRotating->EventsLost(); Lost > 0)
      FEnded +=
          "; events: " + FRotating->EventLogError() + " (" + std::to_string(Lost) + " events lost)";
    Changed();
    return;
  }
  FSession.Detach(*FRecording);  // completes and syncs the file
  const TRecordingWriter& Writer = FRecording->Writer();
  const std::string Rows = std::to_string(Writer.RowsWritten()) + " rows";
  FEnded = FRecording->Completed()
               ? "Recorded " + Writer.Name() + ": " + Rows
               : "Recording stopped: " + Writer.ErrorText() + " (" + Rows + " kept)";
  FEnded += CloseEvents(Writer.RowsWritten(), Writer.Name());
  Changed();
}

void TRecordingController::CheckRows() {
  // A row the writer refused; one it failed to write is reported from its own thread. A rotated
  // recording's files are looked at after each scan.
  if (Recording() && (FRecording ? FRecording->Failed() : FRotating->Failed())) Failed();
}

// A queued call that arrives late finds no recording, or a new one that has not failed, and does
// nothing. Stop runs before the message box, so a second call made while the box is up returns at
// the first check.
void TRecordingController::Failed() {
  // Reported once, by whichever of the writer and the window saw the failure first.
  if (!Recording()) return;
  if (FRotating) {
    if (!FRotating->Failed()) return;
    Stop();
    ShowMessageBox(&FForm, "Recording stopped", FRotating->ErrorText(), mtError);
    return;
  }
  if (!FRecording->Failed()) return;
  Stop();
  ShowMessageBox(&FForm, "Recording stopped", FRecording->Writer().ErrorText(), mtError);
}

std::string TRecordingController::PanelText() const {
  if (!Recording()) return FEnded;
  if (FRotating) {
    // The last name is the file being written; the chosen path stands in while there is none.
    const std::string File = FRotating->Files().empty() ? FRotatingPath : FRotating->Files().back();
    return "Recording " + PathText(PathFromText(File).filename()) + ": " +
           std::to_string(FRotating->RowsWritten()) + " rows";
  }
  const TRecordingWriter& Writer = FRecording->Writer();
  return "Recording " + PathText(PathFromText(Writer.Name()).filename()) + ": " +
         std::to_string(Writer.RowsWritten()) + " rows";
}

std::vector<std::string> TRecordingController::RotatedFiles() const {
  return FRotating ? FRotating->Files() : std::vector<std::string>();
}

// With no recording going the event reaches only the listener set by TapEvents.
void TRecordingController::RunStarted(std::chrono::steady_clock::duration Interval) {
  FEvents.Raise(TEventKind::RunStarted,
                RunPaceText(std::chrono::duration_cast<std::chrono::microseconds>(Interval)));
}

void TRecordingController::RunStopped() { FEvents.Raise(TEventKind::RunStopped, "stopped"); }

void TRecordingController::Choose(const TChannelTable& Table) {
  TSaveDialog Dialog(nullptr);
  Dialog.Title = "Record to file";
  Dialog.Filter = RecordFilter;
  Dialog.FilterIndex = FFormat == rfJsonLines ? 2 : 1;
  Dialog.InitialDir = FFolder;
  if (!Dialog.Execute(&FForm)) return;
  const TRowFormat Chosen = Dialog.FilterIndex == 2 ? rfJsonLines : rfCsv;
  Start(Dialog.FileName, RowFormatOfName(Dialog.FileName, Chosen), Table);
}

// Parses into a local, so a text at fault leaves the rotation in force untouched. Spaces are
// dropped first: "1h, 100MB" is kept as "1h,100MB". An empty text with MaxFiles 5 stores 0. Start
// reads the result, so a recording already going is not switched over.
bool TRecordingController::SetRotation(const std::string& Text, unsigned MaxFiles,
                                       std::string& Error) {
  TRotation Rotation;
  std::string Compact = Text;
  std::erase(Compact, ' ');
  if (!Compact.empty() && !ParseRotation(Compact, Rotation, Error)) return false;
  // Files are counted only where there are several.
  Rotation.MaxFiles = Compact.empty() ? 0 : MaxFiles;
  FRotation = Rotation;
  FRotationText = Compact;
  return true;
}

// The dialog's result is not needed, as SetRotation has stored the values by the time it closes.
void TRecordingController::EditRotation() {
  std::string Text = FRotationText;
  unsigned MaxFiles = FRotation.MaxFiles;
  EditRotationDialog(&FForm, Text, MaxFiles,
                     [this](const std::string& T, unsigned N, std::string& Error) {
                       return SetRotation(T, N, Error);
                     });
}

void TRecordingController::Load(const TIniFile& Settings) {
  FFolder = Settings.ReadString("Record", "Folder", "");
  FFormat = Settings.ReadString("Record", "Format", "csv") == "jsonl" ? rfJsonLines : rfCsv;
  // A rotation kept that no longer reads is none.
  const int MaxFiles = Settings.ReadInteger("Record", "MaxFiles", 0);
  std::string Error;
  // A negative count becomes 0, meaning all files, where a plain cast would make -3 a huge number.
  // SetRotation changes nothing on failure, so the fallback clears the rotation explicitly.
  if (!SetRotation(Settings.ReadString("Record", "Rotate", ""),
                   MaxFiles > 0 ? static_cast<unsigned>(MaxFiles) : 0, Error))
    SetRotation("", 0, Error);
}

void TRecordingController::Save(TIniFile& Settings) const {
  Settings.WriteString("Record", "Folder", FFolder);
  Settings.WriteString("Record", "Format", FFormat == rfJsonLines ? "jsonl" : "csv");
  Settings.WriteString("Record", "Rotate", FRotationText);
  Settings.WriteInteger("Record", "MaxFiles", static_cast<int>(FRotation.MaxFiles));
}
