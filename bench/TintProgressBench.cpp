// Painting the channel bars as the main window shows them (204 x 16, one ring, thousandths from
// -10000 to 10000) against Qt's own progress bar of the same size and values, text hidden so
// both draw only a bar. Ours should cost at most half.

#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>
#include <QProgressBar>
#include <memory>
#include <vector>

#include "BenchApplication.h"
#include "TintProgresses.h"

namespace {

constexpr int BarWidth = 204;
constexpr int BarHeight = 16;
constexpr int BarMin = -10000;
constexpr int BarMax = 10000;

// Spread over the range, so that bar lengths differ from row to row.
int PositionOf(int Row) { return BarMin + (Row * 7919 + 1234) % (BarMax - BarMin + 1); }

class TBenchBar : public TTintProgress {
 public:
  using TTintProgress::Paint;
  using TTintProgress::TTintProgress;
};

void BM_TintBar(benchmark::State& State) {
  EnsureApplication();
  const int Count = static_cast<int>(State.range(0));
  std::vector<std::unique_ptr<TBenchBar>> Bars;
  for (int Row = 0; Row < Count; ++Row) {
    auto Bar = std::make_unique<TBenchBar>(nullptr);
    Bar->SetBounds(0, 0, BarWidth, BarHeight);
    Bar->SetMin(BarMin);
    Bar->SetMax(BarMax);
    Bar->SetPosition(PositionOf(Row));
    Bars.push_back(std::move(Bar));
  }
  QImage Image(BarWidth, BarHeight * Count, QImage::Format_ARGB32_Premultiplied);
  for (auto _ : State) {
    QPainter Painter(&Image);
    for (int Row = 0; Row < Count; ++Row) {
      Painter.resetTransform();
      Painter.translate(0, Row * BarHeight);
      TCanvas Canvas(Painter);
      Bars[static_cast<std::size_t>(Row)]->Paint(Canvas);
    }
    Painter.end();
    benchmark::DoNotOptimize(Image.constBits());
  }
  State.SetItemsProcessed(State.iterations() * Count);
}

void BM_TintStockProgressBar(benchmark::State& State) {
  EnsureApplication();
  const int Count = static_cast<int>(State.range(0));
  std::vector<std::unique_ptr<QProgressBar>> Bars;
  for (int Row = 0; Row < Count; ++Row) {
    auto Bar = std::make_unique<QProgressBar>();
    Bar->resize(BarWidth, BarHeight);
    Bar->setRange(BarMin, BarMax);
    Bar->setValue(PositionOf(Row));
    Bar->setTextVisible(false);
    Bars.push_back(std::move(Bar));
  }
  QImage Image(BarWidth, BarHeight * Count, QImage::Format_ARGB32_Premultiplied);
  for (auto _ : State) {
    QPainter Painter(&Image);
    for (int Row = 0; Row < Count; ++Row)
      Bars[static_cast<std::size_t>(Row)]->render(&Painter, QPoint(0, Row * BarHeight));
    Painter.end();
    benchmark::DoNotOptimize(Image.constBits());
  }
  State.SetItemsProcessed(State.iterations() * Count);
}

}  // namespace

BENCHMARK(BM_TintBar)->Arg(1)->Arg(128);
BENCHMARK(BM_TintStockProgressBar)->Arg(1)->Arg(128);
