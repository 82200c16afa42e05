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

// ChartValue's product and sum, each rounded on its own as there (no product here is fused into
// a sum either), where the compiler can take them inline.
inline double Converted(double Scale, double Offset, float Reading) {
  const double Product = Scale * static_cast<double>(Reading);
  return Product + Offset;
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

// Every pixel takes the last of what the rules draw on it, so the chart is drawn a band of
// columns at a time, every layer of a band before the next band: the band's rows stay in the
// cache from the background to the last trace, and the buffer is gone through once.
void TChartRaster::Draw(std::span<const TChartTrace> Traces, const TChartGrid& Grid,
                        int FirstColumn) {
  const int First = std::clamp(FirstColumn, 0, FWidth);
  std::vector<bool> GridRow(static_cast<size_t>(FHeight), false);
  for (const int Y : Grid.Rows)
    if (Y >= 0 && Y < FHeight) GridRow[static_cast<size_t>(Y)] = true;
  std::vector<int> GridColumns;
  for (const int X : Grid.Columns)
    if (X >= First && X < FWidth) GridColumns.push_back(X);
  std::sort(GridColumns.begin(), GridColumns.end());
  struct TLimitLine {
    int Y;
    TPixel Colour;
  };
  std::vector<TLimitLine> Limits;
  if (FRuns.size() < Traces.size()) FRuns.resize(Traces.size());
  std::size_t Drawn = 0;
  for (const TChartTrace& Trace : Traces) {
    if (!Drawable(Trace)) continue;
    for (const std::optional<double>& Limit : {Trace.LowLimit, Trace.HighLimit}) {
      if (!Limit) continue;
      const int Y = ValueRow(*Limit, Trace.Lo, Trace.Hi, FHeight);
      if (Y >= 0 && Y < FHeight) Limits.push_back({Y, Trace.Colour});
    }
    TraceRuns(Trace, First, FRuns[Drawn++]);
  }
  std::vector<std::size_t> Next(Drawn, 0);

  // Locals: a store to a pixel could otherwise be taken for one to the sizes.
  TPixel* const Pixels = FPixels.data();
  const auto Stride = static_cast<size_t>(FWidth);
  const int Width = FWidth, Height = FHeight;
  constexpr int Band = 16;
  for (int Left = First; Left < Width; Left += Band) {
    const int Right = std::min(Left + Band, Width);
    // The background, the grid's rows all along and its columns.
    const auto Columns = std::span(GridColumns)
                             .subspan(static_cast<size_t>(
                                 std::lower_bound(GridColumns.begin(), GridColumns.end(), Left) -
                                 GridColumns.begin()));
    for (int Y = 0; Y < Height; ++Y) {
      TPixel* Line = Pixels + static_cast<size_t>(Y) * Stride;
      if (GridRow[static_cast<size_t>(Y)]) {
        std::fill(Line + Left, Line + Right, Grid.Colour);
        continue;
      }
      std::fill(Line + Left, Line + Right, FBackground);
      for (const int X : Columns) {
        if (X >= Right) break;
        Line[X] = Grid.Colour;
      }
    }
    for (const TLimitLine& Limit : Limits) {
      TPixel* Line = Pixels + static_cast<size_t>(Limit.Y) * Stride;
      for (int X = Left; X < Right; ++X) {
        // Modulo 2^64, a multiple of 8: the floor's parity also for a negative origin.
        const std::uint64_t Phase =
            static_cast<std::uint64_t>(Grid.ColumnOrigin) + static_cast<std::uint64_t>(X);
        if (Phase % 8 < 4) Line[X] = Limit.Colour;
      }
    }
    std::size_t TraceIndex = 0;
    for (const TChartTrace& Trace : Traces) {
      if (!Drawable(Trace)) continue;
      const std::vector<TRun>& Runs = FRuns[TraceIndex];
      std::size_t Run = Next[TraceIndex];
      const TPixel Colour = Trace.Colour;
      for (; Run < Runs.size() && Runs[Run].X < Right; ++Run) {
        const TRun Fill = Runs[Run];
        TPixel* Pixel =
            Pixels + static_cast<size_t>(Fill.Top) * Stride + static_cast<size_t>(Fill.X);
        for (int Y = Fill.Top; Y <= Fill.Bottom; ++Y, Pixel += Stride) *Pixel = Colour;
      }
      Next[TraceIndex++] = Run;
    }
  }
}

void TChartRaster::TraceRuns(const TChartTrace& Trace, int FirstColumn,
                             std::vector<TRun>& Runs) const {
  Runs.clear();
  // Rows Y0 to Y1 of column X, within the chart; one run with the one before where they touch.
  const auto Fill = [&](std::int64_t X, std::int64_t Y0, std::int64_t Y1) {
    const auto Top = static_cast<int>(std::max<std::int64_t>(std::min(Y0, Y1), 0));
    const auto Bottom = static_cast<int>(std::min<std::int64_t>(std::max(Y0, Y1), FHeight - 1));
    if (Top > Bottom) return;
    const auto Column = static_cast<int>(X);
    if (!Runs.empty()) {
      TRun& Last = Runs.back();
      if (Last.X == Column && Top <= Last.Bottom + 1 && Last.Top <= Bottom + 1) {
        Last.Top = std::min(Last.Top, Top);
        Last.Bottom = std::max(Last.Bottom, Bottom);
        return;
      }
    }
    Runs.push_back({Column, Top, Bottom});
  };
  const TValueRows Rows(Trace.Lo, Trace.Hi, FHeight);
  const double Scale = Trace.Scale, Offset = Trace.Offset;
  const auto Row = [&](float Reading) -> std::int64_t {
    return Rows(Converted(Scale, Offset, Reading));
  };
  const auto JoinAcross = [&](std::int64_t C, std::int64_t Y0, std::int64_t C2, std::int64_t Y1) {
    const std::int64_t Last = std::min<std::int64_t>(C2, FWidth - 1);
    for (std::int64_t K = std::max<std::int64_t>(C + 1, FirstColumn); K <= Last; ++K)
      Fill(K, JoinRow(Y0, Y1, C, C2, K - 1), JoinRow(Y0, Y1, C, C2, K));
  };
  const auto Join = [&](std::int64_t C, const TEnvelopeColumn& A, std::int64_t C2,
                        const TEnvelopeColumn& B) {
    if (Joined(A, B)) JoinAcross(C, Row(A.Last), C2, Row(B.First));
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
    if (Previous && PreviousColumn + 1 == X && Joined(*Previous, Column)) {
      // The line from the column before ends on this one's first reading, whose row lies
      // between those of its extremes (rows move one way only as the reading grows): the line's
      // stretch in this column and its extremes' rows make one run, from the row it comes from.
      const std::int64_t From = Row(Previous->Last);
      const std::int64_t Y0 = Row(Column.Min), Y1 = Row(Column.Max);
      Fill(X, std::min({From, Y0, Y1}), std::max({From, Y0, Y1}));
    } else {
      if (Previous) Join(PreviousColumn, *Previous, X, Column);
      if (Column.HasReading()) Fill(X, Row(Column.Min), Row(Column.Max));
    }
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
