// The depth window as a user meets it.
// - BM_DepthWindowOpen: from making the window's scene page (its controller
//   made and registered, the channel subscribed and the snapshot asked for
//   on the loopback Binance, the home tab open with a BTCUSDT panel) in a
//   new top-level window to the pass that
//   first paints it; the counter first_data_ms is the time to the pass that
//   first paints the chart over the snapshot. Real time and sockets, as in
//   the home board's benchmarks: run it beside the home tab's first frame,
//   filter "HomeFirstFrame/panels:0|DepthWindowOpen". Aim: first paint
//   under two frames (33 ms).
// - BM_DepthWindowUpdate/levels:<n>: one update of n levels (half a side,
//   each a new quantity) to a shown window over a book of 300 levels a
//   side, from the hub's stream to the end of the repaint: the merge, the
//   points of both sides, the chart and the ten rows a side. Manual time
//   moves the window's coalescing timer. Run it beside the depth chart's
//   own paint, filter "DepthChartPaint|DepthWindowUpdate". Aim: under 2 ms.
// Each prints one line with its median and p99 and whether its aim is met.
#include "bench_application.h"
#include "bench_counters.h"
#include "home_board_rig.h"
#include "main_view_harness.h"

#include "common/i18n/translation.h"
#include "common/models/depth_book_model.h"
#include "common/models/depth_payload.h"
#include "foundation/scheduler.h"
#include "foundation/service_registry.h"
#include "kit/components/chart/depth/depth_chart_canvas.h"
#include "kit/components/chart/depth/depth_chart_widget.h"
#include "exchanges/binance/binance_service.h"
#include "pages/main/main_page.h"
#include "pages/window/depth/depth_controller.h"
#include "pages/window/depth/depth_page.h"
#include "pages/window/depth/depth_standalone_page.h"
#include "services/market_data/stream_service.h"
#include "services/platform/trade_platform_router.h"
#include "services/market_data/web_socket_stream_service.h"
#include "services/settings/config_service.h"
#include "support/loopback.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QEvent>
#include <QVBoxLayout>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace kw;

constexpr int kBookLevels = 300;

// One line of median and p99; with an aim, whether the median meets it.
void report(const std::string& what, const std::vector<double>& ms, std::optional<double> aimMs = std::nullopt) {
  std::vector<double> sorted = ms;
  std::sort(sorted.begin(), sorted.end());
  if (sorted.empty()) return;
  const double median = sorted[sorted.size() / 2];
  const double p99 = sorted[std::min(sorted.size() - 1, sorted.size() * 99 / 100)];
  std::string line = "[bench][depth] " + what + ": median " + std::to_string(median) + " ms, p99 " +
                     std::to_string(p99) + " ms";
  if (aimMs) line += "; aim under " + std::to_string(int(*aimMs)) + " ms: " + (median < *aimMs ? "met" : "NOT met");
  std::fprintf(stderr, "%s\n", line.c_str());
}

std::vector<double> micros(const std::vector<double>& ms) {
  std::vector<double> us;
  for (double v : ms) us.push_back(v * 1000);
  return us;
}

double msBetween(std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b) {
  return std::chrono::duration<double, std::milli>(b - a).count();
}

// ---------------------------------------------------------------- opening

test::BinanceLevels imitationSide(double best, double step) {
  test::BinanceLevels levels;
  for (int i = 0; i < 100; ++i) {
    levels << std::pair{QString::number(best + step * i, 'f', 2), QString::number(0.1 + (i % 9) * 0.37, 'f', 3)};
  }
  return levels;
}

void BM_DepthWindowOpen(benchmark::State& state) {
  bench::HomeBoardRig rig(0);
  rig.binance().setDepth(test::BinanceMarket::Spot, QStringLiteral("BTCUSDT"),
                         {100, imitationSide(65000, -0.5), imitationSide(65000.5, 0.5)});
  // The window opens from the terminal's home tab with a BTCUSDT panel,
  // whose candles keep the market socket open.
  if (const char* failure = rig.buildPaintedRoot()) {
    state.SkipWithError(failure);
    return;
  }
  rig.openPanels(1, QStringLiteral("15m"));
  if (!rig.waitLoaded()) {
    state.SkipWithError("the panel did not load its candles from the imitation");
    return;
  }
  const DepthStandalonePage::Arguments arguments{QStringLiteral("BTCUSDT"), QStringLiteral("Spot"), std::nullopt};
  std::vector<double> firstPaint;
  std::vector<double> firstData;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    auto window = std::make_unique<QWidget>();
    window->resize(int(DepthPage::kWidth), int(DepthPage::kHeight));
    auto* layout = new QVBoxLayout(window.get());
    layout->setContentsMargins(0, 0, 0, 0);
    auto* page = new DepthStandalonePage(arguments, QStringLiteral("Trading depth"), window.get());
    layout->addWidget(page);
    bench::PaintWatch painted(page->page());
    bench::PaintWatch chart(page->page()->chart()->canvas());
    window->show();
    if (!bench::runUntilPainted(painted)) {
      state.SkipWithError("the window was never painted");
      return;
    }
    const double paintMs = msBetween(start, *painted.frameEnd);
    if (!test::pumpUntil([&] { return chart.paints > 0; }, 10'000)) {
      state.SkipWithError("the snapshot never reached the chart");
      return;
    }
    const double dataMs = msBetween(start, chart.frameEnd.value_or(std::chrono::steady_clock::now()));
    state.SetIterationTime(paintMs / 1000);
    firstPaint.push_back(paintMs);
    firstData.push_back(dataMs);
    window.reset();  // the controller goes with its page, unsubscribing
    bench::settle();
  }
  std::vector<double> paintUs = micros(firstPaint);
  std::vector<double> dataUs = micros(firstData);
  bench::reportMedianAndP99(state, paintUs, "first_paint_");
  bench::reportMedianAndP99(state, dataUs, "first_data_");
  report("open to first paint", firstPaint, 33);
  report("open to first data on the imitation", firstData);
}
BENCHMARK(BM_DepthWindowOpen)->Iterations(20)->UseManualTime()->Unit(benchmark::kMillisecond);

// ---------------------------------------------------------------- one update

std::vector<DepthLevelModel> bookSide(double best, double step) {
  std::vector<DepthLevelModel> side;
  for (int i = 0; i < kBookLevels; ++i) side.push_back({best + step * i, 0.2 + (i % 13) * 0.31});
  return side;
}

void BM_DepthWindowUpdate(benchmark::State& state) {
  bench::ensureApplication();
  Translation::ensureRegistered();
  ManualScheduler time;
  setTime(&time, &time);
  const int levels = int(state.range(0));
  {
    auto& registry = ServiceRegistry::instance();
    registry.reset();
    registry.put(std::make_unique<ConfigService>());
    registry.put(std::make_unique<StreamService>());
    auto& hub = registry.put(std::make_unique<WebSocketStreamService>());
    DepthController controller;
    controller.setOrderData(std::nullopt, QStringLiteral("BTCUSDT"), QStringLiteral("Spot"));
    DepthBookModel book;
    book.symbol = QStringLiteral("BTCUSDT");
    book.lastUpdateId = 1;
    book.bids = bookSide(65000, -0.5);
    book.asks = bookSide(65000.5, 0.5);
    controller.depthBook().set(std::move(book));
    controller.isLoading().set(false);
    DepthPage page(controller, QString(), [] {}, QStringLiteral("Trading depth"));
    page.resize(int(DepthPage::kWidth), int(DepthPage::kHeight));
    static_cast<QWidget&>(page).show();
    for (int pass = 0; pass < bench::kMaxPasses && !(page.windowHandle() && page.windowHandle()->isExposed());
         ++pass) {
      QCoreApplication::processEvents();
    }
    bench::settle();
    std::vector<double> us;
    std::vector<double> applyUs;
    qint64 id = 1;
    for (auto _ : state) {
      DepthPayload update;
      update.symbol = QStringLiteral("BTCUSDT");
      update.updateId = ++id;
      for (int i = 0; i < levels / 2; ++i) {
        const double qty = 0.1 + double((i + id) % 17) * 0.29;
        update.bids.push_back({65000 - 0.5 * i, qty});
        update.asks.push_back({65000.5 + 0.5 * i, qty});
      }
      bench::PaintWatch chart(page.chart()->canvas());
      const auto start = std::chrono::steady_clock::now();
      hub.depthStream().add(update);
      time.advance(DepthController::kFlushDelayMs);
      const auto applied = std::chrono::steady_clock::now();
      // To the end of the pass that repaints the window.
      for (int pass = 0; pass < bench::kMaxPasses && chart.paints == 0; ++pass) QCoreApplication::processEvents();
      const auto end = std::chrono::steady_clock::now();
      const double seconds = std::chrono::duration<double>(end - start).count();
      state.SetIterationTime(seconds);
      us.push_back(seconds * 1e6);
      applyUs.push_back(std::chrono::duration<double, std::micro>(applied - start).count());
    }
    std::vector<double> ms;
    for (double v : us) ms.push_back(v / 1000);
    bench::reportMedianAndP99(state, us, "");
    // The merge and the view's update before the paint.
    bench::reportMedianAndP99(state, applyUs, "apply_");
    report("one update of " + std::to_string(levels) + " levels applied and repainted", ms, 2);
    controller.onClose();
  }
  ServiceRegistry::instance().reset();
  setTime(nullptr, nullptr);
}
BENCHMARK(BM_DepthWindowUpdate)->ArgName("levels")->Arg(300)->Arg(600)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
