#include "ChartRaster.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

constexpr std::int64_t FarColumn = std::int64_t{1} << 62;

bool Drawable(const TChartTrace& Trace) {
  return std::isfinite(Trace.Scale) && std::isfinite(Trace.Offset) && Trace.Lo < Trace.Hi &&
         std::isfinite(Trace.Lo) && std::isfinite(Trace.Hi) && std::isfinite(Trace.Hi - Trace.Lo);
}

bool Joined(const TEnvelopeColumn& A, const TEnvelopeColumn& B) {
  return A.End == B.Begin && std::isfinite(A.Last) && std::isfinite(B.First) && !B.BreakBefore;
}

}  // namespace

TChartRaster::TChartRaster(int Width, int Height, TPixel Background) : FBackground(Background) {
  Resize(Width, Height);
}

void TChartRaster::Resize(int Width, int Height) {
  FWidth = std::max(Width, 0);
  FHeight = std::max(Height, 0);
  FPixels.assign(static_cast<size_t>(FWidth) * static_cast<size_t>(FHeight), FBackground);
}

void TChartRaster::Clear(int FirstColumn) {
  for (int Y = 0; Y < FHeight; ++Y) {
    TPixel* Line = FPixels.data() + static_cast<size_t>(Y) * static_cast<size_t>(FWidth);
    std::fill(Line + FirstColumn, Line + FWidth, FBackground);
  }
}

void TChartRaster::Fill(std::int64_t X, std::int64_t Y0, std::int64_t Y1, TPixel Colour) {
  const std::int64_t Top = std::max<std::int64_t>(std::min(Y0, Y1), 0);
  const std::int64_t Bottom = std::min<std::int64_t>(std::max(Y0, Y1), FHeight - 1);
  for (std::int64_t Y = Top; Y <= Bottom; ++Y)
    FPixels[static_cast<size_t>(Y) * static_cast<size_t>(FWidth) + static_cast<size_t>(X)] = Colour;
}

void TChartRaster::Draw(std::span<const TChartTrace> Traces, const TChartGrid& Grid,
                        int FirstColumn) {
  const int First = std::clamp(FirstColumn, 0, FWidth);
  // The background and the grid in one pass, row by row: a grid row is the grid's colour all
  // along, any other the background with the grid's columns on it.
  std::vector<bool> GridRow(static_cast<size_t>(FHeight), false);
  for (const int Y : Grid.Rows)
    if (Y >= 0 && Y < FHeight) GridRow[static_cast<size_t>(Y)] = true;
  std::vector<int> GridColumns;
  for (const int X : Grid.Columns)
    if (X >= First && X < FWidth) GridColumns.push_back(X);
  for (int Y = 0; Y < FHeight; ++Y) {
    TPixel* Line = FPixels.data() + static_cast<size_t>(Y) * static_cast<size_t>(FWidth);
    if (GridRow[static_cast<size_t>(Y)]) {
      std::fill(Line + First, Line + FWidth, Grid.Colour);
      continue;
    }
    std::fill(Line + First, Line + FWidth, FBackground);
    for (const int X : GridColumns) Line[X] = Grid.Colour;
  }

  for (const TChartTrace& Trace : Traces) {
    if (!Drawable(Trace)) continue;
    for (const std::optional<double>& Limit : {Trace.LowLimit, Trace.HighLimit}) {
      if (!Limit) continue;
      const int Y = ValueRow(*Limit, Trace.Lo, Trace.Hi, FHeight);
      if (Y < 0 || Y >= FHeight) continue;
      for (int X = First; X < FWidth; ++X) {
        // Modulo 2^64, a multiple of 8: the floor's parity also for a negative origin.
        const std::uint64_t Phase =
            static_cast<std::uint64_t>(Grid.ColumnOrigin) + static_cast<std::uint64_t>(X);
        if (Phase % 8 < 4) Fill(X, Y, Y, Trace.Colour);
      }
    }
  }
  for (const TChartTrace& Trace : Traces)
    if (Drawable(Trace)) DrawTrace(Trace, First);
}

void TChartRaster::DrawTrace(const TChartTrace& Trace, int FirstColumn) {
  const TValueRows Rows(Trace.Lo, Trace.Hi, FHeight);
  const auto Row = [&](float Reading) -> std::int64_t {
    return Rows(ChartValue(Trace.Scale, Trace.Offset, Reading));
  };
  const auto Join = [&](std::int64_t C, const TEnvelopeColumn& A, std::int64_t C2,
                        const TEnvelopeColumn& B) {
    if (!Joined(A, B)) return;
    const std::int64_t Y0 = Row(A.Last);
    const std::int64_t Y1 = Row(B.First);
    const std::int64_t Last = std::min<std::int64_t>(C2, FWidth - 1);
    for (std::int64_t K = std::max<std::int64_t>(C + 1, FirstColumn); K <= Last; ++K)
      Fill(K, JoinRow(Y0, Y1, C, C2, K - 1), JoinRow(Y0, Y1, C, C2, K), Trace.Colour);
  };

  const auto Count = static_cast<int>(std::min(Trace.Columns.size(), static_cast<size_t>(FWidth)));
  // The column with scans before the first one drawn, for the line out of it.
  const TEnvelopeColumn* Previous = nullptr;
  std::int64_t PreviousColumn = 0;
  for (int X = std::min(FirstColumn, Count) - 1; X >= 0 && !Previous; --X)
    if (Trace.Columns[static_cast<size_t>(X)].HasScans()) {
      Previous = &Trace.Columns[static_cast<size_t>(X)];
      PreviousColumn = X;
    }
  if (!Previous && Trace.Before && Trace.Before->Column < 0 && Trace.Before->Entry.HasScans()) {
    Previous = &Trace.Before->Entry;
    PreviousColumn = std::max(Trace.Before->Column, -FarColumn);
  }

  for (int X = FirstColumn; X < Count; ++X) {
    const TEnvelopeColumn& Column = Trace.Columns[static_cast<size_t>(X)];
    if (!Column.HasScans()) continue;
    if (Previous) Join(PreviousColumn, *Previous, X, Column);
    if (Column.HasReading()) Fill(X, Row(Column.Min), Row(Column.Max), Trace.Colour);
    Previous = &Column;
    PreviousColumn = X;
  }
  if (Previous && Trace.After && Trace.After->Column >= FWidth && Trace.After->Entry.HasScans())
    Join(PreviousColumn, *Previous, std::min(Trace.After->Column, FarColumn), Trace.After->Entry);
}

void TChartRaster::ScrollLeft(int N) {
  if (N <= 0) return;
  if (N >= FWidth) {
    Clear(0);
    return;
  }
  for (int Y = 0; Y < FHeight; ++Y) {
    TPixel* Line = FPixels.data() + static_cast<size_t>(Y) * static_cast<size_t>(FWidth);
    std::copy(Line + N, Line + FWidth, Line);
  }
  Clear(FWidth - N);
}
