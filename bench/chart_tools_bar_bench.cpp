// The chart toolbar's reaction to a change: the armed tool or the
// auto-trading setting changes, the slots that read it rebuild and the strip
// is repainted into an image (the replaced widgets deleted too), beside a
// rebuild of all 34 slots in the same run. "slots_rebuilt_per_change" shows
// that only the slots that read the change rebuild (6 for a tool, 1 for the
// setting, 34 for the full rebuild).
#include "bench_application.h"
#include "kit/components/chart/tools_bar/chart_tools_bar_core.h"
#include "common/utils/chart_toolbar_settings.h"
#include "kit/components/chart/tools_bar/chart_tools_bar_test_host.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QImage>

#include <functional>
#include <numeric>

namespace {

using namespace kw;

struct Strip {
  // The tests' stand-in board panel: the real chart controllers and observables.
  test::StandInChartHost host;
  ObservableValue<ChartPointerMode> pointerMode{ChartPointerMode::crosshair};
  std::shared_ptr<test::MemoryChartToolbarSettings> settings =
      std::make_shared<test::MemoryChartToolbarSettings>(QStringLiteral("Binance"), true);
  std::shared_ptr<ChartToolbarSettings> previous = ChartToolbarSettings::install(settings);
  ChartToolsBarCore bar{{.pointerMode = &pointerMode,
                         .contextResolver = [this] { return std::optional<ChartToolsBarContext>(host.context()); }}};
  QImage frame;

  Strip() {
    bar.resize(bar.sizeHint().width(), ChartToolsBarCore::kHeight);
    bar.show();
    frame = QImage(bar.size(), QImage::Format_ARGB32_Premultiplied);
    repaint();
  }
  ~Strip() { ChartToolbarSettings::install(previous); }

  void repaint() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    bar.render(&frame);
  }
  int builds() const {
    const std::vector<int> counts = bar.buildCounts();
    return std::accumulate(counts.begin(), counts.end(), 0);
  }
};

void run(benchmark::State& state, const std::function<void(Strip&, bool flip)>& change) {
  bench::ensureApplication();
  Strip strip;
  const int before = strip.builds();
  bool flip = false;
  for (auto _ : state) {
    flip = !flip;
    change(strip, flip);
    strip.repaint();
  }
  const double changes = double(state.iterations());
  state.counters["slots_rebuilt_per_change"] = changes ? double(strip.builds() - before) / changes : 0;
}

void BM_ChartToolsBarArmedToolChange(benchmark::State& state) {
  run(state, [](Strip& s, bool flip) { s.host.activeToolName.set(flip ? QStringLiteral("Circle") : QStringLiteral("Trend Line")); });
}
BENCHMARK(BM_ChartToolsBarArmedToolChange)->Unit(benchmark::kMicrosecond);

void BM_ChartToolsBarAutoTradingChange(benchmark::State& state) {
  run(state, [](Strip& s, bool flip) { s.settings->autoTradingEnabled().set(!flip); });
}
BENCHMARK(BM_ChartToolsBarAutoTradingChange)->Unit(benchmark::kMicrosecond);

void BM_ChartToolsBarRebuildAllSlots(benchmark::State& state) {
  run(state, [](Strip& s, bool) { s.bar.rebuildAll(); });
}
BENCHMARK(BM_ChartToolsBarRebuildAllSlots)->Unit(benchmark::kMicrosecond);

}  // namespace
