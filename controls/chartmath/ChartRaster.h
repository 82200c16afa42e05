// The strip chart's pixels, apart from any GUI library: traces drawn from the envelope columns of
// the scan history into a buffer that the chart control shows as an RGB32 image. Each pixel
// follows from the readings by the rules below (docs/chart-pixels.md has them with examples):
//
// - A trace's value of a reading is ChartValue(Scale, Offset, reading); its row is
//   ValueRow(value, Lo, Hi, Height) (ChartMath.h). Drawing keeps to rows [0, Height - 1]: a run
//   reaching past an edge is drawn up to it.
// - Column x shows Columns[x]. With a finite reading it fills the rows between the rows of the
//   values of Min and Max, inclusive (with a negative Scale, Min gives the upper one).
// - A column c with scans and the next column c2 > c with scans (the columns between have none)
//   are joined when c's End is c2's Begin, c's Last and c2's First are finite and c2 has no
//   BreakBefore. With y(k) = JoinRow(row(Last of c), row(First of c2), c, c2, k), column k in
//   c + 1 .. c2 fills the rows between y(k - 1) and y(k), inclusive. A gap (a non-finite reading,
//   a break) is never joined across. The column before the view and the one after it with scans
//   (Before, After) join in the same way, so a line enters and leaves the view at the edges.
// - Order: the background, the grid lines (the given columns over every row, the given rows
//   over every column), then every trace's limit lines (a limit's row, where inside the chart, in
//   the trace's colour, on columns x with floor((ColumnOrigin + x) / 4) even), then the traces,
//   each over the ones before it.
// - A trace is left out when Scale, Offset, Lo or Hi is not finite, or not Lo < Hi with Hi - Lo
//   finite.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "ChartMath.h"
#include "EnvelopeColumn.h"

// A column with scans outside the view, by its column number (TimeColumn of its scans' times).
struct TOffViewColumn {
  std::int64_t Column = -1;
  TEnvelopeColumn Entry;
};

struct TChartTrace {
  TPixel Colour = 0xff000000;
  double Scale = 1;  // value = Scale × reading + Offset, in the trace's unit
  double Offset = 0;
  double Lo = -1;  // the values shown by the bottom and top rows
  double Hi = 1;
  std::optional<double> LowLimit, HighLimit;  // in the unit
  // Column x of the buffer shows Columns[x]; entries beyond the span count as without scans.
  std::span<const TEnvelopeColumn> Columns;
  // The nearest columns with scans before the view (Column < 0) and after it (Column >= Width),
  // for the lines across the edges. Without them a line starts or ends at the edge's first scan.
  std::optional<TOffViewColumn> Before, After;
};

struct TChartGrid {
  std::vector<int> Columns;  // of the vertical lines, e.g. the time ticks'
  std::vector<int> Rows;     // of the horizontal lines, e.g. ValueRow of the value ticks
  TPixel Colour = ChartGridColour;
  // The number of column 0 counted from a fixed point of the time axis (e.g. From divided by
  // the column's duration), so the limit lines' dashes move with the data when it scrolls.
  std::int64_t ColumnOrigin = 0;
};

class TChartRaster {
 public:
  TChartRaster(int Width, int Height, TPixel Background = ChartBackground);

  int Width() const { return FWidth; }
  int Height() const { return FHeight; }
  TPixel Background() const { return FBackground; }
  // The next Draw or ScrollLeft clears to it; a full Draw then shows it everywhere.
  void SetBackground(TPixel Background) { FBackground = Background; }
  // Negative sizes count as 0. The buffer is cleared to the background.
  void Resize(int Width, int Height);

  // Width × Height pixels, row after row from the top, 4 × Width bytes a row.
  const TPixel* Bits() const { return FPixels.data(); }
  TPixel Pixel(int X, int Y) const {
    return FPixels[static_cast<size_t>(Y) * static_cast<size_t>(FWidth) + static_cast<size_t>(X)];
  }

  // Clears columns [FirstColumn, Width) to the background and draws them by the rules above;
  // columns before FirstColumn are left as they are (their envelope entries are still read).
  void Draw(std::span<const TChartTrace> Traces, const TChartGrid& Grid, int FirstColumn = 0);

  // Moves every pixel N columns to the left and clears the N columns on the right. After it,
  // Draw(the new view, Grid, F) gives exactly the pixels of a full Draw of the new view when
  // nothing but the time moved by N columns (range, limits, colours, rows of the grid as
  // before, ColumnOrigin N further), F <= Width - N - 1 and F is at or before the last column
  // that had scans before the new ones (0 once that column has left the view), so that the
  // lines across empty columns to the new scans are drawn again.
  void ScrollLeft(int N);

 private:
  // Rows Top to Bottom (within the chart) of column X of one trace.
  struct TRun {
    int X = 0;
    int Top = 0;
    int Bottom = 0;
  };

  void Clear(int FirstColumn);
  // The runs a trace fills in columns FirstColumn on, column by column from the left.
  void TraceRuns(const TChartTrace& Trace, int FirstColumn, std::vector<TRun>& Runs) const;

  int FWidth = 0;
  int FHeight = 0;
  TPixel FBackground = ChartBackground;
  std::vector<TPixel> FPixels;
  std::vector<std::vector<TRun>> FRuns;  // each trace's, kept for their memory
};
