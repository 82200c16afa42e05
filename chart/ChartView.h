#pragma once
// The strip chart apart from any GUI library: which span of the history the chart shows, live
// or held, zoomed and panned; the envelopes of the charted channels drawn into a pixel buffer;
// the texts, swatches and lines the chart control paints around and over it (axes, legend,
// cursor). The control shows what this computes and hands back the user's input.
//
// The view is W columns of a whole number of microseconds D each: column x shows the scans with
// From + x × D <= time < From + (x + 1) × D. While live, the view ends with the column holding
// the newest scan, From a multiple of D, so a scroll moves whole columns and only the new ones
// are drawn again. Each trace maps its unit's range to the rows as the raster's rules say
// (docs/chart-pixels.md): a fixed range as set, or autoscaled: AutoRange of the extremes of
// what the view shows, widened outward to the value ticks' step so it moves in steps.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ChannelRange.h"
#include "ChannelTable.h"
#include "ChartMath.h"
#include "ChartRaster.h"
#include "ChartSettings.h"
#include "ScanHistory.h"

// What the chart reads: a history, the table naming its channels and converting its readings,
// and which history column holds each channel (-1: none).
struct TChartSource {
  const TScanHistory* History = nullptr;
  const TChannelTable* Table = nullptr;
  std::array<int, ChannelCount> Column{};
  // The time axis' elapsed 0:00, in the history's times.
  int64_t OriginUs = 0;

  static std::array<int, ChannelCount> Identity();
};

// A moment marked on the time axis, such as an event logged beside a recording; its kind gives
// its colour.
enum TChartMarkKind { cmAlarmRaised, cmAlarmCleared, cmOther };

struct TChartMark {
  int64_t TimeUs = 0;  // in the history's times
  TChartMarkKind Kind = cmOther;
  std::string Text;  // "alarm raised: Inlet above 150 kPa"
};

enum TChartAlign { caStart, caCentre, caEnd };

struct TChartLabel {
  int X = 0;
  int Y = 0;
  std::string Text;
  TPixel Colour = 0xff000000;
  TChartAlign Horizontal = caStart;
  TChartAlign Vertical = caStart;
};

struct TChartRect {
  int X = 0, Y = 0, Width = 0, Height = 0;
  TPixel Colour = 0xff000000;
};

struct TChartSegment {
  int X1 = 0, Y1 = 0, X2 = 0, Y2 = 0;
  TPixel Colour = 0xff000000;
};

class TChartView {
 public:
  static constexpr int LeftMargin = 60;
  static constexpr int RightMargin = 10;
  static constexpr int BottomMargin = 22;
  static constexpr int LegendLineHeight = 16;
  static constexpr int LegendEntryWidth = 150;

  TChartView();

  const TChartSettings& Settings() const { return FSettings; }
  void SetSettings(const TChartSettings& Settings);

  // The history may change between frames (scans appended); a new source draws afresh.
  void SetSource(const TChartSource& Source);
  const TChartSource& Source() const { return FSource; }
  // The table changed (names, units, scaling, limits): draws afresh.
  void TableChanged() { FFull = true; }

  // The whole control's size; the plot takes it less the margins and the legend.
  void SetSize(int Width, int Height);
  int Width() const { return FWidth; }
  int Height() const { return FHeight; }
  // Where the raster's pixels go within the control.
  int PlotLeft() const { return LeftMargin; }
  int PlotTop() const { return FPlotTop; }
  int PlotWidth() const { return FRaster.Width(); }
  int PlotHeight() const { return FRaster.Height(); }

  // Live: the view follows the newest scan. Held: it stays where it is while the history goes
  // on filling. Zooming keeps the state; panning holds; Home goes live.
  bool Live() const { return FLive; }
  void Hold();
  void GoLive();
  void TogglePause() { FLive ? Hold() : GoLive(); }
  // Zooms the time axis by Factor (above 1: a longer span) about plot column X (live: about the
  // right edge).
  void Zoom(double Factor, std::optional<int> X = std::nullopt);
  // Moves the view Columns columns later (negative: earlier), and holds it.
  void Pan(int64_t Columns);
  // Holds the view with its last column on time EndUs.
  void ShowUntil(int64_t EndUs);
  // Holds the view on the whole history, for a recording opened back: its first scan in the
  // first column and its last within the plot, at the shortest span that does it within
  // ClampSpan's limits; a history longer than the widest span shows its start. Done at the next
  // Update with a plot and a scan, so the source and the size may come after it; any other move
  // of the view before then cancels it.
  void ShowAll();
  void SetWallClock(bool Value);
  // Minutes east of UTC of the local time, for the wall-clock texts.
  void SetLocalOffsetMinutes(int Value) { FLocalOffsetMs = int64_t{Value} * 60'000; }

  // Brings the pixels and texts up to the history; true when the pixels changed.
  bool Update();
  const TChartRaster& Raster() const { return FRaster; }
  // The view of the last Update.
  int64_t ColumnUs() const { return FColumnUs; }
  int64_t FromUs() const { return FFrom; }
  int64_t ToUs() const { return FFrom + FColumnUs * FRaster.Width(); }
  // Each charted trace's range in its unit as last drawn (nullopt: not drawn, no such column).
  const std::vector<std::optional<TValueRange>>& Ranges() const { return FRanges; }
  // Whether the last Update drew only the columns after a scroll.
  bool LastUpdateScrolled() const { return FScrolled; }

  // Axes, legend and, with a cursor, the cursor's texts; in control coordinates.
  const std::vector<TChartLabel>& Labels() const { return FLabels; }
  const std::vector<TChartRect>& Swatches() const { return FSwatches; }
  const std::vector<TChartSegment>& Segments() const { return FSegments; }
  // The mouse over control column X, or none.
  void SetCursor(std::optional<int> X);
  // The values under the cursor, one line per trace ("Inlet: 37.5 kPa"), the time first.
  const std::vector<std::string>& CursorTexts() const { return FCursorTexts; }
  // One sentence for screen readers.
  std::string Description() const;

  // Marks on the time axis, none by default. Those in the view of the last Update are drawn
  // under the plot, below the time labels, as small triangles pointing up at their column, in
  // MarkBoxes, and the description lists them.
  static constexpr int MarkHalfWidth = 4;
  static constexpr int MarkHeight = MarkHalfWidth + 1;
  void SetMarks(std::vector<TChartMark> Marks);
  const std::vector<TChartMark>& Marks() const { return FMarks; }
  // Rows of the triangles, one pixel high, in control coordinates.
  const std::vector<TChartRect>& MarkBoxes() const { return FMarkBoxes; }
  // The control column of each mark in view, by its index in Marks.
  struct TMarkPlace {
    std::size_t Index = 0;
    int X = 0;
  };
  const std::vector<TMarkPlace>& MarkPlaces() const { return FMarkPlaces; }
  static TPixel MarkColour(TChartMarkKind Kind);
  // The row of the marks' bases: the last of the margin under the plot, below the time labels.
  int MarkFoot() const;
  // "04:12:00.123 alarm raised: ...": one line per mark in view whose triangle is within reach
  // of control point (X, Y), at the foot of the plot or on the time axis below it; empty for
  // none.
  std::string MarkTextAt(int X, int Y) const;
  // Holds the view with the column that holds TimeUs in the middle, at the span it has.
  void CentreOn(int64_t TimeUs);

 private:
  struct TTraceState {
    int Column = -1;
    std::vector<TEnvelopeColumn> Columns;
    TChartTrace Trace;
  };

  void Layout();
  void FitAll();
  void Envelopes(int64_t From, int FirstColumn);
  TValueRange RangeOf(std::size_t Trace) const;
  void MakeTexts();
  void MakeCursor();
  std::string TraceName(int Channel) const;
  std::string TimeText(int64_t TimeUs, bool WithMs) const;
  int64_t NewestUs() const;
  int64_t ColumnOf(int64_t TimeUs) const;

  TChartSettings FSettings;
  TChartSource FSource;
  int FWidth = 0;
  int FHeight = 0;
  int FPlotTop = 0;
  bool FLive = true;
  bool FShowAll = false;  // ShowAll not yet done
  int64_t FFrom = 0;
  int64_t FColumnUs = 1;
  int64_t FLocalOffsetMs = 0;
  std::optional<int> FCursor;

  TChartRaster FRaster{0, 0};
  bool FFull = true;
  bool FScrolled = false;
  // What the pixels show, to tell a scroll from a change.
  int64_t FDrawnFrom = 0;
  int64_t FDrawnColumnUs = 0;
  int64_t FDrawnNewest = 0;  // the newest scan's column then, or -1
  uint64_t FDrawnFirstScan = 0;
  std::vector<TTraceState> FTraces;
  std::vector<std::optional<TValueRange>> FRanges;
  TChartGrid FGrid;
  std::vector<TValueTick> FValueTicks;
  std::vector<TTimeTick> FTimeTicks;
  std::vector<TChartLabel> FLabels;
  std::vector<TChartRect> FSwatches;
  std::vector<TChartSegment> FSegments;
  std::vector<std::string> FCursorTexts;
  std::vector<TChartMark> FMarks;
  std::vector<TChartRect> FMarkBoxes;
  std::vector<TMarkPlace> FMarkPlaces;
  void MakeMarks();
  std::string MarkLine(const TChartMark& Mark) const;
};
