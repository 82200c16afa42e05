#pragma once
// File > Publish...: the publishing choices in a grid over a row of buttons, as the recording's
// dialogs have them. Start publishes them and closes; a value at fault is marked in its cell and
// told under the grid, and the dialog stays open. Stop ends publishing.

#include "Classes.h"
#include "PublishController.h"

class TForm;
class TGridDialog;
class TStringGrid;

enum TPublishButton { pbCredentials, pbCaFile, pbStart, pbStop, pbClose };

class TPublishDialog : public TComponent {
 public:
  TPublishDialog(TPublishController& Controller, const TChannelTable& Table);
  ~TPublishDialog() override;

  bool Execute(TForm* Parent);
  TGridDialog& Dialog() { return *FDialog; }
  TStringGrid& Grid();
  // What the grid holds.
  TPublishSettings Settings() const;
  // False when a value is at fault: the row marked, the fault told under the grid.
  bool StartClick();
  void StopClick();

 private:
  void Fill(const TPublishSettings& Settings);
  void ChooseFile(TPublishField Field, const char* Title);

  TPublishController& FController;
  const TChannelTable& FTable;
  TGridDialog* FDialog;
};
