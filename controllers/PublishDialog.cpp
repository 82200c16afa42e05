/*
 * Shows the publishing settings as a two-column grid and passes them to the controller. The grid
 * holds the values while the dialog is open: the constructor fills it from the controller's
 * settings, the file buttons write into it, and Start reads it back whole. A refused start names a
 * field, whose number is also its row, so the fault can be marked in place. The dialog does no
 * checking of its own.
 */
#include "PublishDialog.h"

#include "Dialogs.h"
#include "Grids.h"
#include "PathText.h"

namespace {

enum { ColSetting, ColValue };

// Indexed by TPublishField, so the texts must stay in that enum's order. StartClick also quotes
// the part before " (" as the row's name in a fault.
const char* const PublishRows[PublishFieldCount] = {
    "Broker (mqtt://HOST[:PORT]/PREFIX or mqtts://)",
    "Station (empty: this computer's name)",
    "User (its password is asked for)",
    "Credentials file (user, then password)",
    "CA file (mqtts; empty: the system's)",
    "Spool folder (empty: in memory)",
    "Spool size (e.g. 64MB)",
    "Scans per batch",
    "Batch interval (e.g. 100ms)",
};

// Writing to each row clears marks left by an earlier attempt. A Row of -1 matches none, so it
// clears them all and the message as well.
void ShowFault(TGridDialog& Dialog, int Row, const std::string& Text) {
  for (int R = 0; R < PublishFieldCount; ++R)
    Dialog.Grid().SetCellError(R, ColValue, R == Row ? Text : "");
  Dialog.SetMessage(Row < 0 ? std::string() : Text);
}

}  // namespace

TPublishDialog::TPublishDialog(TPublishController& Controller, const TChannelTable& Table)
    : TComponent(nullptr), FController(Controller), FTable(Table), FDialog(new TGridDialog(this)) {
  FDialog->SetCaption("Publish");
  TStringGrid& Cells = FDialog->Grid();
  Cells.SetColumns({"Setting", "Value"});
  Cells.SetColumnKind(ColSetting, gcReadOnly);
  Cells.SetRowCount(PublishFieldCount);
  for (int Row = 0; Row < PublishFieldCount; ++Row)
    Cells.SetCell(Row, ColSetting, PublishRows[Row]);
  // Comes after the texts are in, as the width is taken from the cells.
  Cells.FitColumnToContents(ColSetting);
  // In the order of TPublishButton.
  FDialog->AddButton("C&redentials...",
                     [this](TObject*) { ChooseFile(pfCredentials, "Credentials file"); });
  FDialog->AddButton("C&A file...", [this](TObject*) { ChooseFile(pfCaFile, "CA file"); });
  FDialog->AddButton("&Start", [this](TObject*) { StartClick(); });
  FDialog->AddButton("S&top", [this](TObject*) { StopClick(); });
  FDialog->AddButton("Close", [this](TObject*) { FDialog->CloseModal(false); });
  // Uses the enum's value as the button's index, as SetButtonEnabled does, so adding a button
  // means changing TPublishButton in step.
  FDialog->SetDefaultButton(pbStart);
  FDialog->SetButtonEnabled(pbStop, FController.Publishing());
  Fill(FController.Settings());
  if (FController.Publishing())
    FDialog->SetMessage(FController.PanelText() +
                        ". Start again publishes these settings instead.");
}

TPublishDialog::~TPublishDialog() = default;

bool TPublishDialog::Execute(TForm* Parent) { return FDialog->ShowModal(Parent); }

TStringGrid& TPublishDialog::Grid() { return FDialog->Grid(); }

// Mirrors Settings() below: a new field needs a line in both, or its value is lost between opening
// and starting.
void TPublishDialog::Fill(const TPublishSettings& Settings) {
  TStringGrid& Cells = Grid();
  Cells.SetCell(pfUrl, ColValue, Settings.Url);
  Cells.SetCell(pfStation, ColValue, Settings.Station);
  Cells.SetCell(pfUser, ColValue, Settings.User);
  Cells.SetCell(pfCredentials, ColValue, Settings.Credentials);
  Cells.SetCell(pfCaFile, ColValue, Settings.CaFile);
  Cells.SetCell(pfSpool, ColValue, Settings.Spool);
  Cells.SetCell(pfSpoolSize, ColValue, Settings.SpoolSize);
  Cells.SetCell(pfBatch, ColValue, Settings.Batch);
  Cells.SetCell(pfBatchInterval, ColValue, Settings.BatchInterval);
}

TPublishSettings TPublishDialog::Settings() const {
  TStringGrid& Cells = FDialog->Grid();
  TPublishSettings Settings;
  Settings.Url = Cells.Cell(pfUrl, ColValue);
  Settings.Station = Cells.Cell(pfStation, ColValue);
  Settings.User = Cells.Cell(pfUser, ColValue);
  Settings.Credentials = Cells.Cell(pfCredentials, ColValue);
  Settings.CaFile = Cells.Cell(pfCaFile, ColValue);
  Settings.Spool = Cells.Cell(pfSpool, ColValue);
  Settings.SpoolSize = Cells.Cell(pfSpoolSize, ColValue);
  Settings.Batch = Cells.Cell(pfBatch, ColValue);
  Settings.BatchInterval = Cells.Cell(pfBatchInterval, ColValue);
  return Settings;
}

bool TPublishDialog::StartClick() {
  TPublishSettingsFault Fault;
  if (!FController.Start(Settings(), FTable, Fault)) {
    const std::string Row = PublishRows[Fault.Field];
    // "Spool size (e.g. 64MB)" is cut to "Spool size". "Scans per batch" has no bracket, so find
    // gives npos and substr keeps it whole.
    ShowFault(*FDialog, Fault.Field, Row.substr(0, Row.find(" (")) + ": " + Fault.Text);
    return false;
  }
  FDialog->CloseModal(true);
  return true;
}

void TPublishDialog::StopClick() {
  FController.Stop();
  FDialog->SetButtonEnabled(pbStop, false);
  // Clears the message line too, so "Stopped." has to be set after it. The dialog stays open, and
  // Start can be pressed again with the same grid.
  ShowFault(*FDialog, -1, "");
  FDialog->SetMessage("Stopped.");
}

void TPublishDialog::ChooseFile(TPublishField Field, const char* Title) {
  TOpenDialog Chooser(nullptr);
  Chooser.Title = Title;
  Chooser.Filter = "All files (*)|*|";
  const std::string File = Grid().Cell(Field, ColValue);
  // Opens in the folder of the file already named: "/etc/pub/login.txt" gives "/etc/pub". With an
  // empty cell the chooser gets no folder.
  Chooser.InitialDir = File.empty() ? std::string() : PathText(PathFromText(File).parent_path());
  // The parent is the dialog's own window, which no form holds: the chooser goes over the
  // application instead.
  if (!Chooser.Execute(nullptr)) return;
  Grid().SetCell(Field, ColValue, Chooser.FileName);
}
