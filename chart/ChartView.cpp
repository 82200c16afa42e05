/*
 * Turns the scan history into chart pixels and into the labels, boxes and line segments painted
 * around them. Setters and view moves such as Zoom or Pan store the new state and mostly just
 * raise FFull; the pixels change only in Update. Update lays out the plot, places the view,
 * gathers the envelopes and ranges, then either scrolls the raster or draws it whole, and records
 * in the FDrawn fields what it drew for the next comparison. MakeTexts rebuilds the texts from
 * that same state, so it can also run between updates when the cursor or the marks change.
 */
#include "ChartView.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <span>

namespace {

// Rounds towards minus infinity, for times before the origin too.
int64_t FloorDiv(int64_t A, int64_t B) {
  const int64_t Q = A / B;
  // Division truncates towards zero, so a negative quotient with a remainder needs one less: -1 /
  // 1000 gives 0 here and becomes -1.
  return (A % B != 0 && ((A < 0) != (B < 0))) ? Q - 1 : Q;
}

// Two missing ranges count as the same. The comparison is exact because any difference may move a
// trace's rows.
bool SameRange(const std::optional<TValueRange>& A, const std::optional<TValueRange>& B) {
  if (A.has_value() != B.has_value()) return false;
  return !A || (A->Lo == B->Lo && A->Hi == B->Hi);
}

// Non-finite values are spelled out so the text doesn't depend on the C library. Below 1e12 the
// fixed form takes at most 17 characters, and larger values switch to the short form, so the
// buffer holds either.
std::string ValueText(double Value) {
  char Text[48];
  if (!std::isfinite(Value)) return Value != Value ? "NaN" : (Value > 0 ? "+Inf" : "-Inf");
  std::snprintf(Text, sizeof Text, std::fabs(Value) < 1e12 ? "%.3f" : "%.6g", Value);
  return Text;
}

}  // namespace

// Suits a history that holds channel C in column C.
std::array<int, ChannelCount> TChartSource::Identity() {
  std::array<int, ChannelCount> Columns{};
  for (int C = 0; C < ChannelCount; ++C) Columns[static_cast<std::size_t>(C)] = C;
  return Columns;
}

// A default source has zeros here, which would map every channel to history column 0; -1 means no
// data until SetSource is called.
TChartView::TChartView() { FSource.Column.fill(-1); }

// Cuts surplus traces off the end and clamps the span, so Update can rely on both limits. The
// fixed ranges are taken as they come.
void TChartView::SetSettings(const TChartSettings& Settings) {
  FSettings = Settings;
  if (FSettings.Traces.size() > static_cast<std::size_t>(TChartSettings::MaxTraces))
    FSettings.Traces.resize(TChartSettings::MaxTraces);
  FSettings.SpanUs = TChartSettings::ClampSpan(FSettings.SpanUs);
  FFull = true;
}

void TChartView::SetSource(const TChartSource& Source) {
  FSource = Source;
  FFull = true;
}

void TChartView::SetSize(int Width, int Height) {
  if (Width == FWidth && Height == FHeight) return;
  FWidth = std::max(0, Width);
  FHeight = std::max(0, Height);
  FFull = true;
}

// The legend wraps, and its line count decides where the plot starts. With a width of 400, 330 /
// 150 gives 2 entries a line, so 5 traces take 3 lines and FPlotTop is 4 + 48 + 4 = 56. PerLine
// must be computed as in MakeTexts, or the entries would run into the plot.
void TChartView::Layout() {
  const int Traces = static_cast<int>(FSettings.Traces.size());
  const int PerLine = std::max(1, (FWidth - LeftMargin - RightMargin) / LegendEntryWidth);
  const int Lines = std::max(1, (Traces + PerLine - 1) / PerLine);
  FPlotTop = 4 + Lines * LegendLineHeight + 4;
  const int W = std::max(0, FWidth - LeftMargin - RightMargin);
  const int H = std::max(0, FHeight - FPlotTop - BottomMargin);
  if (W != FRaster.Width() || H != FRaster.Height()) {
    FRaster.Resize(W, H);
    FFull = true;
  }
}

// Needs no redraw: Update merely stops moving FFrom, and the next MakeTexts adds the paused label.
void TChartView::Hold() {
  if (!FLive) return;
  FLive = false;
}

void TChartView::GoLive() {
  FLive = true;
  FShowAll = false;
  FFull = true;
}

void TChartView::Zoom(double Factor, std::optional<int> X) {
  // Written as a negated comparison so that NaN is refused along with zero and negative factors.
  if (!(Factor > 0) || !std::isfinite(Factor)) return;
  const double Span = std::round(static_cast<double>(FSettings.SpanUs) * Factor);
  // A double beyond the int64_t range must not be cast, so huge products become the widest span
  // before clamping.
  const int64_t NewSpan = TChartSettings::ClampSpan(Span >= 9.0e18 ? TChartSettings::MaxSpanUs
                                                                   : static_cast<int64_t>(Span));
  // At either span limit a further zoom ends here, without a redraw.
  if (NewSpan == FSettings.SpanUs) return;
  FShowAll = false;
  const int W = std::max(1, FRaster.Width());
  // A live view needs no anchor, since Update places it by the newest scan anyway.
  if (!FLive) {
    // The time under the anchor column stays under it.
    const int Anchor = std::clamp(X.value_or(W / 2), 0, W - 1);
    // With W = 100, a 60 s span and FFrom = 0, column 50 is at 30 s. Zooming by 2 makes columns of
    // 1.2 s, so FFrom becomes 30 - 60 = -30 s and column 50 is still at 30 s. FFrom need not be a
    // multiple of the column width afterwards.
    const int64_t At = FFrom + int64_t{Anchor} * FColumnUs;
    const int64_t Column = std::max<int64_t>(1, NewSpan / W);
    FFrom = At - int64_t{Anchor} * Column;
    FColumnUs = Column;
  }
  FSettings.SpanUs = NewSpan;
  FFull = true;
}

// Moves by the current column width, with no limit at either end of the history, so the view may
// pass beyond the scans.
void TChartView::Pan(int64_t Columns) {
  if (Columns == 0) return;
  FLive = false;
  FShowAll = false;
  FFrom += Columns * FColumnUs;
  FFull = true;
}

void TChartView::ShowUntil(int64_t EndUs) {
  FLive = false;
  FShowAll = false;
  const int W = std::max(1, FRaster.Width());
  FColumnUs = std::max<int64_t>(1, FSettings.SpanUs / W);
  // With W = 600 and columns of 100000 us, an EndUs of 12345678 lies in column 123 counted from
  // time 0. The view then starts at (123 - 599) * 100000 = -47600000, and its last column starts
  // at 12300000.
  FFrom = (FloorDiv(EndUs, FColumnUs) - (W - 1)) * FColumnUs;
  FFull = true;
}

// Only leaves a request: the fit needs a plot width and scans, which may not be there yet. Update
// carries it out through FitAll.
void TChartView::ShowAll() {
  FLive = false;
  FShowAll = true;
  FFull = true;
}

// The first scan starts column 0; the last falls within the plot when W columns of D hold the
// history's length: the shortest such D is length / W + 1.
void TChartView::FitAll() {
  // Update calls this only with a plot and a history that has scans; without them the pointer, the
  // width and the first scan would be unusable.
  const TScanHistory& History = *FSource.History;
  const int W = FRaster.Width();
  const int64_t First = History.TimeUs(History.FirstScan());
  // Subtracted as unsigned, so times far apart with opposite signs don't overflow a signed
  // difference.
  const uint64_t Length = static_cast<uint64_t>(NewestUs()) - static_cast<uint64_t>(First);
  // A length of 1000000 us over 300 columns gives 3333 + 1 = 3334; the last scan then falls in
  // column 1000000 / 3334 = 299, the last one.
  const uint64_t Column = Length / static_cast<uint64_t>(W) + 1;
  const uint64_t Widest = static_cast<uint64_t>(TChartSettings::MaxSpanUs / W);
  // Column is compared with the widest before the multiplication, which therefore can't overflow.
  // The fitted span replaces the one in the settings.
  FSettings.SpanUs = TChartSettings::ClampSpan(Column > Widest ? TChartSettings::MaxSpanUs
                                                               : static_cast<int64_t>(Column) * W);
  FColumnUs = std::max<int64_t>(1, FSettings.SpanUs / W);
  FFrom = First;
  // The request is met once; scans added later don't fit the view again.
  FShowAll = false;
}

void TChartView::SetWallClock(bool Value) {
  if (FSettings.WallClock == Value) return;
  FSettings.WallClock = Value;
  FFull = true;
}

// X is kept in control coordinates and may lie outside the plot. Only the texts are made again,
// from the view and envelopes already there.
void TChartView::SetCursor(std::optional<int> X) {
  FCursor = X;
  MakeTexts();
}

// EndScan is one past the last scan. Without scans the result is 0, so a live view then ends at
// time 0.
int64_t TChartView::NewestUs() const {
  const TScanHistory* History = FSource.History;
  return History != nullptr && !History->Empty() ? History->TimeUs(History->EndScan() - 1) : 0;
}

// Negative for times before the view and W or more for times after it, so callers check the
// bounds. FColumnUs must be above zero, which the max with 1 ensures wherever it is computed.
int64_t TChartView::ColumnOf(int64_t TimeUs) const { return FloorDiv(TimeUs - FFrom, FColumnUs); }

// Fills each trace's columns from FirstColumn to the right edge and leaves those before it alone,
// so a scrolling caller must have shifted them first. The lists Channels, Columns, Before and
// After run in step and hold only traces that have a history column.
void TChartView::Envelopes(int64_t From, int FirstColumn) {
  const TScanHistory& History = *FSource.History;
  const int W = FRaster.Width();
  const int64_t D = FColumnUs;
  std::vector<int> Channels;
  std::vector<std::span<TEnvelopeColumn>> Columns;
  for (TTraceState& State : FTraces)
    if (State.Column >= 0) {
      // Resized before the span is taken, as a later resize could leave the span dangling. Entries
      // already there keep their values.
      State.Columns.resize(static_cast<std::size_t>(W));
      Channels.push_back(State.Column);
      Columns.push_back(std::span(State.Columns).subspan(static_cast<std::size_t>(FirstColumn)));
    }
  // Columns FirstColumn to W - 1 of the view, of every trace at once.
  History.Envelopes(Channels, From + int64_t{FirstColumn} * D, From + int64_t{W} * D,
                    W - FirstColumn, Columns);
  // The nearest columns with scans on either side, for the lines across the edges: each the one
  // column of the scan just outside the view.
  const auto OffView = [&](std::optional<int64_t> Column, std::vector<TEnvelopeColumn>& Entries) {
    // Sized before the spans are made, since they point into Entries.
    Entries.assign(Channels.size(), TEnvelopeColumn{});
    if (!Column) return;
    std::vector<std::span<TEnvelopeColumn>> Out;
    for (TEnvelopeColumn& Entry : Entries) Out.emplace_back(&Entry, 1);
    History.Envelopes(Channels, From + *Column * D, From + (*Column + 1) * D, 1, Out);
  };
  std::optional<int64_t> BeforeColumn, AfterColumn;
  const uint64_t First = History.LowerBound(From);
  // Counted from the view's first column: with From = 10000 and D = 1000, a scan at 7500 gives
  // FloorDiv(-2500, 1000) = -3, the column from 7000 to 8000.
  if (First > History.FirstScan()) BeforeColumn = FloorDiv(History.TimeUs(First - 1) - From, D);
  const uint64_t Last = History.LowerBound(From + int64_t{W} * D);
  if (Last < History.EndScan()) AfterColumn = FloorDiv(History.TimeUs(Last) - From, D);
  std::vector<TEnvelopeColumn> Before, After;
  OffView(BeforeColumn, Before);
  OffView(AfterColumn, After);
  std::size_t Index = 0;
  for (TTraceState& State : FTraces) {
    if (State.Column < 0) continue;
    State.Trace.Before.reset();
    State.Trace.After.reset();
    if (BeforeColumn) State.Trace.Before = TOffViewColumn{*BeforeColumn, Before[Index]};
    if (AfterColumn) State.Trace.After = TOffViewColumn{*AfterColumn, After[Index]};
    State.Trace.Columns = State.Columns;
    // Advances only for traces with a history column, to stay in step with Before and After.
    ++Index;
  }
}

// A fixed range is returned as set. Otherwise the extremes of the visible readings are converted
// to the trace's unit, given to AutoRange and widened to tick steps. Update must have filled the
// envelopes and the scale and offset first.
TValueRange TChartView::RangeOf(std::size_t Index) const {
  const TChartChannel& Setting = FSettings.Traces[Index];
  if (Setting.Fixed) return {Setting.Lo, Setting.Hi};
  const TTraceState& State = FTraces[Index];
  float Min = std::numeric_limits<float>::infinity();
  float Max = -std::numeric_limits<float>::infinity();
  for (const TEnvelopeColumn& Column : State.Columns)
    if (Column.HasReading()) {
      Min = std::min(Min, Column.Min);
      Max = std::max(Max, Column.Max);
    }
  // Without a reading, Min is still above Max, and AutoRange is given a reversed pair instead of
  // infinities.
  if (!(Min <= Max)) return AutoRange(1, 0);
  double Low = ChartValue(State.Trace.Scale, State.Trace.Offset, Min);
  double High = ChartValue(State.Trace.Scale, State.Trace.Offset, Max);
  // A negative scale turns the order of the extremes round.
  if (Low > High) std::swap(Low, High);
  const TValueRange Range = AutoRange(Low, High);
  // Widened outward to whole steps of the ticks, so small changes of the extremes keep it.
  const auto Ticks = ValueTicks(Range.Lo, Range.Hi, std::max(2, FRaster.Height() / 40));
  if (Ticks.size() < 2) return Range;
  const double Step = Ticks[1].Value - Ticks[0].Value;
  // If the range is 0.3 to 9.7 and its ticks are 2, 4, 6 and 8, the step is 2 and the result 0 to
  // 10. An end that already has a tick on it stays.
  TValueRange Wide{
      Ticks.front().Value > Range.Lo ? Ticks.front().Value - Step : Ticks.front().Value,
      Ticks.back().Value < Range.Hi ? Ticks.back().Value + Step : Ticks.back().Value};
  // Falls back on the plain range if rounding or overflow leaves the widened one empty or not
  // finite.
  if (!(Wide.Lo < Wide.Hi) || !std::isfinite(Wide.Hi - Wide.Lo)) return Range;
  return Wide;
}

// The order matters: the size gives the column width, that gives the view, and the view decides
// between scrolling and drawing whole. The ranges and the grid come after the envelopes and can
// still rule a scroll out.
bool TChartView::Update() {
  Layout();
  const int W = FRaster.Width();
  const int H = FRaster.Height();
  FScrolled = false;
  const TScanHistory* History = FSource.History;
  if (W <= 0 || H <= 0 || History == nullptr || FSource.Table == nullptr) {
    // Dropping the traces makes the count differ at the next update that has a plot and any
    // traces, which forces a whole draw. The legend is still made.
    FTraces.clear();
    FRanges.clear();
    MakeTexts();
    return false;
  }
  // Must come before the column width is computed, because FitAll changes the span.
  if (FShowAll && !History->Empty()) FitAll();
  // Rounded down to whole microseconds, so the view can be slightly shorter than the span:
  // 60000000 / 730 gives 82191, or 59999430 us in all.
  FColumnUs = std::max<int64_t>(1, FSettings.SpanUs / W);
  // With W = 100, columns of 1000 us and the newest scan at 250400, FFrom is (250 + 1 - 100) *
  // 1000 = 151000, and column 99 covers 250000 up to 251000.
  if (FLive) FFrom = (FloorDiv(NewestUs(), FColumnUs) + 1 - W) * FColumnUs;

  // The traces as the settings and the table have them now.
  const std::size_t Count = FSettings.Traces.size();
  if (FTraces.size() != Count) FFull = true;
  FTraces.resize(Count);
  const auto& Palette = TracePalette();
  for (std::size_t I = 0; I < Count; ++I) {
    const int Channel = FSettings.Traces[I].Channel;
    const int Column = Channel >= 0 && Channel < ChannelCount
                           ? FSource.Column[static_cast<std::size_t>(Channel)]
                           : -1;
    TTraceState& State = FTraces[I];
    // The columns kept from the last draw would belong to another history column, so they can't be
    // scrolled.
    if (State.Column != Column) FFull = true;
    State.Column = Column < History->Channels() ? Column : -1;
    // The clamp only keeps the lookup in range. A channel outside the table has column -1, gets no
    // range and is never drawn with the setup borrowed here.
    const TChannelSetup& Setup = FSource.Table->Setup(std::clamp(Channel, 0, ChannelCount - 1));
    TChartTrace& Trace = State.Trace;
    Trace.Colour = Palette[I % Palette.size()];
    Trace.Scale = Setup.Scale;
    Trace.Offset = Setup.Offset;
    Trace.LowLimit = Setup.Low;
    Trace.HighLimit = Setup.High;
    if (State.Column < 0) State.Columns.clear();
  }

  // A scroll of whole columns, with nothing evicted that the view still shows, draws only the
  // columns from the one that held the newest scan on.
  const int64_t Shift = FColumnUs == FDrawnColumnUs ? FFrom - FDrawnFrom : -1;
  // K is how many columns the view moved to the right: from 151000 to 154000 with columns of 1000
  // us gives 3. A move to the left, a part of a column or a new column width gives -1 and so a
  // whole draw.
  const int64_t K = Shift >= 0 && Shift % FColumnUs == 0 ? Shift / FColumnUs : -1;
  const uint64_t Oldest = History->FirstScan();
  // Scans dropped from the history since the last draw change nothing shown while the scan just
  // before the view is still held.
  const bool Evicted = Oldest != FDrawnFirstScan && History->LowerBound(FFrom) <= Oldest;
  // Held, with the newest scans beyond the view since the last frame: nothing shown changed.
  if (!FFull && K == 0 && !Evicted && FDrawnNewest >= W &&
      History->LowerBound(ToUs()) < History->EndScan()) {
    // Noted so that the same dropped scans don't count as a change again next time.
    FDrawnFirstScan = Oldest;
    MakeTexts();
    return false;
  }
  int FirstColumn = 0;
  bool Scroll = !FFull && K >= 0 && K < W && !Evicted && FDrawnNewest >= 0;
  if (Scroll) {
    // The column that held the newest scan may have gained more, so drawing restarts there. With W
    // = 100, FDrawnNewest = 99 and K = 3 that is column 96, the highest allowed. Above it the
    // newest scan was already past the right edge, and below 0 its column has left the view; both
    // need a whole draw.
    const int64_t First = FDrawnNewest - K;
    if (First < 0 || First > W - K - 1) Scroll = false;
    FirstColumn = static_cast<int>(std::clamp<int64_t>(First, 0, W));
  }
  if (Scroll) {
    for (TTraceState& State : FTraces)
      if (State.Column >= 0 && K > 0) {
        const auto Shifted = static_cast<std::ptrdiff_t>(K);  // below the width, an int
        // The kept columns move left by K and the K freed ones on the right are emptied; Envelopes
        // then fills in from FirstColumn, which is never after the freed ones.
        std::move(State.Columns.begin() + Shifted, State.Columns.end(), State.Columns.begin());
        std::fill(State.Columns.end() - Shifted, State.Columns.end(), TEnvelopeColumn{});
      }
    Envelopes(FFrom, FirstColumn);
  } else {
    FirstColumn = 0;
    Envelopes(FFrom, 0);
  }

  std::vector<std::optional<TValueRange>> Ranges(Count);
  for (std::size_t I = 0; I < Count; ++I)
    if (FTraces[I].Column >= 0) Ranges[I] = RangeOf(I);
  // A changed range moves a trace's rows in every column, so the pixels must be drawn whole. The
  // envelopes are right either way and aren't gathered again.
  if (Scroll)
    for (std::size_t I = 0; I < Count; ++I)
      if (!SameRange(Ranges[I], FRanges.size() == Count ? FRanges[I] : std::nullopt))
        Scroll = false;
  FRanges = std::move(Ranges);
  std::vector<TChartTrace> Traces;
  for (std::size_t I = 0; I < Count; ++I)
    if (FRanges[I]) {
      FTraces[I].Trace.Lo = FRanges[I]->Lo;
      FTraces[I].Trace.Hi = FRanges[I]->Hi;
      Traces.push_back(FTraces[I].Trace);
    }

  // The grid: the time ticks, and the value ticks of the first trace.
  TTimeLabels Labels;
  Labels.Kind = FSettings.WallClock ? tkWallClock : tkElapsed;
  Labels.OriginUs = FSource.OriginUs;
  if (!History->Empty()) {
    const uint64_t Newest = History->EndScan() - 1;
    // The newest scan ties the history's times to UTC: this is what to add to a history time in
    // milliseconds to get local wall-clock time.
    Labels.OffsetMs =
        History->UtcMs(Newest) - FloorDiv(History->TimeUs(Newest), 1000) + FLocalOffsetMs;
    // Whole seconds, so that the ticks stay where they were while the clocks drift apart.
    Labels.OffsetMs = FloorDiv(Labels.OffsetMs, 1000) * 1000;
  }
  FTimeTicks = TimeTicks(FFrom, ToUs(), W, 90, Labels);
  FValueTicks.clear();
  TChartGrid Grid;
  // FFrom counted in whole columns from time 0, so it grows by exactly K when the view scrolls by
  // K.
  Grid.ColumnOrigin = FloorDiv(FFrom, FColumnUs);
  for (const TTimeTick& Tick : FTimeTicks) Grid.Columns.push_back(Tick.Column);
  if (!FRanges.empty() && FRanges[0]) {
    FValueTicks = ValueTicks(FRanges[0]->Lo, FRanges[0]->Hi, std::max(2, H / 40));
    for (const TValueTick& Tick : FValueTicks)
      Grid.Rows.push_back(ValueRow(Tick.Value, FRanges[0]->Lo, FRanges[0]->Hi, H));
  }
  // Pixels kept by a scroll still carry the old grid rows, so any change in them calls for a whole
  // draw.
  if (Scroll && (Grid.Rows != FGrid.Rows)) Scroll = false;

  const int64_t NewestColumn = History->Empty() ? -1 : ColumnOf(NewestUs());
  const bool Unchanged = Scroll && K == 0 && FirstColumn >= W;
  if (Scroll) {
    // The kept pixels must move before Draw adds the columns from FirstColumn on.
    if (K > 0) FRaster.ScrollLeft(static_cast<int>(K));
    if (!Unchanged) FRaster.Draw(Traces, Grid, FirstColumn);
    FScrolled = true;
  } else {
    FRaster.Draw(Traces, Grid, 0);
  }
  FGrid = std::move(Grid);
  FFull = false;
  FDrawnFrom = FFrom;
  FDrawnColumnUs = FColumnUs;
  // A newest scan past the right edge is stored as W, which the held test above looks for and the
  // scroll test refuses. An empty history, or a newest scan before the view, gives -1 and rules
  // out scrolling.
  FDrawnNewest = NewestColumn < 0 ? -1 : std::min<int64_t>(NewestColumn, W);
  FDrawnFirstScan = Oldest;
  MakeTexts();
  return !Unchanged;
}

std::string TChartView::TraceName(int Channel) const {
  if (FSource.Table == nullptr || Channel < 0 || Channel >= ChannelCount)
    return "Ch " + std::to_string(Channel);
  const TChannelSetup& Setup = FSource.Table->Setup(Channel);
  return FSource.Table->Caption(Channel) + " (" + Setup.Unit + ")";
}

// Gives local time of day whatever the axis shows, counting from the newest scan and its UTC time.
// Without scans it reads as midnight.
std::string TChartView::TimeText(int64_t TimeUs, bool WithMs) const {
  int64_t Ms = 0;
  const TScanHistory* History = FSource.History;
  if (History != nullptr && !History->Empty()) {
    const uint64_t Newest = History->EndScan() - 1;
    Ms = FloorDiv(TimeUs, 1000) - FloorDiv(History->TimeUs(Newest), 1000) + History->UtcMs(Newest) +
         FLocalOffsetMs;
  }
  const int64_t Day = 24LL * 3600 * 1000;
  // The second remainder brings times before the epoch into the day: -1000 ms becomes 86399000,
  // which reads 23:59:59.
  const int64_t Of = ((Ms % Day) + Day) % Day;
  char Text[32];
  if (WithMs)
    std::snprintf(Text, sizeof Text, "%02d:%02d:%02d.%03d", static_cast<int>(Of / 3600000),
                  static_cast<int>(Of / 60000 % 60), static_cast<int>(Of / 1000 % 60),
                  static_cast<int>(Of % 1000));
  else
    std::snprintf(Text, sizeof Text, "%02d:%02d:%02d", static_cast<int>(Of / 3600000),
                  static_cast<int>(Of / 60000 % 60), static_cast<int>(Of / 1000 % 60));
  return Text;
}

// Everything is built anew from the last computed view. The legend needs no plot, so it comes
// before the size check; the rest depends on the plot.
void TChartView::MakeTexts() {
  FLabels.clear();
  FSwatches.clear();
  FSegments.clear();
  FCursorTexts.clear();
  const int W = FRaster.Width();
  const int H = FRaster.Height();
  const auto& Palette = TracePalette();
  const int PerLine = std::max(1, (FWidth - LeftMargin - RightMargin) / LegendEntryWidth);
  for (std::size_t I = 0; I < FSettings.Traces.size(); ++I) {
    const int X = LeftMargin + static_cast<int>(I) % PerLine * LegendEntryWidth;
    const int Y = 4 + static_cast<int>(I) / PerLine * LegendLineHeight;
    const TPixel Colour = Palette[I % Palette.size()];
    FSwatches.push_back({X, Y + 3, 10, 10, Colour});
    std::string Text = TraceName(FSettings.Traces[I].Channel);
    // After SetSettings there may be more settings than traces until the next Update, hence the
    // check on the index.
    if (I >= FTraces.size() || FTraces[I].Column < 0) Text += " \u2014 no data";
    FLabels.push_back({X + 14, Y + LegendLineHeight / 2, Text, 0xff000000, caStart, caCentre});
  }
  if (W <= 0 || H <= 0) return;
  // The plot's frame.
  const int L = LeftMargin - 1, T = FPlotTop - 1, R = LeftMargin + W, B = FPlotTop + H;
  const TPixel Frame = 0xff808080;
  // The frame lies one pixel outside the plot on each side, so it covers none of the raster's
  // pixels.
  FSegments.push_back({L, T, R, T, Frame});
  FSegments.push_back({L, B, R, B, Frame});
  FSegments.push_back({L, T, L, B, Frame});
  FSegments.push_back({R, T, R, B, Frame});
  if (!FRanges.empty() && FRanges[0])
    for (const TValueTick& Tick : FValueTicks) {
      const int Row = ValueRow(Tick.Value, FRanges[0]->Lo, FRanges[0]->Hi, H);
      if (Row < 0 || Row >= H) continue;
      FLabels.push_back({LeftMargin - 5, FPlotTop + Row, Tick.Text, Palette[0], caEnd, caCentre});
      FSegments.push_back({LeftMargin - 4, FPlotTop + Row, LeftMargin - 1, FPlotTop + Row, Frame});
    }
  for (const TTimeTick& Tick : FTimeTicks) {
    FLabels.push_back({LeftMargin + Tick.Column, B + 3, Tick.Text, 0xff000000, caCentre, caStart});
    FSegments.push_back({LeftMargin + Tick.Column, B, LeftMargin + Tick.Column, B + 2, Frame});
  }
  if (!FLive) FLabels.push_back({R - 2, FPlotTop + 2, "Paused", 0xff606060, caEnd, caStart});
  MakeCursor();
  MakeMarks();
}

// The time shown is the start of the column under the cursor. For each trace a dash means no scans
// in that column, and "gap" means scans whose last reading is not finite; otherwise the last
// reading is shown in the trace's unit.
void TChartView::MakeCursor() {
  const int W = FRaster.Width();
  if (!FCursor || FSource.History == nullptr || FSource.Table == nullptr) return;
  const int X = *FCursor - LeftMargin;
  if (X < 0 || X >= W) return;
  const int64_t Start = FFrom + int64_t{X} * FColumnUs;
  FCursorTexts.push_back(TimeText(Start, true));
  for (std::size_t I = 0; I < FTraces.size() && I < FSettings.Traces.size(); ++I) {
    const TTraceState& State = FTraces[I];
    const int Channel = FSettings.Traces[I].Channel;
    std::string Text = FSource.Table->Caption(Channel) + ": ";
    if (State.Column < 0 || static_cast<std::size_t>(X) >= State.Columns.size() ||
        !State.Columns[static_cast<std::size_t>(X)].HasScans()) {
      Text += "\u2014";
    } else {
      const TEnvelopeColumn& Column = State.Columns[static_cast<std::size_t>(X)];
      if (std::isfinite(Column.Last))
        Text += ValueText(ChartValue(State.Trace.Scale, State.Trace.Offset, Column.Last)) + " " +
                FSource.Table->Setup(Channel).Unit;
      else
        Text += "gap";
    }
    FCursorTexts.push_back(std::move(Text));
  }
  const TPixel Cursor = 0xff404040;
  FSegments.push_back({*FCursor, FPlotTop, *FCursor, FPlotTop + FRaster.Height() - 1, Cursor});
  // Past the middle of the plot the text goes to the left of the line, where there is more room.
  const bool Left = X > W / 2;
  const int TextX = Left ? *FCursor - 6 : *FCursor + 6;
  const auto& Palette = TracePalette();
  for (std::size_t I = 0; I < FCursorTexts.size(); ++I)
    FLabels.push_back({TextX, FPlotTop + 4 + static_cast<int>(I) * 14, FCursorTexts[I],
                       I == 0 ? 0xff000000 : Palette[(I - 1) % Palette.size()],
                       Left ? caEnd : caStart, caStart});
}

std::string TChartView::Description() const {
  std::string Text = "Chart of " + std::to_string(FSettings.Traces.size()) + " channels";
  for (std::size_t I = 0; I < FSettings.Traces.size(); ++I)
    Text += (I == 0 ? ": " : ", ") + TraceName(FSettings.Traces[I].Channel);
  Text += FLive ? "; live" : "; paused";
  if (!FMarkPlaces.empty()) {
    // Enough to tell what happened here; the rest are a pan away.
    constexpr std::size_t Told = 10;
    const std::size_t Count = FMarkPlaces.size();
    Text += "; " + std::to_string(Count) + (Count == 1 ? " event: " : " events: ");
    for (std::size_t I = 0; I < Count && I < Told; ++I)
      Text += (I == 0 ? "" : "; ") + MarkLine(FMarks[FMarkPlaces[I].Index]);
    // With 12 marks in view the first ten are told, followed by "and 2 more".
    if (Count > Told) Text += "; and " + std::to_string(Count - Told) + " more";
  }
  return Text;
}

void TChartView::SetMarks(std::vector<TChartMark> Marks) {
  // MakeMarks searches by time and stops at the first mark past the view, so the order is
  // required. Marks at the same time stay in the order given.
  std::stable_sort(Marks.begin(), Marks.end(),
                   [](const TChartMark& A, const TChartMark& B) { return A.TimeUs < B.TimeUs; });
  FMarks = std::move(Marks);
  // The places of the marks before name them by their index: gone, whether or not the texts
  // are made again now (a plot of no size makes none).
  FMarkBoxes.clear();
  FMarkPlaces.clear();
  MakeTexts();
}

TPixel TChartView::MarkColour(TChartMarkKind Kind) {
  switch (Kind) {
    case cmAlarmRaised:
      return 0xffd01c1c;
    case cmAlarmCleared:
      return 0xff1c9a3c;
    case cmOther:
      break;
  }
  return 0xff2a5cc8;
}

std::string TChartView::MarkLine(const TChartMark& Mark) const {
  return TimeText(Mark.TimeUs, true) + " " + Mark.Text;
}

// Drawn from the marks' times and the view, never into the raster: the chart's pixels are the
// same with marks as without.
int TChartView::MarkFoot() const { return FPlotTop + FRaster.Height() + BottomMargin - 1; }

void TChartView::MakeMarks() {
  FMarkBoxes.clear();
  FMarkPlaces.clear();
  const int W = FRaster.Width();
  const int H = FRaster.Height();
  if (W <= 0 || H <= 0 || FMarks.empty() || FSource.History == nullptr) return;
  // Starts at the first mark not before the view, so the columns below are never negative.
  const auto First =
      std::lower_bound(FMarks.begin(), FMarks.end(), FFrom,
                       [](const TChartMark& Mark, int64_t Time) { return Mark.TimeUs < Time; });
  // Under the plot, below the time labels: the plot's pixels stay the traces' own.
  const int Foot = MarkFoot();
  for (auto It = First; It != FMarks.end(); ++It) {
    const int64_t Column = ColumnOf(It->TimeUs);
    // The marks are in time order, so all that follow are past the right edge too.
    if (Column >= W) break;
    const int X = LeftMargin + static_cast<int>(Column);
    FMarkPlaces.push_back({static_cast<std::size_t>(It - FMarks.begin()), X});
    const TPixel Colour = MarkColour(It->Kind);
    for (int Row = 0; Row < MarkHeight; ++Row) {
      // Row 0 is the base, 9 pixels wide, and each row above is 2 narrower, down to 1 at the tip.
      // Rows are cut at the plot's edges: a mark in the first column has a base of 5.
      const int Half = MarkHalfWidth - Row;
      const int Left = std::max(LeftMargin, X - Half);
      const int Right = std::min(LeftMargin + W - 1, X + Half);
      FMarkBoxes.push_back({Left, Foot - Row, Right - Left + 1, 1, Colour});
    }
  }
}

// Any height within the bottom margin counts, so the time labels respond as well as the triangles.
// Marks close together are all told: with marks at 200 and 206, X = 203 gives both lines.
std::string TChartView::MarkTextAt(int X, int Y) const {
  const int Foot = FPlotTop + FRaster.Height();
  if (Y < Foot || Y >= Foot + BottomMargin) return {};
  std::string Text;
  for (const TMarkPlace& Place : FMarkPlaces)
    if (std::abs(Place.X - X) <= MarkHalfWidth)
      Text += (Text.empty() ? "" : "\n") + MarkLine(FMarks[Place.Index]);
  return Text;
}

void TChartView::CentreOn(int64_t TimeUs) {
  FLive = false;
  FShowAll = false;
  const int W = std::max(1, FRaster.Width());
  FColumnUs = std::max<int64_t>(1, FSettings.SpanUs / W);
  // With W = 600 and columns of 100000 us, a time of 12345678 gives (123 - 300) * 100000 =
  // -17700000, so column 300 starts at 12300000 and holds it.
  FFrom = (FloorDiv(TimeUs, FColumnUs) - W / 2) * FColumnUs;
  FFull = true;
}
