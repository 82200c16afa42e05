#include "MainUnit.h"

#include "SysUtils.h"

// The text of MainUnit.dfm, built into the program.
extern const char* const MainUnitDescription;

TForm1::TForm1(TComponent* AOwner) : TForm1(AOwner, TAcquisition::Open()) {}

TForm1::TForm1(TComponent* AOwner, TAcquisition Acquisition)
    : TForm(AOwner), FAcquisition(std::move(Acquisition)) {}

std::string TForm1::FormDescription() const { return MainUnitDescription; }

void TForm1::DeclareBindings(TFormBindings& Bindings) {
  Bindings.Field("MasterPanel", MasterPanel);
  Bindings.Field("ScanButton", ScanButton);
  Bindings.Field("ErrLabel", ErrLabel);
  Bindings.Method("FormCreate", [this](TObject* Sender) { FormCreate(Sender); });
  Bindings.Method("ScanButtonClick", [this](TObject* Sender) { ScanButtonClick(Sender); });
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

  FDecimalSeparator = LocaleDecimalSeparator();
  const TBringUpResult Result = FAcquisition.BringUp();
  if (Result.Ranges) {
    for (int C = 0; C < ChannelCount; ++C) {
      const TChannelRange& Range = (*Result.Ranges)[static_cast<std::size_t>(C)];
      RowBars[C]->SetMin(Range.Min);
      RowBars[C]->SetMax(Range.Max);
      RowBars[C]->SetPosition(0);
    }
  }
  ErrLabel->SetCaption(Result.StatusText);
}

void TForm1::ScanButtonClick(TObject* /*Sender*/) {
  FAcquisition.Scan(FDecimalSeparator, FScan);
  if (!FScan.Ok) {
    ErrLabel->SetCaption(FScan.StatusText);
    return;
  }
  for (int C = 0; C < ChannelCount; ++C) {
    const TChannelReadout& Channel = FScan.Channels[static_cast<std::size_t>(C)];
    RowLabels[C]->SetCaption(Channel.Caption);
    RowBars[C]->SetPosition(Channel.Position);
  }
}

void TForm1::FormDestroy(TObject* /*Sender*/) { FAcquisition.Release(); }
