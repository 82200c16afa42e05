// The Channels dialog: every channel's name, unit, scaling, limits and shown state in a grid,
// checked as they are typed, with the table file to import from and export to.
#pragma once

#include "ChannelTable.h"
#include "Classes.h"

#include <string>
#include <vector>

class TForm;
class TGridDialog;
class TStringGrid;

// Shows the dialog modally over Parent with Table in its grid; Folder is where the Import and
// Export file dialogs first look. On OK, Table becomes what the grid holds and the answer is
// true; on Cancel, Esc or the application's orderly end, Table stays as it was and the answer
// is false.
bool EditChannelTable(TForm* Parent, TChannelTable& Table, const std::string& Folder);

enum TChannelsColumn { ccChannel, ccName, ccUnit, ccScale, ccOffset, ccLow, ccHigh, ccShown };
enum TChannelsButton { cbImport, cbExport, cbReset, cbOk, cbCancel };

// The dialog itself, for EditChannelTable and for driving it without its modal loop.
class TChannelsDialog : public TComponent {
 public:
  TChannelsDialog(const TChannelTable& Table, std::string Folder);
  ~TChannelsDialog() override;

  // Runs the dialog modally; true when closed with OK.
  bool Execute(TForm* Parent);

  // The table the grid holds; only whole while no cell is at fault.
  const TChannelTable& Table() const { return FTable; }
  bool HasFaults() const;
  TGridDialog& Dialog() { return *FDialog; }
  TStringGrid& Grid();

  // What the buttons do once a file is chosen. A refusal is shown in a message box, and
  // leaves the grid as it was.
  bool Import(const std::string& Path);
  bool Export(const std::string& Path);
  // Every channel the identity.
  void Reset();

 private:
  void Fill(const TChannelTable& Table);
  void CellChanged(int Row, int Column);
  // Reads the row back from the grid and checks it against the other channels; its cell at
  // fault, if any, shows why. True when the row stands.
  bool CheckRow(int Row);
  void ShowFaults();
  void ImportClick();
  void ExportClick();

  TGridDialog* FDialog;
  TChannelTable FTable;  // the rows that stand; a row at fault is the identity here
  std::vector<bool> FFaulty;
  std::string FFolder;
};
