#include "RecordingController.h"

#include "ChannelTable.h"
#include "Classes.h"
#include "Dialogs.h"
#include "Forms.h"
#include "IniFiles.h"
#include "PathText.h"
#include "RecordingMeta.h"
#include "TableColumns.h"

namespace {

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

TRecordingController::TRecordingController(TForm& Form, TScanSession& Session,
                                           TMainThreadQueue& MainThread, std::string Program,
                                           std::filesystem::path Library)
    : FForm(Form),
      FSession(Session),
      FMainThread(MainThread),
      FProgram(std::move(Program)),
      FLibrary(std::move(Library)) {}

TRecordingController::~TRecordingController() {
  if (Recording()) FSession.Detach(*FRecording);
}

bool TRecordingController::Start(const std::string& Path, TRowFormat Format,
                                 const TChannelTable& Table) {
  Stop();
  TTableColumns Columns = ColumnsOf(Table, AllChannels(), false);
  auto Recording =
      std::make_unique<TRecordingSink>(TRowFormatter(std::move(Columns.Rows), Format, false));
  // What the header cannot say goes beside the file first, as the recorder writes it.
  const TRecordingMeta Meta = RecordingMetaOf(
      FProgram, FSession.BringUp(), PathText(FLibrary),
      FSession.Running() ? std::optional(std::chrono::duration_cast<std::chrono::microseconds>(
                               FSession.Interval()))
                         : std::nullopt,
      std::chrono::system_clock::now(), Format, std::move(Columns.Meta));
  std::string MetaError;
  if (!WriteMeta(Path, Meta, MetaError) ||
      !Recording->Start(Path, [this] { FMainThread.Queue([this] { Failed(); }); })) {
    const std::string Error = MetaError.empty() ? Recording->Writer().ErrorText() : MetaError;
    FEnded = "Not recording: " + Error;
    Changed();
    ShowMessageBox(&FForm, "Record to file", Error, mtError);
    return false;
  }
  FRecording = std::move(Recording);
  FSession.Attach(*FRecording);
  // The dialog offers the last folder and format next time, and after a restart.
  FFolder = PathText(PathFromText(Path).parent_path());
  FFormat = Format;
  Changed();
  return true;
}

void TRecordingController::Stop() {
  if (!Recording()) return;
  FSession.Detach(*FRecording);  // completes and syncs the file
  const TRecordingWriter& Writer = FRecording->Writer();
  const std::string Rows = std::to_string(Writer.RowsWritten()) + " rows";
  FEnded = FRecording->Completed()
               ? "Recorded " + Writer.Name() + ": " + Rows
               : "Recording stopped: " + Writer.ErrorText() + " (" + Rows + " kept)";
  Changed();
}

void TRecordingController::CheckRows() {
  // A row the writer refused; one it failed to write is reported from its own thread.
  if (Recording() && FRecording->Failed()) Failed();
}

void TRecordingController::Failed() {
  // Reported once, by whichever of the writer and the window saw the failure first.
  if (!Recording() || !FRecording->Failed()) return;
  Stop();
  ShowMessageBox(&FForm, "Recording stopped", FRecording->Writer().ErrorText(), mtError);
}

std::string TRecordingController::PanelText() const {
  if (!Recording()) return FEnded;
  const TRecordingWriter& Writer = FRecording->Writer();
  return "Recording " + PathText(PathFromText(Writer.Name()).filename()) + ": " +
         std::to_string(Writer.RowsWritten()) + " rows";
}

void TRecordingController::Choose(const TChannelTable& Table) {
  TSaveDialog Dialog(nullptr);
  Dialog.Title = "Record to file";
  Dialog.Filter = RecordFilter;
  Dialog.FilterIndex = FFormat == rfJsonLines ? 2 : 1;
  Dialog.InitialDir = FFolder;
  if (!Dialog.Execute(&FForm)) return;
  const TRowFormat Chosen = Dialog.FilterIndex == 2 ? rfJsonLines : rfCsv;
  Start(Dialog.FileName, FormatOfFile(Dialog.FileName, Chosen), Table);
}

void TRecordingController::Load(const TIniFile& Settings) {
  FFolder = Settings.ReadString("Record", "Folder", "");
  FFormat = Settings.ReadString("Record", "Format", "csv") == "jsonl" ? rfJsonLines : rfCsv;
}

void TRecordingController::Save(TIniFile& Settings) const {
  Settings.WriteString("Record", "Folder", FFolder);
  Settings.WriteString("Record", "Format", FFormat == rfJsonLines ? "jsonl" : "csv");
}
