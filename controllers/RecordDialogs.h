#pragma once
// The recording's own dialogs: the rotation of Record to file, and Acquisition > Trigger....
// Each is a grid of settings and their values over a row of buttons; a value at fault is
// marked in its cell and told under the grid, and the dialog stays open.

#include <functional>
#include <string>

#include "Classes.h"
#include "TriggerController.h"

class TForm;
class TGridDialog;
class TStringGrid;

// The rotation as text ("1h,100MB") and the files kept; Apply takes them or says why not. True
// when closed with OK and Apply took them.
using TRotationApply =
    std::function<bool(const std::string& Text, unsigned MaxFiles, std::string& Error)>;
bool EditRotationDialog(TForm* Parent, std::string Text, unsigned MaxFiles, TRotationApply Apply);

enum TRotationRow { rrRotate, rrMaxFiles };

// The rotation dialog itself, for EditRotationDialog and for driving it without its modal loop.
class TRotationDialog : public TComponent {
 public:
  TRotationDialog(const std::string& Text, unsigned MaxFiles, TRotationApply Apply);
  ~TRotationDialog() override;
  bool Execute(TForm* Parent);
  TGridDialog& Dialog() { return *FDialog; }
  // Hands the grid's values to Apply; closes the dialog when it takes them.
  void OkClick();

 private:
  TGridDialog* FDialog;
  TRotationApply FApply;
};

enum TTriggerButton { tbFile, tbArm, tbDisarm, tbClose };

// The trigger dialog: the controller's settings in the grid; Arm arms them and closes, a value
// at fault keeps it open; Disarm lets the armed trigger go.
class TTriggerDialog : public TComponent {
 public:
  TTriggerDialog(TTriggerController& Controller, const TChannelTable& Table);
  ~TTriggerDialog() override;

  bool Execute(TForm* Parent);
  TGridDialog& Dialog() { return *FDialog; }
  TStringGrid& Grid();
  // What the grid holds.
  TTriggerSettings Settings() const;
  // False when a value is at fault: the row marked, the fault told under the grid.
  bool ArmClick();
  void DisarmClick();

 private:
  void Fill(const TTriggerSettings& Settings);
  void FileClick();

  TTriggerController& FController;
  const TChannelTable& FTable;
  TGridDialog* FDialog;
};
