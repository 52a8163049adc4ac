// The strategy-mount window's opening, as a trader meets it after choosing
// "mount" on a futures chart: the opener's window request, its window entry
// from the window registry, the window's page built from that entry (the title bar over
// the mount editor and its controller, over the blueprint editor's
// controller with a blueprint of five exposed parameters open) in a new
// 450 x 550 top-level window, shown, to the end of the event that carried
// its first paint. The current Binance account is already loaded. The
// window manager's native views have no offscreen form, so the page is
// hosted the way its scene builder hosts it, in a plain top-level window.
// Closing the window is not timed. Aim: under two frames (33 ms). Counters:
// median_ms and max_ms over the timed openings, first_open_ms.
#include "bench_application.h"
#include "blueprint_editor_rig.h"

#include "common/i18n/translation.h"
#include "common/values/app_constants.h"
#include "foundation/scheduler.h"
#include "foundation/service_registry.h"
#include "pages/window/blueprint_trade_mount/blueprint_trade_mount_dialog.h"
#include "pages/window/blueprint_trade_mount/blueprint_trade_mount_standalone_page.h"
#include "pages/window/blueprint_trade_mount/trade_mount_test_account.h"
#include "services/accounts/api_account_service.h"
#include "services/settings/config_service.h"
#include "windowing/services/app_window_registry.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QEvent>
#include <QWidget>

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <vector>

namespace {

using namespace kw;
using Clock = std::chrono::steady_clock;

// The longest one opening may take before the run is called broken.
constexpr auto kOpenBound = std::chrono::seconds(10);

// A trend follower: an average's period, a trend line's style, colour and
// price line and an entry marker's shape, all exposed to the mount.
BlueprintDocumentPtr trendRider() {
  return BlueprintDocument::create(
      {.id = QStringLiteral("bp"),
       .name = QStringLiteral("Trend rider"),
       .version = QStringLiteral("1.2.0"),
       .updatedAtMs = 1'600'000'000'000,
       .nodes = {BlueprintNodeInstance::create(QStringLiteral("sma"), QStringLiteral("indicator.sma"), {}, {},
                                               Value::object({{"period", 30}})),
                 BlueprintNodeInstance::create(QStringLiteral("trend"), QStringLiteral("strategy.plot_trend_line"), {}),
                 BlueprintNodeInstance::create(QStringLiteral("entry"), QStringLiteral("chart.entry_plot"), {})},
       .metadata = Value::object({{"description", "Follows the trend on the 15m chart."}, {"author", "Kwelt Labs"}})});
}

// Notes when the event that carried the page's first paint (the page or a
// widget inside it) ended: at the next event that is no paint, or when the
// loop's turn returns.
class FirstPaint : public QObject {
 public:
  FirstPaint() { QCoreApplication::instance()->installEventFilter(this); }
  ~FirstPaint() override { QCoreApplication::instance()->removeEventFilter(this); }
  FirstPaint(const FirstPaint&) = delete;
  FirstPaint& operator=(const FirstPaint&) = delete;

  void arm(const QWidget* page) {
    page_ = page;
    painting_ = false;
    painted.reset();
  }
  // Ends a pass still open when the loop's turn returned.
  void settle() {
    if (painting_) painted = Clock::now();
    painting_ = false;
  }
  std::optional<Clock::time_point> painted;

 protected:
  bool eventFilter(QObject* object, QEvent* e) override {
    if (page_ == nullptr || painted) return false;
    if (e->type() == QEvent::Paint) {
      const auto* widget = qobject_cast<QWidget*>(object);
      if (widget != nullptr && (widget == page_ || page_->isAncestorOf(widget))) painting_ = true;
      return false;
    }
    settle();
    return false;
  }

 private:
  const QWidget* page_ = nullptr;
  bool painting_ = false;
};

double median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2), values.end());
  return values[values.size() / 2];
}

// The blueprint editor with the trend follower open and its parameters
// exposed, the settings and account services, the current account loaded.
struct MountRig {
  bench::BlueprintEditorRig editor{trendRider()};  // first: it resets the registry
  AppWindowRegistry windows;
  FirstPaint paint;
  bool ready = true;

  MountRig() {
    for (const auto& [node, key] : {std::pair{"sma", "period"}, {"trend", "style"}, {"trend", "upColor"},
                                    {"trend", "trackPrice"}, {"entry", "shape"}}) {
      ready = ready && editor.editor->setProjectParameterExposed(true, QString::fromLatin1(node),
                                                                 QString::fromLatin1(key));
    }
    auto& registry = ServiceRegistry::instance();
    registry.put(std::make_unique<ConfigService>());
    registry.put(std::make_unique<ApiAccountService>());
    AppConstants::apiAccount().assign({test::currentBinanceAccount()});
  }
  ~MountRig() { AppConstants::apiAccount().assign({}); }
  MountRig(const MountRig&) = delete;
  MountRig& operator=(const MountRig&) = delete;

  // One opening on a futures chart, from the request to the end of its
  // first paint, in ms; then the window closes, untimed. None when it did
  // not paint within the bound.
  std::optional<double> open(ManualScheduler& time) {
    const Clock::time_point start = Clock::now();
    const AppWindowOpenRequest request = BlueprintTradeMountDialog::windowRequest(
        BlueprintTradeMountWindowArguments{.blueprintId = QStringLiteral("bp"),
                                           .symbol = QStringLiteral("BTCUSDT"),
                                           .marketType = QStringLiteral("futures"),
                                           .sourceChartWindowKey = QStringLiteral("chart-1"),
                                           .sourceChartInterval = QStringLiteral("15m")},
        QString());
    const AppWindowEntry entry = windows.openWindow(request);
    auto window = std::make_unique<QWidget>();
    // The scene builder's page, over the editor the registry would give it.
    auto* page = new BlueprintTradeMountStandalonePage(BlueprintTradeMountWindowArguments::fromValue(entry.arguments()),
                                                       entry.title(), entry.parentWindowId(), editor.editor.get(),
                                                       window.get());
    paint.arm(page);
    window->resize(static_cast<int>(BlueprintTradeMountDialog::kWidth),
                   static_cast<int>(BlueprintTradeMountDialog::kHeight));
    page->resize(window->size());
    window->show();
    while (!paint.painted && Clock::now() - start < kOpenBound) {
      QCoreApplication::processEvents();
      paint.settle();
    }
    const std::optional<Clock::time_point> painted = paint.painted;
    paint.arm(nullptr);
    window.reset();
    windows.closeWindow(entry.windowId());
    QCoreApplication::sendPostedEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    time.advance(0);
    if (!painted) return std::nullopt;
    return std::chrono::duration<double, std::milli>(*painted - start).count();
  }
};

// The first opening runs untimed (the fonts and styles the running program
// has long loaded); its time is the counter first_open_ms.
void timeOpenings(benchmark::State& state, ManualScheduler& time) {
  MountRig rig;
  const std::optional<double> first = rig.ready ? rig.open(time) : std::nullopt;
  if (!first) {
    state.SkipWithError(rig.ready ? "the window did not paint within 10 s" : "a parameter could not be exposed");
    return;
  }
  std::vector<double> times;
  for (auto _ : state) {
    const std::optional<double> ms = rig.open(time);
    if (!ms) {
      state.SkipWithError("the window did not paint within 10 s");
      return;
    }
    state.SetIterationTime(*ms / 1e3);
    times.push_back(*ms);
  }
  state.counters["first_open_ms"] = *first;
  state.counters["median_ms"] = median(times);
  state.counters["max_ms"] = *std::max_element(times.begin(), times.end());
}

void BM_BlueprintTradeMountWindowOpen(benchmark::State& state) {
  bench::ensureApplication();
  Translation::ensureRegistered();
  ManualScheduler time;
  setTime(&time, &time);
  timeOpenings(state, time);
  setTime(nullptr, nullptr);
}
BENCHMARK(BM_BlueprintTradeMountWindowOpen)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(50);

}  // namespace
