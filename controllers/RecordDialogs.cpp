/*
 * Two grid dialogs for recordings: one edits file rotation, the other arms and disarms the
 * trigger. Both keep their values as text in the second column, read them when a button is
 * pressed, and close only if the values are accepted. The rotation dialog hands its result to a
 * callback that may refuse it, while the trigger dialog hands its settings to the controller. In
 * either case the refusal is marked on the row at fault and told under the grid.
 */
#include "RecordDialogs.h"

#include "Dialogs.h"
#include "Grids.h"
#include "PathText.h"

#include <charconv>

namespace {

enum { ColSetting, ColValue };

// Indexed by TTriggerField, so the order must follow that enum; ArmClick looks up the row of a
// fault here and quotes the words before " (".
const char* const TriggerRows[TriggerFieldCount] = {
    "Trigger when (e.g. Inlet > 150)",
    "Pre-trigger time (e.g. 10s)",
    "Stop after time (e.g. 60s)",
    "Stop after scans",
    "Stop when (a condition)",
    "Hold-off (e.g. 5s)",
    "Re-arm (yes or no)",
    "File (hit.csv: hit-<time>.csv)",
    "Format (csv or jsonl)",
};

// The order matters to FileClick, which counts filters from 1: CSV is 1 and JSON Lines is 2.
constexpr const char* RecordFilter = "CSV (*.csv)|*.csv|JSON Lines (*.jsonl)|*.jsonl|";

// Shared by both dialogs. Rows must hold at least Count texts, as nothing here marks the end of
// the array.
void SetUpGrid(TStringGrid& Cells, const char* const* Rows, int Count) {
  Cells.SetColumns({"Setting", "Value"});
  Cells.SetColumnKind(ColSetting, gcReadOnly);
  Cells.SetRowCount(Count);
  for (int Row = 0; Row < Count; ++Row) Cells.SetCell(Row, ColSetting, Rows[Row]);
  Cells.FitColumnToContents(ColSetting);
}

// Only the row at fault keeps a mark.
void ShowFault(TGridDialog& Dialog, int Rows, int Row, const std::string& Text) {
  // Passing -1 as Row matches no row, which clears the marks and the message together.
  for (int R = 0; R < Rows; ++R) Dialog.Grid().SetCellError(R, ColValue, R == Row ? Text : "");
  Dialog.SetMessage(Row < 0 ? std::string() : Text);
}

// Drops blanks and tabs wherever they stand, not just at the ends, so "1 0" becomes "10" and " Yes
// " becomes "yes". Only the letters A to Z are lowered; other bytes pass through unchanged.
std::string LowerTrimmed(const std::string& Text) {
  std::string Out;
  for (const char C : Text)
    if (C != ' ' && C != '\t') Out += static_cast<char>(C >= 'A' && C <= 'Z' ? C - 'A' + 'a' : C);
  return Out;
}

}  // namespace

// ---- Rotation ----

bool EditRotationDialog(TForm* Parent, std::string Text, unsigned MaxFiles, TRotationApply Apply) {
  TRotationDialog Dialog(Text, MaxFiles, std::move(Apply));
  return Dialog.Execute(Parent);
}

TRotationDialog::TRotationDialog(const std::string& Text, unsigned MaxFiles, TRotationApply Apply)
    : TComponent(nullptr), FDialog(new TGridDialog(this)), FApply(std::move(Apply)) {
  FDialog->SetCaption("File rotation");
  static const char* const Rows[] = {"New file by age and/or size (1h, 100MB, 1h,100MB)",
                                     "Keep at most this many files (0: all)"};
  SetUpGrid(FDialog->Grid(), Rows, 2);
  FDialog->Grid().SetCell(rrRotate, ColValue, Text);
  FDialog->Grid().SetCell(rrMaxFiles, ColValue, std::to_string(MaxFiles));
  FDialog->SetMessage("Empty: each recording is one file.");
  // The button's index is taken from AddButton rather than an enum, so the default stays right if
  // the buttons are reordered.
  const int Ok = FDialog->AddButton("OK", [this](TObject*) { OkClick(); });
  FDialog->AddButton("Cancel", [this](TObject*) { FDialog->CloseModal(false); });
  FDialog->SetDefaultButton(Ok);
}

TRotationDialog::~TRotationDialog() = default;

bool TRotationDialog::Execute(TForm* Parent) { return FDialog->ShowModal(Parent); }

void TRotationDialog::OkClick() {
  const std::string Kept = LowerTrimmed(FDialog->Grid().Cell(rrMaxFiles, ColValue));
  // Stays 0 when the cell is empty, which the row's own text explains as keeping all files.
  unsigned MaxFiles = 0;
  const auto Read = std::from_chars(Kept.data(), Kept.data() + Kept.size(), MaxFiles);
  // An empty cell is let through before the parse result is looked at, since from_chars reports an
  // error for it. Otherwise the whole text must be a number: "12x" stops at the x and "-1" does
  // not fit an unsigned value, so both are refused.
  if (!Kept.empty() && (Read.ec != std::errc() || Read.ptr != Kept.data() + Kept.size())) {
    ShowFault(*FDialog, 2, rrMaxFiles, "\"" + Kept + "\" is not a count of files");
    return;
  }
  std::string Error;
  // The rotation text is passed on as typed, so judging it is left to the callback. Whatever the
  // callback refuses is marked on the rotation row, the count having been read already.
  if (!FApply(FDialog->Grid().Cell(rrRotate, ColValue), MaxFiles, Error)) {
    ShowFault(*FDialog, 2, rrRotate, Error);
    return;
  }
  FDialog->CloseModal(true);
}

// ---- Trigger ----

TTriggerDialog::TTriggerDialog(TTriggerController& Controller, const TChannelTable& Table)
    : TComponent(nullptr), FController(Controller), FTable(Table), FDialog(new TGridDialog(this)) {
  FDialog->SetCaption("Trigger");
  SetUpGrid(FDialog->Grid(), TriggerRows, TriggerFieldCount);
  // In the order of TTriggerButton.
  FDialog->AddButton("&File...", [this](TObject*) { FileClick(); });
  FDialog->AddButton("&Arm", [this](TObject*) { ArmClick(); });
  FDialog->AddButton("&Disarm", [this](TObject*) { DisarmClick(); });
  FDialog->AddButton("Close", [this](TObject*) { FDialog->CloseModal(false); });
  FDialog->SetDefaultButton(tbArm);
  // Set once on opening; after that only DisarmClick changes it, because a successful Arm closes
  // the dialog.
  FDialog->SetButtonEnabled(tbDisarm, FController.Armed());
  Fill(FController.Settings());
  if (FController.Armed()) FDialog->SetMessage("Armed: Arm again arms these settings instead.");
}

TTriggerDialog::~TTriggerDialog() = default;

bool TTriggerDialog::Execute(TForm* Parent) { return FDialog->ShowModal(Parent); }

TStringGrid& TTriggerDialog::Grid() { return FDialog->Grid(); }

// The counterpart of Settings(): the yes or no and the format are turned into words here and back
// into values there, so the words must agree in both, and with those ArmClick accepts.
void TTriggerDialog::Fill(const TTriggerSettings& Settings) {
  TStringGrid& Cells = Grid();
  Cells.SetCell(tfCondition, ColValue, Settings.Condition);
  Cells.SetCell(tfPre, ColValue, Settings.Pre);
  Cells.SetCell(tfPost, ColValue, Settings.Post);
  Cells.SetCell(tfPostScans, ColValue, Settings.PostScans);
  Cells.SetCell(tfUntil, ColValue, Settings.Until);
  Cells.SetCell(tfHoldoff, ColValue, Settings.Holdoff);
  Cells.SetCell(tfRearm, ColValue, Settings.Rearm ? "yes" : "no");
  Cells.SetCell(tfFile, ColValue, Settings.File);
  Cells.SetCell(tfFormat, ColValue, Settings.Format == rfJsonLines ? "jsonl" : "csv");
}

TTriggerSettings TTriggerDialog::Settings() const {
  TStringGrid& Cells = FDialog->Grid();
  TTriggerSettings Settings;
  Settings.Condition = Cells.Cell(tfCondition, ColValue);
  Settings.Pre = Cells.Cell(tfPre, ColValue);
  Settings.Post = Cells.Cell(tfPost, ColValue);
  Settings.PostScans = Cells.Cell(tfPostScans, ColValue);
  Settings.Until = Cells.Cell(tfUntil, ColValue);
  Settings.Holdoff = Cells.Cell(tfHoldoff, ColValue);
  // Any word but "yes" counts as no, an empty cell included. The reading cannot report a typing
  // error, so ArmClick looks at the cell first.
  Settings.Rearm = LowerTrimmed(Cells.Cell(tfRearm, ColValue)) == "yes";
  Settings.File = Cells.Cell(tfFile, ColValue);
  Settings.Format = LowerTrimmed(Cells.Cell(tfFormat, ColValue)) == "jsonl" ? rfJsonLines : rfCsv;
  // The file's name is consulted last, with the typed format passed along, so the format returned
  // is that function's answer and not simply the cell's word.
  Settings.Format = RowFormatOfName(Settings.File, Settings.Format);
  return Settings;
}

bool TTriggerDialog::ArmClick() {
  // Checked here because Settings() would quietly turn "maybe" into no, and "xml" in the format
  // row into CSV. Empty cells pass and take those same values.
  const std::string Rearm = LowerTrimmed(Grid().Cell(tfRearm, ColValue));
  if (!Rearm.empty() && Rearm != "yes" && Rearm != "no") {
    ShowFault(*FDialog, TriggerFieldCount, tfRearm, "Re-arm: yes or no");
    return false;
  }
  const std::string Format = LowerTrimmed(Grid().Cell(tfFormat, ColValue));
  if (!Format.empty() && Format != "csv" && Format != "jsonl") {
    ShowFault(*FDialog, TriggerFieldCount, tfFormat, "Format: csv or jsonl");
    return false;
  }
  TTriggerFault Fault;
  // The remaining rows are judged by the controller, which names the field at fault, and that
  // field serves as the row's number.
  if (!FController.Arm(Settings(), FTable, Fault)) {
    // The row's own words lead, so "column 7" reads as a column of what was typed there.
    const std::string Row = TriggerRows[Fault.Field];
    // For the first row the part before " (" is "Trigger when", so the message starts "Trigger
    // when: ".
    ShowFault(*FDialog, TriggerFieldCount, Fault.Field,
              Row.substr(0, Row.find(" (")) + ": " + Fault.Text);
    return false;
  }
  FDialog->CloseModal(true);
  return true;
}

void TTriggerDialog::DisarmClick() {
  FController.Disarm();
  FDialog->SetButtonEnabled(tbDisarm, false);
  // Clears any mark from an earlier refused Arm, and the message too, so "Disarmed." must follow
  // it.
  ShowFault(*FDialog, TriggerFieldCount, -1, "");
  FDialog->SetMessage("Disarmed.");
}

void TTriggerDialog::FileClick() {
  TSaveDialog Chooser(nullptr);
  Chooser.Title = "Trigger files";
  Chooser.Filter = RecordFilter;
  const std::string File = Grid().Cell(tfFile, ColValue);
  // Starts on the filter that matches the format row; anything other than "jsonl", even a misspelt
  // word, selects CSV.
  Chooser.FilterIndex = LowerTrimmed(Grid().Cell(tfFormat, ColValue)) == "jsonl" ? 2 : 1;
  Chooser.InitialDir = File.empty() ? std::string() : PathText(PathFromText(File).parent_path());
  // The parent is the dialog's own window, which no form holds: the chooser goes over the
  // application instead.
  if (!Chooser.Execute(nullptr)) return;
  Grid().SetCell(tfFile, ColValue, Chooser.FileName);
  // The format follows the filter picked in the chooser, so the two rows change together; a
  // cancelled chooser has returned above and changes neither.
  Grid().SetCell(tfFormat, ColValue, Chooser.FilterIndex == 2 ? "jsonl" : "csv");
}
