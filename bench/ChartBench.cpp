// The strip chart's frame beside a general-purpose plotting widget's replot of the same traces:
// 16 channels over ten minutes at 100 scans a second, and over two hours. A frame here is drawn
// afresh, every column's envelope and every pixel, as after a zoom, a pan or a change of the
// table; a live chart's scrolling frames draw only the new columns and cost less. The frame ends
// with the pixels and the texts' places, the widget's replot with its picture, tick labels
// painted. The widget (QCustomPlot's Qt 6 build) is measured only where it was found when the
// benchmarks were built.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <span>
#include <vector>

#include "ChannelTable.h"
#include "ChartView.h"
#include "ScanHistory.h"
#include "ScanReadout.h"

#if QSCAN_HAVE_QCUSTOMPLOT
#include <qcustomplot.h>
#include <QColor>
#include <QImage>
#include <QPen>
#include <QPixmap>
#include <QVector>

#include "BenchApplication.h"
#endif

namespace {

constexpr int Traces = TChartSettings::MaxTraces;
constexpr int64_t IntervalUs = 10'000;  // 100 scans a second
constexpr int64_t PauseUs = 3'000'000;  // the ten minutes' run stopped for a while halfway
constexpr int64_t UtcStartMs = 1'765'000'000'000;
constexpr std::size_t TwoHours = 720'000;
constexpr int PlotWidth = 800;
constexpr int PlotHeight = 400;
constexpr int ControlWidth = PlotWidth + TChartView::LeftMargin + TChartView::RightMargin;

// A board's readings of Scans scans: on each channel a slow sine of its own on a ±10 V input's
// 16-bit steps with a few steps of noise; a stretch of failed scans (every channel a gap), a
// stretch of one channel left unwritten, and a pause halfway after which the run goes on. The
// sines go round as often, and the gaps and the pause take the same share, however long the
// run: a view of the whole of it draws the same picture, only with more scans to each column.
class TBoardRun {
 public:
  explicit TBoardRun(std::size_t Scans)
      : FScans(Scans), FStretch(static_cast<double>(Scans) / TScanHistory::LiveScans) {}

  int64_t TimeUs(std::size_t Scan) const {
    const auto Pause = static_cast<int64_t>(static_cast<double>(PauseUs) * FStretch);
    return static_cast<int64_t>(Scan) * IntervalUs + (Scan >= FScans / 2 ? Pause : 0);
  }
  bool Break(std::size_t Scan) const { return Scan == FScans / 2; }

  void Readings(std::size_t Scan, std::span<double> Out, TWrittenChannels& Written) {
    const bool Failed = Scan >= FScans * 3 / 10 && Scan < FScans * 3 / 10 + FScans / 300;
    const bool Unwritten = Scan >= FScans * 7 / 10 && Scan < FScans * 7 / 10 + FScans / 60;
    const double Seconds = static_cast<double>(TimeUs(Scan)) * 1e-6;
    Written.SetAll();
    for (std::size_t Channel = 0; Channel < Out.size(); ++Channel) {
      if (Failed || (Unwritten && Channel == 3)) {
        Out[Channel] = std::numeric_limits<double>::quiet_NaN();
        Written.Set(static_cast<int>(Channel), false);
        continue;
      }
      const double C = static_cast<double>(Channel);
      const double Period = (40.0 + 13.0 * C) * FStretch;  // seconds
      const double Volts = static_cast<double>(Channel % 5) - 2.0 +
                           (3.0 + static_cast<double>(Channel % 4)) *
                               std::sin(6.283185307179586 * Seconds / Period + C);
      Out[Channel] = -10.0 + Step * std::round((Volts + 10.0) / Step + Noise());
    }
  }

 private:
  static constexpr double Step = 20.0 / 65536.0;

  // Steps of noise, roughly normal within ±6.
  double Noise() {
    FState ^= FState << 13;
    FState ^= FState >> 17;
    FState ^= FState << 5;
    const uint32_t Sum = (FState & 0xffu) + (FState >> 8 & 0xffu) + (FState >> 16 & 0xffu);
    return (static_cast<double>(Sum) - 382.5) / 64.0;
  }

  std::size_t FScans;
  double FStretch;  // the run's length against ten minutes
  uint32_t FState = 2463534242u;
};

std::unique_ptr<TScanHistory> Filled(int Channels, std::size_t Scans) {
  auto History = std::make_unique<TScanHistory>(Channels, Scans);
  TBoardRun Run(Scans);
  std::vector<double> Readings(static_cast<std::size_t>(Channels));
  TWrittenChannels Written;
  for (std::size_t Scan = 0; Scan < Scans; ++Scan) {
    Run.Readings(Scan, Readings, Written);
    const int64_t TimeUs = Run.TimeUs(Scan);
    History->Append(TimeUs, UtcStartMs + TimeUs / 1000, Readings, Written, Run.Break(Scan));
  }
  return History;
}

// The live history: ten minutes of every channel. Made once; the benchmarks only read it.
const TScanHistory& TenMinutes() {
  static const auto History = Filled(TScanHistory::LiveChannels, TScanHistory::LiveScans);
  return *History;
}

// Two hours of the charted channels only, as a recording of them opened back would hold.
const TScanHistory& TwoHoursOf16() {
  static const auto History = Filled(Traces, TwoHours);
  return *History;
}

TChartSettings SixteenTraces() {
  TChartSettings Settings;
  Settings.Traces.clear();
  for (int Channel = 0; Channel < Traces; ++Channel) Settings.Traces.push_back({Channel});
  return Settings;
}

// Channels 0 to 15 autoscaled, over a span whose columns hold the whole history: the view's
// first column starts at or before the first scan while its last holds the newest.
TChartSettings WholeHistory(const TScanHistory& History) {
  TChartSettings Settings = SixteenTraces();
  const int64_t ColumnUs = History.TimeUs(History.EndScan() - 1) / PlotWidth + 1;
  Settings.SpanUs = ColumnUs * PlotWidth;
  return Settings;
}

// The control's height whose plot is PlotHeight rows under the legend of 16 traces.
int ControlHeight() {
  TChartView View;
  View.SetSettings(SixteenTraces());
  View.SetSize(ControlWidth, PlotHeight);
  View.Update();
  return 2 * PlotHeight - View.PlotHeight();
}

void ChartFrame(benchmark::State& State, const TScanHistory& History) {
  const TChannelTable Table;
  TChartSource Source;
  Source.History = &History;
  Source.Table = &Table;
  Source.Column.fill(-1);
  for (int Channel = 0; Channel < Traces; ++Channel)
    Source.Column[static_cast<std::size_t>(Channel)] = Channel;
  TChartView View;
  View.SetSettings(WholeHistory(History));
  View.SetSource(Source);
  View.SetSize(ControlWidth, ControlHeight());
  View.Update();
  if (View.PlotWidth() != PlotWidth || View.PlotHeight() != PlotHeight)
    return State.SkipWithError("the plot is not 800 x 400");
  if (View.FromUs() > History.TimeUs(History.FirstScan()) ||
      View.ToUs() <= History.TimeUs(History.EndScan() - 1))
    return State.SkipWithError("the view does not show the whole history");
  for (auto _ : State) {
    View.SetSource(Source);  // as if another history: every envelope and pixel afresh
    View.Update();
    benchmark::DoNotOptimize(View.Raster().Bits());
    benchmark::ClobberMemory();
  }
  if (View.LastUpdateScrolled()) State.SkipWithError("a frame was drawn as a scroll");
  State.counters["scans"] = static_cast<double>(History.Size());
}

void BM_ChartFrame60k(benchmark::State& State) { ChartFrame(State, TenMinutes()); }
BENCHMARK(BM_ChartFrame60k)->Unit(benchmark::kMicrosecond);

void BM_ChartFrame720k(benchmark::State& State) { ChartFrame(State, TwoHoursOf16()); }
BENCHMARK(BM_ChartFrame720k)->Unit(benchmark::kMicrosecond);

#if QSCAN_HAVE_QCUSTOMPLOT
// The same traces as graphs of one plot of the control's size, keys in seconds, gaps as NaN,
// its adaptive sampling on (the default), drawn without smoothing as the chart's pixels are.
void QCustomPlotReplot(benchmark::State& State, const TScanHistory& History) {
  EnsureApplication();
  const int Height = ControlHeight();
  QCustomPlot Plot;
  Plot.resize(ControlWidth, Height);
  // A widget never shown gets no resize event: the plot takes its size from the viewport.
  Plot.setViewport(QRect(0, 0, ControlWidth, Height));
  Plot.setNotAntialiasedElements(QCP::aeAll);
  const auto& Palette = TracePalette();
  const auto Size = static_cast<qsizetype>(History.Size());
  for (int Channel = 0; Channel < Traces; ++Channel) {
    QVector<double> Keys(Size), Values(Size);
    for (qsizetype Index = 0; Index < Size; ++Index) {
      const uint64_t Scan = History.FirstScan() + static_cast<uint64_t>(Index);
      Keys[Index] = static_cast<double>(History.TimeUs(Scan)) * 1e-6;
      Values[Index] = static_cast<double>(History.Reading(Scan, Channel));
    }
    QCPGraph* Graph = Plot.addGraph();
    Graph->setPen(QPen(QColor::fromRgb(Palette[static_cast<std::size_t>(Channel)])));
    Graph->setData(Keys, Values, true);
  }
  Plot.rescaleAxes();
  Plot.replot(QCustomPlot::rpImmediateRefresh);
  // It draws what is timed: the first trace's colour is in its picture.
  const QImage Picture = Plot.toPixmap(ControlWidth, Height).toImage();
  int64_t Traced = 0;
  for (int Y = 0; Y < Picture.height(); ++Y)
    for (int X = 0; X < Picture.width(); ++X)
      if ((Picture.pixel(X, Y) | 0xff000000u) == Palette[0]) ++Traced;
  if (Traced < PlotWidth / 2) return State.SkipWithError("the plot shows no trace");
  for (auto _ : State) Plot.replot(QCustomPlot::rpImmediateRefresh);
  State.counters["scans"] = static_cast<double>(History.Size());
}

void BM_QCustomPlotReplot60k(benchmark::State& State) { QCustomPlotReplot(State, TenMinutes()); }
BENCHMARK(BM_QCustomPlotReplot60k)->Unit(benchmark::kMicrosecond);

void BM_QCustomPlotReplot720k(benchmark::State& State) { QCustomPlotReplot(State, TwoHoursOf16()); }
BENCHMARK(BM_QCustomPlotReplot720k)->Unit(benchmark::kMicrosecond);
#endif

}  // namespace
