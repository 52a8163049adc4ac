// A detached chart window as the user meets it, on the loopback Binance
// with the home board's services (HomeBoardRig, real time), run beside the
// home tab's frame of home_board_bench.cpp in the same run (filter
// "ChartWindow|HomeTabSwitch"):
// - BM_ChartWindowOpen: from making the window's page (its controller, title
//   bar, tools bar and chart area) in a shown 1180x760 window to the end of
//   the pass that first paints it; aim under two frames (33 ms). Its first
//   data: from the same start to the end of the first paint of its chart
//   with the history page the imitation answered (500 candles, 15m).
// Each prints one line with the median and p99 and whether its aim is met.
#include "bench_counters.h"
#include "home_board_rig.h"

#include "foundation/service_registry.h"
#include "jov_view_chart/widget/jov_chart_widget.h"
#include "pages/main/main_page.h"
#include "pages/window/chart/chart_window_chart_view.h"
#include "pages/window/chart/chart_window_controller.h"
#include "pages/window/chart/chart_window_standalone_page.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace kw;
using bench::HomeBoardRig;
using Clock = std::chrono::steady_clock;

constexpr double kFrameAimMs = 33;
constexpr int kDataLimitPasses = 2'000'000;

double msBetween(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double, std::milli>(to - from).count();
}

std::vector<double> sorted(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values;
}
double medianOf(const std::vector<double>& values) { return values.empty() ? 0 : sorted(values)[values.size() / 2]; }
double p99Of(const std::vector<double>& values) {
  return values.empty() ? 0 : sorted(values)[std::min(values.size() - 1, values.size() * 99 / 100)];
}

void report(const std::string& what, const std::vector<double>& ms, std::optional<double> aimMs = std::nullopt) {
  char line[256];
  std::snprintf(line, sizeof line, "[bench][chart-window] %s: median %.2f ms, p99 %.2f ms", what.c_str(),
                medianOf(ms), p99Of(ms));
  std::string text = line;
  if (aimMs) {
    char aim[64];
    std::snprintf(aim, sizeof aim, "; aim under %.0f ms: %s", *aimMs, medianOf(ms) < *aimMs ? "met" : "NOT met");
    text += aim;
  }
  std::fprintf(stderr, "%s\n", text.c_str());
}

ChartWindowStandalonePage::Arguments btcSpot() {
  return {.symbol = QStringLiteral("BTCUSDT"),
          .prefix = QStringLiteral("BTC"),
          .suffix = QStringLiteral("USDT"),
          .type = QStringLiteral("Spot"),
          .interval = QStringLiteral("15m"),
          .mode = std::nullopt,
          .initialIndicators = std::nullopt};
}

bool hasCandles(ChartWindowController& controller) {
  const KLineSeries series = controller.klines().current();
  return series && !series->empty() && !controller.isLoading().current();
}

void BM_ChartWindowOpen(benchmark::State& state) {
  HomeBoardRig rig(0);
  if (const char* failure = rig.buildPaintedRoot()) {
    state.SkipWithError(failure);
    return;
  }
  QWidget window;
  window.resize(1180, 760);
  window.show();
  for (int pass = 0; pass < bench::kMaxPasses && !(window.windowHandle() && window.windowHandle()->isExposed());
       ++pass) {
    QCoreApplication::processEvents();
  }
  bench::settle();

  std::vector<double> firstPaint;
  std::vector<double> firstData;
  for (auto _ : state) {
    const Clock::time_point start = Clock::now();
    auto* page = new ChartWindowStandalonePage(btcSpot(), QStringLiteral("BTCUSDT · M15"), &window);
    page->setGeometry(window.rect());
    bench::PaintWatch painted(page);
    page->show();
    if (!bench::runUntilPainted(painted)) {
      state.SkipWithError("the chart window was never painted");
      delete page;
      return;
    }
    const double paintMs = msBetween(start, *painted.frameEnd);
    ChartWindowController* controller = page->controller();
    for (int pass = 0; pass < kDataLimitPasses && controller && !hasCandles(*controller); ++pass) {
      QCoreApplication::processEvents();
    }
    if (!controller || !hasCandles(*controller) || !page->chartView()) {
      state.SkipWithError("the chart window never had its candles from the imitation");
      delete page;
      return;
    }
    bench::PaintWatch chart(page->chartView()->chart());
    page->chartView()->chart()->update();
    if (!bench::runUntilPainted(chart)) {
      state.SkipWithError("the chart was never painted with its candles");
      delete page;
      return;
    }
    const double dataMs = msBetween(start, *chart.frameEnd);
    state.SetIterationTime(paintMs / 1000);
    firstPaint.push_back(paintMs);
    firstData.push_back(dataMs);
    // Closing releases the controller and its stream, off the clock.
    delete page;
    bench::settle();
  }
  std::vector<double> paintUs;
  std::vector<double> dataUs;
  for (double ms : firstPaint) paintUs.push_back(ms * 1000);
  for (double ms : firstData) dataUs.push_back(ms * 1000);
  bench::reportMedianAndP99(state, paintUs, "first_paint_");
  bench::reportMedianAndP99(state, dataUs, "first_data_");
  report("open to first paint", firstPaint, kFrameAimMs);
  report("open to first data (history on the imitation)", firstData);
}
BENCHMARK(BM_ChartWindowOpen)->Iterations(20)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
