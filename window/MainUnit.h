// The main window: a status strip with the Scan button and the status text, and one row per
// channel with the reading as text and as a bar. The window wires its creation, the Scan button
// and its destruction to the board.
#pragma once

#include "Acquisition.h"
#include "ExtCtrls.h"
#include "Forms.h"
#include "StdCtrls.h"
#include "TintProgresses.h"

#include <array>

class TForm1 : public TForm {
 public:
  // Talks to the device library found beside the program.
  explicit TForm1(TComponent* AOwner);
  // Talks to the given board (tests put a scripted library here).
  TForm1(TComponent* AOwner, TAcquisition Acquisition);

  TPanel* MasterPanel = nullptr;
  TButton* ScanButton = nullptr;
  TLabel* ErrLabel = nullptr;

  void FormCreate(TObject* Sender);
  void ScanButtonClick(TObject* Sender);
  void FormDestroy(TObject* Sender);

  // Filled once by FormCreate, read afterwards; the form owns the controls.
  std::array<TPanel*, ChannelCount> RowPanels{};
  std::array<TLabel*, ChannelCount> RowLabels{};
  std::array<TTintProgress*, ChannelCount> RowBars{};

  static constexpr int RowHeight = 16;
  static constexpr int RowLabelWidth = 80;

 protected:
  std::string FormDescription() const override;
  void DeclareBindings(TFormBindings& Bindings) override;

 private:
  TAcquisition FAcquisition;
  std::string FDecimalSeparator;
  TScanResult FScan;  // kept between presses so a scan allocates nothing
};
