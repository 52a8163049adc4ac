// The backtest window's start-up, as the user sees it after pressing the
// toolbar's replay button: the real editor's controller with the grid
// template active, the window's controller and page shown offscreen at
// 1920x1080, a year of futures candles (daily: 366 steps, or 15-minute:
// 35,040) from the Binance imitation over loopback, the real worker and the
// real scheduler (so the 60 ms playback tick and the 72 ms chart refresh
// throttle are real time here). One launch runs untimed first, so the timed
// ones find the candles in the editor's cache.
// - BackTestRunToFirstPaintedProgress: from startBacktest() to the end of
//   the first paint pass that paints the toolbar after the launch (the
//   window answering the press).
// - BackTestFirstProgressToFirstPaintedFrame: from the worker's first
//   progress message reaching the editor (its runtime state revision moves)
//   to the end of the first paint pass that paints the chart widget with
//   chart data. The aim: under two frames (33 ms).
// Both report the other's time and the steps between as counters:
// launch_to_progress_ms (start to the first message), progress_to_data_ms
// (the first message to the window's chart data), data_to_paint_ms (chart
// data to the painted chart), chart_paint_pass_ms (the chart's first paint
// event to the end of its pass), and for the daily year first_run_ms: the
// untimed first launch from its start to the end of its replay, candles
// fetched. Each timed launch is stopped, untimed, once both paints were
// seen.
#include "bench_application.h"
#include "blueprint_editor_rig.h"
#include "blueprint_core/services/templates/blueprint_template_library.h"
#include "exchanges/binance/binance_service.h"
#include "exchanges/binance/signing/binance_time_sync.h"
#include "foundation/observable.h"
#include "foundation/service_registry.h"
#include "jov_view_chart/widget/jov_chart_widget.h"
#include "pages/window/backtest/back_test_page.h"
#include "pages/window/backtest/controller/back_test_controller.h"
#include "pages/window/backtest/view/back_test_chart_area.h"
#include "pages/window/backtest/view/back_test_toolbar.h"
#include "services/market_data/stream_service.h"
#include "services/market_data/web_socket_stream_service.h"
#include "services/platform/landed_exchanges.h"
#include "services/settings/config_service.h"
#include "services/switching/trade_platform_bindings.h"
#include "services/transport/http_test_support.h"
#include "services/transport/web_socket_service.h"
#include "support/await_sync.h"
#include "support/binance/binance_imitation.h"
#include "support/loopback.h"
#include "support/scoped_env.h"

#include <QCoreApplication>
#include <QEvent>
#include <QWidget>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using TimePoint = Clock::time_point;

constexpr qint64 kDay = 86'400'000;
constexpr qint64 kNewestDay = 1'699'920'000'000;
constexpr qint64 kReplayedDays = 365;
// Candles stored before the replayed year.
constexpr int kEarlierBars = 300;
// The longest one launch may take before the run is called broken.
constexpr auto kLaunchBound = std::chrono::seconds(10);

kw::BlueprintDocumentPtr gridTemplate() {
  for (const kw::BlueprintTemplate& t : kw::BlueprintTemplateLibrary::builtIns())
    if (t.id == QLatin1String("tpl_demo_grid_trading")) return t.build();
  return nullptr;
}

// `count` candles `spanMs` long ending with the one opening at `newest`:
// closes a saw tooth of seven steps up from 100.
QList<kw::test::BinanceKline> candles(qint64 newest, int count, qint64 spanMs) {
  QList<kw::test::BinanceKline> rows;
  const auto text = [](double v) { return QString::number(v, 'f', 2); };
  for (int i = 0; i < count; ++i) {
    const qint64 open = newest - qint64(count - 1 - i) * spanMs;
    const double close = 100 + (i % 7);
    const double first = close + (i % 2 == 0 ? 1.5 : -2.5);
    rows << kw::test::BinanceKline{open,        text(first), text(std::max(first, close) + 1),
                                   text(std::min(first, close) - 1), text(close), QStringLiteral("3"),
                                   open + spanMs - 1};
  }
  return rows;
}

// Notes, for the toolbar and for the chart widget once the window has
// chart data (each or a widget inside it), when the paint pass that first
// painted it after arm() ended: at the next event that is no paint (the
// pass has then flushed). The chart area rebuilds its chart widget, so the
// widget is looked up at each paint.
class LaunchPaints : public QObject {
 public:
  explicit LaunchPaints(kw::BackTestPage& page) : page_(page) { QCoreApplication::instance()->installEventFilter(this); }
  ~LaunchPaints() override { QCoreApplication::instance()->removeEventFilter(this); }
  LaunchPaints(const LaunchPaints&) = delete;
  LaunchPaints& operator=(const LaunchPaints&) = delete;

  void arm() {
    toolbar = {};
    chart = {};
    toolbarPainting_ = chartPainting_ = false;
  }
  std::optional<TimePoint> toolbar;
  std::optional<TimePoint> chart;
  TimePoint chartPaintStart{};  // its first paint event in that pass

 protected:
  bool eventFilter(QObject* object, QEvent* e) override {
    if (e->type() == QEvent::Paint) {
      auto* widget = qobject_cast<QWidget*>(object);
      if (!toolbar && within(widget, page_.toolbar())) toolbarPainting_ = true;
      if (!chart && page_.controller().hasChartData().current() && within(widget, page_.chartArea()->chart())) {
        if (!chartPainting_) chartPaintStart = Clock::now();
        chartPainting_ = true;
      }
      return false;
    }
    if (toolbarPainting_ || chartPainting_) {
      const TimePoint now = Clock::now();
      if (toolbarPainting_) toolbar = now;
      if (chartPainting_) chart = now;
      toolbarPainting_ = chartPainting_ = false;
    }
    return false;
  }

 private:
  // The widget itself or one inside it.
  static bool within(const QWidget* widget, const QWidget* outer) {
    return widget != nullptr && outer != nullptr && (widget == outer || outer->isAncestorOf(widget));
  }

  kw::BackTestPage& page_;
  bool toolbarPainting_ = false;
  bool chartPainting_ = false;
};

// The window over the editor, the market services on the imitation.
struct WindowRig {
  kw::bench::BlueprintEditorRig editor{gridTemplate()};  // first: it resets the registry
  kw::test::BinanceImitation binance;
  std::optional<kw::test::ScopedEnv> env;
  std::unique_ptr<kw::BackTestController> window;
  std::unique_ptr<kw::BackTestPage> page;

  // A year of candles `minutes` long replayed ("1d" or "15m").
  explicit WindowRig(int minutes) {
    const qint64 spanMs = qint64(minutes) * 60'000;
    const QString interval = minutes == 1440 ? QStringLiteral("1d") : QStringLiteral("%1m").arg(minutes);
    const int stored = static_cast<int>(kReplayedDays * kDay / spanMs) + kEarlierBars;
    kw::BinanceTimeSync::reset();
    kw::test::installLandedExchanges();
    kw::HttpService& http = kw::test::putIsolatedHttpService();
    auto& r = kw::ServiceRegistry::instance();
    r.put(std::make_unique<kw::ConfigService>());
    r.put(std::make_unique<kw::WebSocketService>(kw::WebSocketProxyHooks{}));
    r.put(std::make_unique<kw::BinanceService>());
    r.put(std::make_unique<kw::StreamService>());
    r.put(std::make_unique<kw::WebSocketStreamService>());
    kw::installTradePlatformBindings();
    kw::test::awaitSync(http.init());
    env.emplace(binance.endpointEnvironment());
    binance.setKlines(kw::test::BinanceMarket::UsdtFutures, QStringLiteral("BTCUSDT"), interval,
                      candles(kNewestDay, stored, spanMs));

    const kw::BlueprintDocumentPtr document = editor.editor->workspaceService().documents().at(0);
    window = std::make_unique<kw::BackTestController>(
        kw::BackTestControllerArgs{.blueprintId = document->id(),
                                   .blueprintName = document->name(),
                                   .symbol = QStringLiteral("BTCUSDT"),
                                   .marketType = QStringLiteral("futures"),
                                   .contractMode = QStringLiteral("USDT"),
                                   .interval = interval,
                                   .startTimeMs = kNewestDay - kReplayedDays * kDay,
                                   .endTimeMs = kNewestDay,
                                   .initialCapital = 1000,
                                   .margin = 1000,
                                   .leverage = 10},
        *editor.editor);
    window->onInit();
    page = std::make_unique<kw::BackTestPage>(*window, [] {});
    page->resize(1920, 1080);
    page->show();
    for (int i = 0; i < 50; ++i) QCoreApplication::processEvents();
  }
  ~WindowRig() {
    page.reset();
    window->onClose();
    kw::test::pumpPending();
    window.reset();
    // The editor saves the run settings the launches changed a moment later
    // on the real scheduler: let that write land before its folder goes.
    for (const TimePoint until = Clock::now() + std::chrono::milliseconds(500); Clock::now() < until;)
      QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    kw::ServiceRegistry::instance().reset();
    kw::test::pumpPending();
    env.reset();
    kw::BinanceTimeSync::reset();
  }
  WindowRig(const WindowRig&) = delete;
  WindowRig& operator=(const WindowRig&) = delete;
};

struct LaunchTimes {
  double runToToolbarPaintMs = 0;
  double progressToChartPaintMs = 0;
  double launchToProgressMs = 0;
  double progressToDataMs = 0;
  double dataToPaintMs = 0;
  double chartPaintPassMs = 0;
  double runMs = 0;
};

double msBetween(TimePoint from, TimePoint to) { return std::chrono::duration<double, std::milli>(to - from).count(); }

// One launch as the replay button starts it, the loop spun until both
// paints were seen and then, with `toTheEnd`, until the replay has ended,
// else until a stop (untimed) has ended it: the editor paces a short
// replay's messages (18 ms apart for a year of days), so a run to its end
// takes seconds. Null when the launch does not paint within the bound.
std::optional<LaunchTimes> launch(WindowRig& rig, LaunchPaints& paints, bool toTheEnd) {
  kw::Lifetime lifetime;
  std::optional<TimePoint> progress;
  std::optional<TimePoint> data;
  rig.editor.editor->runtimeStateRevision().changes(
      [&](const int&) {
        if (!progress) progress = Clock::now();
      },
      lifetime);
  rig.window->hasChartData().changes(
      [&](const bool& has) {
        if (has && !data) data = Clock::now();
      },
      lifetime);
  paints.arm();
  const TimePoint start = Clock::now();
  auto running = kw::test::launch(rig.window->startBacktest());
  std::optional<TimePoint> ended;
  // The run may also end inside the stop's call, outside the loop.
  const auto noteEnd = [&] {
    if (running->done && !ended) ended = Clock::now();
  };
  const auto spinUntil = [&](const std::function<bool()>& done) {
    noteEnd();
    while (!done() && Clock::now() - start < kLaunchBound) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
      noteEnd();
    }
    noteEnd();
    return done();
  };
  const bool painted = spinUntil([&] { return (paints.toolbar && paints.chart) || running->done; });
  if (!running->done && !toTheEnd) {
    auto stopping = kw::test::launch(rig.window->stopBacktest());
    spinUntil([&] { return stopping->done && running->done; });
  }
  spinUntil([&] { return running->done; });
  if (!painted || !ended || !paints.toolbar || !paints.chart || !progress || !data || running->error)
    return std::nullopt;
  // Lets the last frame's work run out before the next launch.
  for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
  return LaunchTimes{.runToToolbarPaintMs = msBetween(start, *paints.toolbar),
                     .progressToChartPaintMs = msBetween(*progress, *paints.chart),
                     .launchToProgressMs = msBetween(start, *progress),
                     .progressToDataMs = msBetween(*progress, *data),
                     .dataToPaintMs = msBetween(*data, *paints.chart),
                     .chartPaintPassMs = msBetween(paints.chartPaintStart, *paints.chart),
                     .runMs = msBetween(start, *ended)};
}

double median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2), values.end());
  return values[values.size() / 2];
}

enum class Measure { runToToolbarPaint, progressToChartPaint };

void timeLaunches(benchmark::State& state, Measure measure) {
  kw::bench::ensureApplication();
  if (!gridTemplate()) {
    state.SkipWithError("no grid template");
    return;
  }
  const int minutes = static_cast<int>(state.range(0));
  WindowRig rig(minutes);
  LaunchPaints paints(*rig.page);
  // Untimed: fills the editor's candle cache. A year of days runs to its
  // end (its time noted); a year of quarters would take longer than the
  // bound, its paced messages 8 ms apart for 1,752 steps.
  const bool toTheEnd = minutes == 1440;
  const std::optional<LaunchTimes> first = launch(rig, paints, toTheEnd);
  if (!first) {
    state.SkipWithError("the first launch did not paint its chart within 10 s");
    return;
  }
  std::vector<LaunchTimes> all;
  for (auto _ : state) {
    const std::optional<LaunchTimes> times = launch(rig, paints, false);
    if (!times) {
      state.SkipWithError("a launch did not paint its chart within 10 s");
      return;
    }
    all.push_back(*times);
    state.SetIterationTime(
        (measure == Measure::runToToolbarPaint ? times->runToToolbarPaintMs : times->progressToChartPaintMs) / 1e3);
  }
  const auto counter = [&](const char* name, double LaunchTimes::*member) {
    std::vector<double> values;
    for (const LaunchTimes& t : all) values.push_back(t.*member);
    state.counters[std::string(name) + "_median"] = median(values);
    state.counters[std::string(name) + "_max"] = values.empty() ? 0 : *std::max_element(values.begin(), values.end());
  };
  counter("run_to_toolbar_paint_ms", &LaunchTimes::runToToolbarPaintMs);
  counter("progress_to_chart_paint_ms", &LaunchTimes::progressToChartPaintMs);
  counter("launch_to_progress_ms", &LaunchTimes::launchToProgressMs);
  counter("progress_to_data_ms", &LaunchTimes::progressToDataMs);
  counter("data_to_paint_ms", &LaunchTimes::dataToPaintMs);
  counter("chart_paint_pass_ms", &LaunchTimes::chartPaintPassMs);
  if (toTheEnd) state.counters["first_run_ms"] = first->runMs;
  state.SetLabel(minutes == 1440 ? "a year of 1d" : "a year of 15m");
}

// Ten launches over a year of days, then of quarters, wall time across the loop.
void launchesOverAYear(benchmark::internal::Benchmark* b) {
  b->ArgName("minutes")->Arg(1440)->Arg(15)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
}

void BM_BackTestRunToFirstPaintedProgress(benchmark::State& state) {
  timeLaunches(state, Measure::runToToolbarPaint);
}
BENCHMARK(BM_BackTestRunToFirstPaintedProgress)->Apply(launchesOverAYear);

void BM_BackTestFirstProgressToFirstPaintedFrame(benchmark::State& state) {
  timeLaunches(state, Measure::progressToChartPaint);
}
BENCHMARK(BM_BackTestFirstProgressToFirstPaintedFrame)->Apply(launchesOverAYear);

}  // namespace
