/*
 * Shows the running figures through one grid in a modeless dialog. Update sizes the grid to the
 * channels the table shows, then builds each cell's text in FScratch and passes it on through Put.
 * FTexts mirrors the grid cell by cell, so the two must be resized together and cells written
 * through Put, or the comparison there goes wrong.
 */
#include "StatisticsView.h"

#include "Grids.h"
#include "NumberText.h"
#include "ScanReadout.h"

#include <cmath>
#include <cstddef>

namespace {

// The position in this array is the column number, so the titles follow the order of
// TStatisticsColumn. An enum column added without a title here would leave a null pointer at the
// end.
const char* const ColumnTitles[scColumnCount] = {"Channel", "Name",      "Unit",      "Count",
                                                 "Min",     "Max",       "Mean",      "SD",
                                                 "Last",    "Unwritten", "Non-finite"};

// A figure as the readout shows a reading; an undefined one stays empty.
void AppendFigure(std::string& Out, double Figure, std::string_view DecimalSeparator) {
  // NaN marks an undefined figure. Out is left as it was, so the cell is empty only because the
  // caller cleared the text first.
  if (!std::isnan(Figure)) AppendReading(Out, Figure, DecimalSeparator);
}

}  // namespace

// The dialog gets this view as its owner, which is why FDialog is a plain pointer that the
// destructor does not delete.
TStatisticsView::TStatisticsView(TComponent* AOwner)
    : TComponent(AOwner), FDialog(new TGridDialog(this)) {
  FDialog->SetCaption("Statistics");
  TStringGrid& Cells = FDialog->Grid();
  Cells.SetColumns({std::begin(ColumnTitles), std::end(ColumnTitles)});
  for (int Column = 0; Column < scColumnCount; ++Column) Cells.SetColumnKind(Column, gcReadOnly);
  // OnReset is looked up at the click, so it may be set or changed after construction; while it is
  // empty the button does nothing.
  FDialog->AddButton("&Reset", [this](TObject*) {
    if (OnReset) OnReset();
  });
}

TStatisticsView::~TStatisticsView() = default;

void TStatisticsView::Show() { FDialog->ShowModeless(); }

bool TStatisticsView::Showing() const { return FDialog->Showing(); }

TStringGrid* TStatisticsView::Grid() const { return &FDialog->Grid(); }

void TStatisticsView::Put(int Row, int Column) {
  // With 11 columns, row 2 and scCount (3) give index 2 * 11 + 3 = 25.
  std::string& Held = FTexts[static_cast<std::size_t>(Row * scColumnCount + Column)];
  if (Held == FScratch) return;
  Held = FScratch;
  FDialog->Grid().SetCell(Row, Column, Held);
}

void TStatisticsView::Update(const TChannelStatistics& Statistics, const TChannelTable& Table,
                             std::string_view DecimalSeparator) {
  int Rows = 0;
  for (int Channel = 0; Channel < ChannelCount; ++Channel)
    Rows += Table.Setup(Channel).Shown ? 1 : 0;
  TStringGrid& Cells = FDialog->Grid();
  if (Rows != Cells.RowCount()) {
    // Rows that stay keep their texts; new ones start empty, as the grid's new cells do.
    Cells.SetRowCount(Rows);
    // Must match the new row count before any Put below indexes into it.
    FTexts.resize(static_cast<std::size_t>(Rows * scColumnCount));
  }
  const auto PutCount = [this](int Row, int Column, uint64_t Value) {
    FScratch.clear();
    AppendDecimal(FScratch, Value);
    Put(Row, Column);
  };
  const auto PutFigure = [&](int Row, int Column, double Figure) {
    FScratch.clear();
    AppendFigure(FScratch, Figure, DecimalSeparator);
    Put(Row, Column);
  };
  // Row counts only shown channels: with channel 1 hidden, channel 2 fills row 1. Texts are held
  // by row, so when a channel is hidden the rows that move up are rewritten where they differ.
  int Row = 0;
  for (int Channel = 0; Channel < ChannelCount; ++Channel) {
    const TChannelSetup& Setup = Table.Setup(Channel);
    if (!Setup.Shown) continue;
    // Converted at each call from the current scale and offset, so an edited table also applies to
    // figures gathered before the edit.
    const TStatsFigures Figures = Statistics.Channel(Channel).InUnit(Setup.Scale, Setup.Offset);
    PutCount(Row, scChannel, static_cast<uint64_t>(Channel));
    FScratch = Table.Caption(Channel);
    Put(Row, scName);
    FScratch = Setup.Unit;
    Put(Row, scUnit);
    PutCount(Row, scCount, Figures.Count);
    PutFigure(Row, scMin, Figures.Min);
    PutFigure(Row, scMax, Figures.Max);
    PutFigure(Row, scMean, Figures.Mean);
    PutFigure(Row, scStdDev, Figures.SampleStdDev);
    PutFigure(Row, scLast, Figures.Last);
    PutCount(Row, scUnwritten, Figures.Unwritten);
    PutCount(Row, scNonFinite, Figures.NonFinite);
    ++Row;
  }
}
