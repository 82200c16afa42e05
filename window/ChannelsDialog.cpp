/*
 * Lets the user edit a channel table in a grid with one row per channel, and hands it back when OK
 * closes the dialog. The dialog works on its own copy of the table: an edited cell has its row
 * parsed and checked against the other rows, and a row that passes is stored in the copy. Rows
 * that fail are flagged, and while one is flagged neither OK nor export goes through. Import and
 * reset replace grid, copy and flags together.
 */
#include "ChannelsDialog.h"

#include "Dialogs.h"
#include "Grids.h"
#include "PathText.h"
#include "TableFile.h"

#include <charconv>
#include <cmath>
#include <optional>
#include <string_view>
#include <system_error>

namespace {

const char* const TableFilter = "Channel tables (*.csv)|*.csv|All files (*)|*|";

// to_chars gives the shortest text that reads back as the same double, with '.' in every locale,
// so ParseCell returns the value unchanged. The longest such text has 24 characters, so the buffer
// suffices and the result needs no error check.
std::string NumberText(double Value) {
  char Buffer[32];
  const auto Result = std::to_chars(Buffer, Buffer + sizeof Buffer, Value);
  return std::string(Buffer, Result.ptr);
}

// The result is a view into Text and lives no longer than it does. Text of blanks alone gives an
// empty view.
std::string_view Trimmed(std::string_view Text) {
  const auto First = Text.find_first_not_of(" \t");
  if (First == std::string_view::npos) return {};
  return Text.substr(First, Text.find_last_not_of(" \t") - First + 1);
}

// A number as typed in a cell, '.' the decimal point whatever the locale; an empty cell is no
// number. Reason says why the text is none.
std::optional<double> ParseCell(std::string_view Cell, std::string& Reason) {
  const std::string_view Text = Trimmed(Cell);
  // Reason is left as it was here, which is how CheckRow tells an empty cell from a bad one.
  if (Text.empty()) return std::nullopt;
  double Value = 0;
  const auto Result = std::from_chars(Text.data(), Text.data() + Text.size(), Value);
  // from_chars stops at the first character it can't use, so "1,5" parses as 1 with ",5" left
  // over. Without this test it would pass as 1; with it the user gets the hint about the decimal
  // point. "1e999" is read to its end and reported as out of range.
  const bool Whole = Result.ptr == Text.data() + Text.size();
  if (Whole && Result.ec == std::errc::result_out_of_range)
    Reason = "\"" + std::string(Text) + "\" is out of range";
  else if (!Whole || Result.ec != std::errc())
    Reason = "\"" + std::string(Text) + "\" is not a number" +
             (Text.find(',') != std::string_view::npos ? " (the decimal point is \".\")" : "");
  else
    return Value;
  return std::nullopt;
}

TChannelsColumn ColumnOf(TSetupField Field) {
  switch (Field) {
    case sfName:
      return ccName;
    case sfUnit:
      return ccUnit;
    case sfScale:
      return ccScale;
    case sfOffset:
      return ccOffset;
    case sfLow:
      return ccLow;
    case sfHigh:
      return ccHigh;
    case sfChannel:
      break;
  }
  return ccChannel;
}

// In the order of TChannelsColumn: ShowFaults looks up a title by its column number.
const char* const ColumnTitles[] = {"Channel", "Name", "Unit", "Scale",
                                    "Offset",  "Low",  "High", "Shown"};

}  // namespace

// Table is assigned after OK alone; on Cancel it keeps its contents and the result is false.
bool EditChannelTable(TForm* Parent, TChannelTable& Table, const std::string& Folder) {
  TChannelsDialog Dialog(Table, Folder);
  if (!Dialog.Execute(Parent)) return false;
  Table = Dialog.Table();
  return true;
}

TChannelsDialog::TChannelsDialog(const TChannelTable& Table, std::string Folder)
    : TComponent(nullptr),
      FDialog(new TGridDialog(this)),
      FFaulty(ChannelCount, false),
      FFolder(std::move(Folder)) {
  FDialog->SetCaption("Channels");
  TStringGrid& Cells = Grid();
  Cells.SetColumns({std::begin(ColumnTitles), std::end(ColumnTitles)});
  Cells.SetColumnKind(ccChannel, gcReadOnly);
  Cells.SetColumnKind(ccShown, gcCheckBox);
  Cells.SetRowCount(ChannelCount);
  for (int Channel = 0; Channel < ChannelCount; ++Channel)
    Cells.SetCell(Channel, ccChannel, std::to_string(Channel));
  Cells.OnCellChanged = [this](int Row, int Column) { CellChanged(Row, Column); };
  // In the order of TChannelsButton.
  FDialog->AddButton("&Import...", [this](TObject*) { ImportClick(); });
  FDialog->AddButton("&Export...", [this](TObject*) { ExportClick(); });
  FDialog->AddButton("&Reset to default", [this](TObject*) { Reset(); });
  FDialog->AddButton("OK", [this](TObject*) {
    // Checked here too, so that closing with OK does not rest on the button being disabled.
    if (!HasFaults()) FDialog->CloseModal(true);
  });
  FDialog->AddButton("Cancel", [this](TObject*) { FDialog->CloseModal(false); });
  FDialog->SetDefaultButton(cbOk);
  // Comes after the rows, columns and buttons exist, as Fill writes cells and, through ShowFaults,
  // enables buttons by their number.
  Fill(Table);
  // The channel numbers and the check boxes need no room to type in.
  Cells.FitColumnToContents(ccChannel);
  Cells.FitColumnToContents(ccShown);
}

TChannelsDialog::~TChannelsDialog() = default;

TStringGrid& TChannelsDialog::Grid() { return FDialog->Grid(); }

bool TChannelsDialog::Execute(TForm* Parent) { return FDialog->ShowModal(Parent); }

bool TChannelsDialog::HasFaults() const {
  for (const bool Faulty : FFaulty)
    if (Faulty) return true;
  return false;
}

// Puts a whole table into the grid without checking its rows, and clears the faults of the rows it
// replaces.
void TChannelsDialog::Fill(const TChannelTable& Table) {
  TStringGrid& Cells = Grid();
  for (int Channel = 0; Channel < ChannelCount; ++Channel) {
    const TChannelSetup& Setup = Table.Setup(Channel);
    Cells.SetCell(Channel, ccName, Setup.Name);
    Cells.SetCell(Channel, ccUnit, Setup.Unit);
    Cells.SetCell(Channel, ccScale, NumberText(Setup.Scale));
    Cells.SetCell(Channel, ccOffset, NumberText(Setup.Offset));
    // A limit that is not set shows as an empty cell, which CheckRow reads back as no limit.
    Cells.SetCell(Channel, ccLow, Setup.Low ? NumberText(*Setup.Low) : "");
    Cells.SetCell(Channel, ccHigh, Setup.High ? NumberText(*Setup.High) : "");
    Cells.SetChecked(Channel, ccShown, Setup.Shown);
    for (int Column = ccName; Column <= ccHigh; ++Column) Cells.SetCellError(Channel, Column, "");
    FFaulty[static_cast<std::size_t>(Channel)] = false;
  }
  FTable = Table;
  ShowFaults();
}

// If rows 3, 4 and 5 are all named "Inlet" and row 3 is renamed, row 4 is checked first and takes
// the name; row 5 then finds it in FTable and stays refused.
void TChannelsDialog::CellChanged(int Row, int /*Column*/) {
  CheckRow(Row);
  // A change can free a name another row was refused for.
  for (int Other = 0; Other < ChannelCount; ++Other)
    if (Other != Row && FFaulty[static_cast<std::size_t>(Other)]) CheckRow(Other);
  ShowFaults();
}

bool TChannelsDialog::CheckRow(int Row) {
  TStringGrid& Cells = Grid();
  TChannelSetup Setup;
  Setup.Name = Cells.Cell(Row, ccName);
  Setup.Unit = Cells.Cell(Row, ccUnit);
  Setup.Shown = Cells.Checked(Row, ccShown);
  int FaultColumn = ccChannel;
  std::string Reason;
  // The first fault in the row wins: once Reason is set, later calls return without parsing, so it
  // and FaultColumn stay together.
  const auto Number = [&](int Column, bool Needed) -> std::optional<double> {
    if (!Reason.empty()) return std::nullopt;
    std::optional<double> Value = ParseCell(Cells.Cell(Row, Column), Reason);
    if (!Value && Reason.empty() && Needed) Reason = "a number is needed";
    if (!Reason.empty()) FaultColumn = Column;
    return Value;
  };
  // The 0 is a mere filler: a missing number has set Reason, and Setup is then not stored.
  Setup.Scale = Number(ccScale, true).value_or(0);
  Setup.Offset = Number(ccOffset, true).value_or(0);
  Setup.Low = Number(ccLow, false);
  Setup.High = Number(ccHigh, false);
  if (Reason.empty()) {
    // Checked against the other rows as they stand; this row's old values make way first.
    FTable.Set(Row, TChannelSetup{});
    if (const std::optional<TSetupFault> Fault = FTable.Check(Row, Setup)) {
      FaultColumn = ColumnOf(Fault->Field);
      Reason = Fault->Reason;
    } else {
      FTable.Set(Row, Setup);
    }
  } else {
    // A row with a bad number goes back to the default setup, so that its former name does not
    // block another row. FTable then differs from the grid, which is why a fault bars OK and
    // export.
    FTable.Set(Row, TChannelSetup{});
  }
  for (int Column = ccName; Column <= ccHigh; ++Column)
    Cells.SetCellError(Row, Column, Column == FaultColumn ? Reason : "");
  FFaulty[static_cast<std::size_t>(Row)] = !Reason.empty();
  return Reason.empty();
}

// Shows one fault at a time, the leftmost of the lowest faulty row, for example "Channel 2, Scale:
// a number is needed". Import, reset and Cancel stay enabled as ways out.
void TChannelsDialog::ShowFaults() {
  const bool Faults = HasFaults();
  FDialog->SetButtonEnabled(cbOk, !Faults);
  FDialog->SetButtonEnabled(cbExport, !Faults);
  std::string Message;
  for (int Row = 0; Row < ChannelCount && Message.empty(); ++Row) {
    if (!FFaulty[static_cast<std::size_t>(Row)]) continue;
    for (int Column = ccName; Column <= ccHigh; ++Column)
      if (std::string Reason = Grid().CellError(Row, Column); !Reason.empty()) {
        Message = "Channel " + std::to_string(Row) + ", " + ColumnTitles[Column] + ": " + Reason;
        break;
      }
  }
  FDialog->SetMessage(Message);
}

bool TChannelsDialog::Import(const std::string& Path) {
  // Read into a table of its own, so a file that fails to load leaves the user's edits in place.
  TChannelTable Loaded;
  std::string Error;
  if (!ReadTableFile(Path, Loaded, Error)) {
    ShowMessageBox(nullptr, "Import channels", Error, mtError);
    return false;
  }
  Fill(Loaded);
  return true;
}

bool TChannelsDialog::Export(const std::string& Path) {
  std::string Error;
  if (HasFaults()) return false;
  if (!WriteTableFile(Path, FTable, Error)) {
    ShowMessageBox(nullptr, "Export channels", Error, mtError);
    return false;
  }
  return true;
}

void TChannelsDialog::Reset() { Fill(TChannelTable()); }

void TChannelsDialog::ImportClick() {
  TOpenDialog Chooser(nullptr);
  Chooser.Title = "Import channels";
  Chooser.Filter = TableFilter;
  Chooser.InitialDir = FFolder;
  if (!Chooser.Execute(nullptr)) return;
  // Remembered even if the import then fails; the next import or export starts in this folder.
  FFolder = PathText(PathFromText(Chooser.FileName).parent_path());
  Import(Chooser.FileName);
}

void TChannelsDialog::ExportClick() {
  TSaveDialog Chooser(nullptr);
  Chooser.Title = "Export channels";
  Chooser.Filter = TableFilter;
  Chooser.InitialDir = FFolder;
  if (!Chooser.Execute(nullptr)) return;
  FFolder = PathText(PathFromText(Chooser.FileName).parent_path());
  Export(Chooser.FileName);
}
