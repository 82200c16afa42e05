// The main window against the same window built from stock Qt widgets, each pair timed in turn
// within one iteration so both see the same machine. Counters give microseconds per window
// and the ratio ours / theirs.
//   Scan press: ScanButtonClick on the simulated board, then the whole window grabbed to an
//     image (every visible control painted). Ours should cost at most half the stock window.
//   Start-up: the form with its 128 rows and the board's bring-up, shown and grabbed (the first
//     complete paint), against a bare QWidget of the same size shown and grabbed. Ours should
//     cost at most 1.5 times the bare window; the stock window's start-up is shown beside.

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QWidget>
#include <chrono>
#include <exception>
#include <memory>

#include "BenchApplication.h"
#include "MainUnit.h"
#include "Rendering.h"
#include "SimulatedBoard.h"
#include "StockWindow.h"

namespace {

using TClock = std::chrono::steady_clock;

double Seconds(TClock::duration Duration) {
  return std::chrono::duration<double>(Duration).count();
}

// Microseconds per iteration, averaged over the run.
benchmark::Counter PerIteration(double TotalSeconds) {
  return benchmark::Counter(TotalSeconds * 1e6, benchmark::Counter::kAvgIterations);
}

struct TFormDeleter {
  void operator()(TForm1* Form) const { TComponent::Free(Form); }
};
using TFormPtr = std::unique_ptr<TForm1, TFormDeleter>;

TFormPtr OpenForm() {
  TFormPtr Form(CreateForm<TForm1>(nullptr, SimulatedBoard()));
  Form->Show();
  return Form;
}

void BM_ScanPress(benchmark::State& State) {
  EnsureApplication();
  TFormPtr Form;
  std::unique_ptr<TStockWindow> Stock;
  try {
    Form = OpenForm();
    Stock = std::make_unique<TStockWindow>(SimulatedBoard());
  } catch (const std::exception& Error) {
    State.SkipWithError(Error.what());
    return;
  }
  Stock->Show();
  QCoreApplication::processEvents();

  TClock::duration Ours{}, Theirs{};
  bool OursFirst = true;
  auto PressOurs = [&] {
    const auto Start = TClock::now();
    Form->ScanButtonClick(nullptr);
    const QImage Image = GrabControl(*Form);
    benchmark::DoNotOptimize(Image.constBits());
    Ours += TClock::now() - Start;
  };
  auto PressTheirs = [&] {
    const auto Start = TClock::now();
    Stock->Scan();
    const QImage Image = Stock->Grab();
    benchmark::DoNotOptimize(Image.constBits());
    Theirs += TClock::now() - Start;
  };
  for (auto _ : State) {
    const auto Before = Ours + Theirs;
    if (OursFirst) {
      PressOurs();
      PressTheirs();
    } else {
      PressTheirs();
      PressOurs();
    }
    OursFirst = !OursFirst;
    State.SetIterationTime(Seconds(Ours + Theirs - Before));
    // The windows' own repaints of what changed, so nothing piles up between presses; untimed.
    QCoreApplication::processEvents();
  }
  State.counters["ours_us"] = PerIteration(Seconds(Ours));
  State.counters["stock_us"] = PerIteration(Seconds(Theirs));
  State.counters["ratio"] = Seconds(Ours) / Seconds(Theirs);
}
BENCHMARK(BM_ScanPress)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_StartUp(benchmark::State& State) {
  EnsureApplication();
  // Kept bound throughout, as the program binds it once: each form's binding then finds the
  // library loaded, as a second binding in one process would.
  std::unique_ptr<TDeviceLibrary> Resident;
  try {
    Resident = BindSimulatedBoard();
  } catch (const std::exception& Error) {
    State.SkipWithError(Error.what());
    return;
  }

  TClock::duration Ours{}, Bare{}, Stock{};
  for (auto _ : State) {
    const auto Before = Ours + Bare + Stock;
    auto Start = TClock::now();
    {
      TFormPtr Form = OpenForm();
      const QImage Image = GrabControl(*Form);
      benchmark::DoNotOptimize(Image.constBits());
      Ours += TClock::now() - Start;
    }
    QCoreApplication::processEvents();

    Start = TClock::now();
    {
      QWidget Window;
      Window.resize(300, 400);
      Window.show();
      const QImage Image = Window.grab().toImage();
      benchmark::DoNotOptimize(Image.constBits());
      Bare += TClock::now() - Start;
    }
    QCoreApplication::processEvents();

    Start = TClock::now();
    {
      TStockWindow Window(SimulatedBoard());
      Window.Show();
      const QImage Image = Window.Grab();
      benchmark::DoNotOptimize(Image.constBits());
      Stock += TClock::now() - Start;
    }
    QCoreApplication::processEvents();
    State.SetIterationTime(Seconds(Ours + Bare + Stock - Before));
  }
  State.counters["ours_us"] = PerIteration(Seconds(Ours));
  State.counters["bare_us"] = PerIteration(Seconds(Bare));
  State.counters["stock_us"] = PerIteration(Seconds(Stock));
  State.counters["ratio"] = Seconds(Ours) / Seconds(Bare);
  State.counters["stock_ratio"] = Seconds(Stock) / Seconds(Bare);
}
BENCHMARK(BM_StartUp)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
