#include "ChartRaster.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr float NaN = std::numeric_limits<float>::quiet_NaN();

// One scan of a channel: its time, its reading and whether it starts a run.
struct TScan {
  std::int64_t Time = 0;
  float Reading = 0;
  bool Break = false;
};

std::int64_t FloorDiv(std::int64_t A, std::int64_t B) {
  return A / B - (A % B != 0 && (A < 0) != (B < 0) ? 1 : 0);
}

// The history's envelope, by brute force over the scans (in time order, numbered from 0).
struct TEnvelope {
  std::vector<TEnvelopeColumn> Columns;
  std::optional<TOffViewColumn> Before, After;
};

TEnvelope EnvelopeOf(const std::vector<TScan>& Scans, std::int64_t From, std::int64_t To,
                     int Width) {
  const auto ColumnOf = [&](const TScan& Scan) {
    return FloorDiv((Scan.Time - From) * Width, To - From);
  };
  const auto Entry = [&](std::int64_t Column) {
    TEnvelopeColumn E;
    bool Seen = false;
    for (size_t I = 0; I < Scans.size(); ++I) {
      if (ColumnOf(Scans[I]) < Column) E.Begin = E.End = I + 1;
      if (ColumnOf(Scans[I]) != Column) continue;
      const float R = Scans[I].Reading;
      if (!Seen) {
        E.Begin = I;
        E.First = R;
        E.BreakBefore = Scans[I].Break;
        Seen = true;
      }
      E.End = I + 1;
      E.Last = R;
      if (std::isfinite(R)) {
        E.Min = std::min(E.Min, R);
        E.Max = std::max(E.Max, R);
      }
    }
    return E;
  };
  TEnvelope Envelope;
  for (int C = 0; C < Width; ++C) Envelope.Columns.push_back(Entry(C));
  for (const TScan& Scan : Scans) {
    const std::int64_t C = ColumnOf(Scan);
    if (C < 0) Envelope.Before = TOffViewColumn{C, Entry(C)};
    if (C >= Width && !Envelope.After) Envelope.After = TOffViewColumn{C, Entry(C)};
  }
  return Envelope;
}

// Readings per column of 10 µs; an empty list leaves its column without scans. Column Start
// is the first; Breaks lists the columns whose first scan starts a run.
std::vector<TScan> Series(const std::vector<std::vector<float>>& PerColumn, int Start = 0,
                          const std::vector<int>& Breaks = {}) {
  std::vector<TScan> Scans;
  for (size_t I = 0; I < PerColumn.size(); ++I) {
    const int Column = Start + static_cast<int>(I);
    for (size_t J = 0; J < PerColumn[I].size(); ++J)
      Scans.push_back({Column * 10 + static_cast<std::int64_t>(J), PerColumn[I][J],
                       J == 0 && std::find(Breaks.begin(), Breaks.end(), Column) != Breaks.end()});
  }
  return Scans;
}

constexpr TPixel ColourA = 0xff0000ff;
constexpr TPixel ColourB = 0xffff0000;

// The buffer as text: '.' background, '#' grid, 'a' and 'b' the traces' colours.
std::string Picture(const TChartRaster& Raster) {
  std::string Text;
  for (int Y = 0; Y < Raster.Height(); ++Y) {
    for (int X = 0; X < Raster.Width(); ++X) {
      const TPixel P = Raster.Pixel(X, Y);
      Text += P == ChartBackground   ? '.'
              : P == ChartGridColour ? '#'
              : P == ColourA         ? 'a'
              : P == ColourB         ? 'b'
                                     : '?';
    }
    Text += '\n';
  }
  return Text;
}

std::string Lines(const std::vector<std::string>& Rows) {
  std::string Text;
  for (const std::string& Row : Rows) Text += Row + '\n';
  return Text;
}

struct TTraceCase {
  std::vector<TScan> Scans;
  double Scale = 1, Offset = 0, Lo = 0, Hi = 4;
  std::optional<double> LowLimit = std::nullopt, HighLimit = std::nullopt;
};

struct TPictureCase {
  const char* What;
  std::vector<TTraceCase> Traces;  // drawn in 'a', then 'b'
  std::vector<std::string> Rows;   // the expected picture, which also gives the size
  TChartGrid Grid = {};
};

// Draws the case over [0, 10 × width) µs, each trace's scans outside it giving Before and After.
std::string Draw(const TPictureCase& Case) {
  const int Width = static_cast<int>(Case.Rows[0].size());
  const int Height = static_cast<int>(Case.Rows.size());
  std::vector<TEnvelope> Envelopes;
  for (const TTraceCase& T : Case.Traces)
    Envelopes.push_back(EnvelopeOf(T.Scans, 0, 10 * Width, Width));
  std::vector<TChartTrace> Traces;
  for (size_t I = 0; I < Case.Traces.size(); ++I) {
    const TTraceCase& T = Case.Traces[I];
    Traces.push_back({I == 0 ? ColourA : ColourB, T.Scale, T.Offset, T.Lo, T.Hi, T.LowLimit,
                      T.HighLimit, Envelopes[I].Columns, Envelopes[I].Before, Envelopes[I].After});
  }
  TChartRaster Raster(Width, Height);
  Raster.Draw(Traces, Case.Grid);
  return Picture(Raster);
}

// Colour 'a', values as read, 0 on the bottom row and 4 on the top one.
TChartTrace PlainTrace() {
  TChartTrace Trace;
  Trace.Colour = ColourA;
  Trace.Lo = 0;
  Trace.Hi = 4;
  return Trace;
}

// Five rows over [0, 4]: the row of a whole value v is 4 - v.
TEST(ChartMathRaster, PixelsOfTraces) {
  const TPictureCase Cases[] = {
      {"flat",
       {{Series({{2}, {2}, {2}, {2}, {2}, {2}, {2}, {2}})}},
       {"........", "........", "aaaaaaaa", "........", "........"}},
      {"step: the rise drawn in the column of the new value",
       {{Series({{1}, {1}, {1}, {1}, {3}, {3}, {3}, {3}})}},
       {"........", "....aaaa", "....a...", "aaaaa...", "........"}},
      {"a spike of one sample among others in its column",
       {{Series({{1}, {1}, {1}, {1, 4, 1}, {1}, {1}, {1}, {1}})}},
       {"...a....", "...a....", "...a....", "aaaaaaaa", "........"}},
      {"a spike of one sample alone in its column",
       {{Series({{1}, {1}, {1}, {4}, {1}, {1}, {1}, {1}})}},
       {"...aa...", "...aa...", "...aa...", "aaaaaaaa", "........"}},
      {"joined across columns without scans",
       {{Series({{0}, {}, {}, {}, {4}, {}, {}, {1}})}},
       {"....aa..", "...aaaa.", "..aa..aa", ".aa....a", "aa......"}},
      {"steps of a half row: away from zero, up and down",
       {{Series({{0}, {}, {3}, {}, {0}})}},
       {".....", "..aa.", ".aaa.", ".a.aa", "aa..a"}},
      {"gaps: a non-finite reading and a break are not joined across",
       {{Series({{1}, {1}, {1}, {NaN}, {3}, {3}, {2}, {2}}, 0, {6})}},
       {"........", "....aa..", "......aa", "aaa.....", "........"}},
      {"a column whose first reading is a gap: drawn, not joined to",
       {{Series({{1}, {NaN, 3}, {3}})}},
       {"...", ".aa", "...", "a..", "..."}},
      {"off the range: clipped at the edges, the slopes kept",
       {{Series({{0}, {10}, {10}, {2}, {-3e38f}, {2}, {}, {3e38f}})}},
       {".a.a..a.", ".a.a..a.", ".a.aaaa.", ".a..aa..", "aa..aa.."}},
      {"a value that overflows to infinity",
       {{Series({{0}, {1e10f}, {0}}), 1e300}},
       {".aa", ".aa", ".aa", ".aa", "aaa"}},
      {"a negative scale: the least reading is the greatest value",
       {{Series({{0}, {1, 3}, {4}}), -1, 4}},
       {"aa.", ".a.", ".a.", ".aa", "..a"}},
      {"lines into and out of the view from columns outside it",
       {{Series({{0}, {}, {}, {3}, {}, {}, {}, {}, {0}}, -2)}},
       {"....", ".aa.", "aaaa", "a...", "...."}},
      {"order: grid, every limit line, then the traces, b over a",
       {{Series({{3}, {3}, {3}, {3}, {3}, {3}, {3}, {3}, {3}, {3}}), 1, 0, 0, 4, 1},
        {Series({{1}, {1}, {1}, {1}, {1}, {4}}), 1, 0, 0, 4, std::nullopt, 4}},
       {"bbbb.b..bb", "aaaaabaaaa", "..#..b....", "bbbbbb..aa", "##########"},
       {{2}, {4}}},
      {"a limit off the chart is not drawn; the range moves the rows",
       {{Series({{5}, {7}, {9}}), 1, 0, 5, 9, 4.4, 9.6}},
       {"..a", "..a", ".aa", ".a.", "aa."}},
  };
  for (const TPictureCase& Case : Cases) EXPECT_EQ(Draw(Case), Lines(Case.Rows)) << Case.What;
}

TEST(ChartMathRaster, JoinsOnlyConsecutiveScansAndDrawableTraces) {
  // Consecutive columns whose scans are not consecutive (scan 1 is not in the span).
  TEnvelopeColumn A, B;
  A.End = 1;
  A.Min = A.Max = A.First = A.Last = 1;
  B.Begin = 2;
  B.End = 3;
  B.Min = B.Max = B.First = B.Last = 3;
  const std::vector<TEnvelopeColumn> Columns = {A, B};
  TChartTrace Trace = PlainTrace();
  Trace.Columns = Columns;
  TChartRaster Raster(2, 5);
  Raster.Draw({&Trace, 1}, {});
  EXPECT_EQ(Picture(Raster), Lines({"..", ".a", "..", "a.", ".."}));

  // A trace with nothing to work a row out from is left out, limits and all.
  for (auto Bad : {+[](TChartTrace& T) { T.Lo = T.Hi; },
                   +[](TChartTrace& T) { T.Hi = std::numeric_limits<double>::infinity(); },
                   +[](TChartTrace& T) { T.Scale = std::nan(""); },
                   +[](TChartTrace& T) { T.Offset = std::numeric_limits<double>::infinity(); }}) {
    TChartTrace Broken = Trace;
    Broken.LowLimit = 2;
    Bad(Broken);
    Raster.Draw({&Broken, 1}, {});
    EXPECT_EQ(Picture(Raster), Lines({"..", "..", "..", "..", ".."}));
  }
}

TEST(ChartMathRaster, LimitDashesFollowTheColumnOrigin) {
  struct TCase {
    std::int64_t Origin;
    const char* Row;
  };
  const TCase Cases[] = {
      {0, "aaaa....aa"},
      {2, "aa....aaaa"},
      {-3, "...aaaa..."},
      {std::numeric_limits<std::int64_t>::min(), "aaaa....aa"},
  };
  TChartTrace Trace = PlainTrace();
  Trace.LowLimit = 0;
  for (const TCase& Case : Cases) {
    TChartRaster Raster(10, 1);
    TChartGrid Grid;
    Grid.ColumnOrigin = Case.Origin;
    Raster.Draw({&Trace, 1}, Grid);
    EXPECT_EQ(Picture(Raster), Lines({Case.Row})) << Case.Origin;
  }
}

TEST(ChartMathRaster, ScrollLeftMovesAndClears) {
  const int W = 6, H = 5;
  const TEnvelope Envelope = EnvelopeOf(Series({{0}, {1}, {2}, {3}, {4}, {3}}), 0, 60, W);
  TChartTrace Trace = PlainTrace();
  Trace.Columns = Envelope.Columns;
  TChartRaster Raster(W, H);
  Raster.Draw({&Trace, 1}, {});
  const TChartRaster Before = Raster;
  Raster.ScrollLeft(2);
  for (int Y = 0; Y < H; ++Y)
    for (int X = 0; X < W; ++X)
      EXPECT_EQ(Raster.Pixel(X, Y), X < W - 2 ? Before.Pixel(X + 2, Y) : ChartBackground)
          << X << ", " << Y;
  Raster.ScrollLeft(0);
  Raster.ScrollLeft(-3);
  EXPECT_EQ(Raster.Pixel(0, 2), Before.Pixel(2, 2));
  Raster.ScrollLeft(W + 5);
  EXPECT_EQ(Picture(Raster), Lines({"......", "......", "......", "......", "......"}));
}

// Random scans (gaps, breaks, pauses over several columns, values off the range), a view
// scrolled by whole columns as new scans come in: drawing only from the last column with
// scans before them gives the pixels of a full drawing of the new view.
TEST(ChartMathRaster, ScrolledAndRedrawnEqualsDrawnAfresh) {
  const int W = 30, H = 12;
  const std::int64_t ColumnUs = 10;
  std::mt19937 Random(20240611);
  for (int Round = 0; Round < 300; ++Round) {
    // Two channels over the same times: a plain one with limits, a scaled, inverted one.
    std::vector<TScan> Scans[2];
    std::int64_t T = static_cast<std::int64_t>(Random() % 40);
    for (int I = 0; I < 400; ++I) {
      const auto Pick = Random() % 100;
      T += Pick < 10 ? 40 + Random() % 200 : 1 + Random() % 25;
      const bool Break = Random() % 100 < 4;
      for (std::vector<TScan>& S : Scans) {
        float Reading = static_cast<float>(Random() % 700) / 100 - 1.5f;
        if (Random() % 100 < 6) Reading = NaN;
        if (Random() % 200 == 0) Reading = 3e38f;
        S.push_back({T, Reading, Break});
      }
    }
    const auto Upto = [&](const std::vector<TScan>& S, std::int64_t Now) {
      std::vector<TScan> Seen;
      for (const TScan& Scan : S)
        if (Scan.Time < Now) Seen.push_back(Scan);
      return Seen;
    };
    const auto Traces = [&](std::int64_t From, std::int64_t Now, std::vector<TEnvelope>& Env) {
      Env.clear();
      for (const std::vector<TScan>& S : Scans)
        Env.push_back(EnvelopeOf(Upto(S, Now), From, From + W * ColumnUs, W));
      std::vector<TChartTrace> Result = {
          {ColourA, 1, 0, 0, 4, 1, 3.5, Env[0].Columns, Env[0].Before, Env[0].After},
          {ColourB, -2, 4, -6, 6, std::nullopt, -5, Env[1].Columns, Env[1].Before, Env[1].After}};
      return Result;
    };
    const auto GridOf = [&](std::int64_t From) {
      TChartGrid Grid;
      for (int X = 0; X < W; ++X)
        if ((From + X * ColumnUs) % 50 == 0) Grid.Columns.push_back(X);
      Grid.Rows = {ValueRow(2, 0, 4, H)};
      Grid.ColumnOrigin = From / ColumnUs;
      return Grid;
    };

    // A live view (the newest scan inside it) or one played back (scans beyond it too).
    std::int64_t From = ColumnUs * static_cast<std::int64_t>(Random() % 200);
    std::int64_t Now = From + static_cast<std::int64_t>(Random() % (2 * W * ColumnUs));
    std::vector<TEnvelope> Env;
    TChartRaster Raster(W, H);
    Raster.Draw(Traces(From, Now, Env), GridOf(From));
    for (int Step = 0; Step < 6; ++Step) {
      const int N = 1 + static_cast<int>(Random() % (W - 1));
      // The last column with scans, of the trace where it lies furthest left.
      std::int64_t Last = W;
      for (const TEnvelope& E : Env) {
        std::optional<std::int64_t> L;
        for (int C = 0; C < W; ++C)
          if (E.Columns[static_cast<size_t>(C)].HasScans()) L = C;
        if (!L && E.Before) L = E.Before->Column;
        if (L) Last = std::min(Last, *L);
      }
      const int First =
          static_cast<int>(std::max<std::int64_t>(0, std::min<std::int64_t>(Last - N, W - N - 1)));
      From += N * ColumnUs;
      Now += static_cast<std::int64_t>(Random() % (N * ColumnUs + 20));
      const std::vector<TChartTrace> New = Traces(From, Now, Env);
      const TChartGrid Grid = GridOf(From);
      Raster.ScrollLeft(N);
      Raster.Draw(New, Grid, First);
      TChartRaster Fresh(W, H);
      Fresh.Draw(New, Grid);
      ASSERT_EQ(Picture(Raster), Picture(Fresh)) << "round " << Round << " step " << Step << ": "
                                                 << N << " columns, from column " << First;
    }
  }
}

// The rules painted the plain way, one layer over the whole buffer after another, pixel by
// pixel: the picture Draw must give however it goes about it.
std::vector<TPixel> Painted(std::vector<TPixel> Pixels, int W, int H,
                            const std::vector<TChartTrace>& Traces, const TChartGrid& Grid,
                            int First) {
  const auto Put = [&](std::int64_t X, std::int64_t Y0, std::int64_t Y1, TPixel Colour) {
    for (std::int64_t Y = std::max<std::int64_t>(0, std::min(Y0, Y1));
         Y <= std::min<std::int64_t>(H - 1, std::max(Y0, Y1)); ++Y)
      Pixels[static_cast<size_t>(Y * W + X)] = Colour;
  };
  for (int X = First; X < W; ++X) Put(X, 0, H - 1, ChartBackground);
  for (const int X : Grid.Columns)
    if (X >= First && X < W) Put(X, 0, H - 1, Grid.Colour);
  for (const int Y : Grid.Rows)
    if (Y >= 0 && Y < H)
      for (int X = First; X < W; ++X) Put(X, Y, Y, Grid.Colour);
  const auto Drawable = [](const TChartTrace& T) {
    return std::isfinite(T.Scale) && std::isfinite(T.Offset) && T.Lo < T.Hi &&
           std::isfinite(T.Hi - T.Lo);
  };
  for (const TChartTrace& T : Traces)
    for (const std::optional<double>& Limit : {T.LowLimit, T.HighLimit})
      if (Drawable(T) && Limit)
        for (int X = First; X < W; ++X)
          if (FloorDiv(Grid.ColumnOrigin + X, 4) % 2 == 0) {
            const int Y = ValueRow(*Limit, T.Lo, T.Hi, H);
            if (Y >= 0 && Y < H) Put(X, Y, Y, T.Colour);
          }
  for (const TChartTrace& T : Traces) {
    if (!Drawable(T)) continue;
    const auto Row = [&](float R) -> std::int64_t {
      return ValueRow(ChartValue(T.Scale, T.Offset, R), T.Lo, T.Hi, H);
    };
    // Every column with scans, the one before the view and the one after it among them.
    std::vector<std::pair<std::int64_t, TEnvelopeColumn>> With;
    if (T.Before) With.emplace_back(T.Before->Column, T.Before->Entry);
    for (int X = 0; X < W && X < static_cast<int>(T.Columns.size()); ++X)
      if (T.Columns[static_cast<size_t>(X)].HasScans())
        With.emplace_back(X, T.Columns[static_cast<size_t>(X)]);
    if (T.After) With.emplace_back(T.After->Column, T.After->Entry);
    for (size_t I = 0; I < With.size(); ++I) {
      const auto& [C2, B] = With[I];
      if (I > 0) {
        const auto& [C, A] = With[I - 1];
        if (A.End == B.Begin && std::isfinite(A.Last) && std::isfinite(B.First) && !B.BreakBefore)
          for (std::int64_t K = std::max<std::int64_t>(C + 1, First);
               K <= std::min<std::int64_t>(C2, W - 1); ++K)
            Put(K, JoinRow(Row(A.Last), Row(B.First), C, C2, K - 1),
                JoinRow(Row(A.Last), Row(B.First), C, C2, K), T.Colour);
      }
      if (C2 >= First && C2 < W && B.HasReading()) Put(C2, Row(B.Min), Row(B.Max), T.Colour);
    }
  }
  return Pixels;
}

// Wide and narrow buffers, drawn whole and from a column on, against the plain painting: lines
// across many empty columns, limits, grid lines and traces over each other.
TEST(ChartMathRaster, DrawEqualsThePlainPainting) {
  std::mt19937 Random(7031);
  for (int Round = 0; Round < 200; ++Round) {
    const int W = 1 + static_cast<int>(Random() % 70);
    const int H = 1 + static_cast<int>(Random() % 45);
    std::vector<std::vector<TEnvelope>> Kept(1);
    std::vector<TChartTrace> Traces;
    for (int Trace = 0; Trace < 3; ++Trace) {
      std::vector<TScan> Scans;
      std::int64_t T = -static_cast<std::int64_t>(Random() % 300);
      while (T < 10 * W + 300) {
        T += Random() % 100 < 8 ? 20 + Random() % 400 : 1 + Random() % 12;
        float Reading = static_cast<float>(Random() % 900) / 100 - 2.5f;
        if (Random() % 100 < 5) Reading = NaN;
        Scans.push_back({T, Reading, Random() % 100 < 3});
      }
      Kept[0].push_back(EnvelopeOf(Scans, 0, 10 * W, W));
    }
    const TPixel Colours[] = {ColourA, ColourB, 0xff00ff00};
    for (int Trace = 0; Trace < 3; ++Trace) {
      const TEnvelope& E = Kept[0][static_cast<size_t>(Trace)];
      const double Scale = Trace == 1 ? -1.5 : 1;
      Traces.push_back({Colours[Trace], Scale, Trace == 2 ? 0.25 : 0, -3, 7.0 - Trace,
                        Trace == 0 ? std::optional<double>(0.5) : std::nullopt,
                        Trace == 2 ? std::optional<double>(4) : std::nullopt, E.Columns, E.Before,
                        E.After});
    }
    TChartGrid Grid;
    for (int X = 0; X < W; ++X)
      if (Random() % 9 == 0) Grid.Columns.push_back(X);
    Grid.Rows = {ValueRow(2, -3, 7, H), H / 3};
    Grid.ColumnOrigin = static_cast<std::int64_t>(Random() % 100) - 50;
    const int First = Random() % 2 == 0 ? 0 : static_cast<int>(Random() % static_cast<unsigned>(W));

    // Columns before First keep what they had: a background of another colour.
    TChartRaster Raster(W, H, 0xff123456);
    Raster.SetBackground(ChartBackground);
    std::vector<TPixel> Before(Raster.Bits(), Raster.Bits() + W * H);
    Raster.Draw(Traces, Grid, First);
    const std::vector<TPixel> Drawn(Raster.Bits(), Raster.Bits() + W * H);
    ASSERT_EQ(Drawn, Painted(Before, W, H, Traces, Grid, First))
        << "round " << Round << ": " << W << " x " << H << " from column " << First;
  }
}

}  // namespace
