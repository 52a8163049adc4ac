// The strategy-mount window's opening, as a trader meets it after choosing
// "mount" on a futures chart: from the opener (BlueprintTradeMountDialog::
// openWindow, its checks already passed) through the real window manager,
// its window registry, the engine's new offscreen top-level window and the
// collection host's scene (the page, its title bar over the mount editor
// and its controller) to the end of the event that carried the page's
// first paint. The blueprint editor's controller holds a blueprint of five
// exposed parameters; the current Binance account is already loaded. The
// native window calls are answered at once, as by a runner that has nothing
// to do. Closing the window is not timed. Aim: under two frames (33 ms).
// Counters: median_ms and max_ms over the timed openings, first_open_ms.
#include "bench_application.h"
#include "blueprint_editor_rig.h"
#include "common/i18n/translation.h"
#include "common/values/app_constants.h"
#include "engine/engine_window.h"
#include "engine/ui_engine.h"
#include "foundation/method_channel.h"
#include "foundation/scheduler.h"
#include "foundation/service_registry.h"
#include "pages/window/blueprint_trade_mount/blueprint_trade_mount_dialog.h"
#include "pages/window/blueprint_trade_mount/blueprint_trade_mount_standalone_page.h"
#include "pages/window/blueprint_trade_mount/trade_mount_test_account.h"
#include "services/accounts/api_account_service.h"
#include "services/settings/config_service.h"
#include "services/transport/http_test_support.h"
#include "windowing/services/app_window_command_bus.h"
#include "windowing/services/app_window_manager_service.h"
#include "windowing/services/app_window_scene_factory.h"
#include "windowing/widgets/app_window_collection_host.h"

#include <QCoreApplication>
#include <QEvent>
#include <QWidget>

#include <benchmark/benchmark.h>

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

// Notes when the event that carried a mount page's first paint (the page or
// a widget inside it) ended: at the next event that is no paint, or when the
// loop's turn returns.
class FirstPaint : public QObject {
 public:
  FirstPaint() { QCoreApplication::instance()->installEventFilter(this); }
  ~FirstPaint() override { QCoreApplication::instance()->removeEventFilter(this); }
  FirstPaint(const FirstPaint&) = delete;
  FirstPaint& operator=(const FirstPaint&) = delete;

  void arm(bool armed) {
    armed_ = armed;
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
    if (!armed_ || painted) return false;
    if (e->type() == QEvent::Paint) {
      if (withinMountPage(qobject_cast<QWidget*>(object))) painting_ = true;
      return false;
    }
    settle();
    return false;
  }

 private:
  static bool withinMountPage(QWidget* widget) {
    for (; widget != nullptr; widget = widget->parentWidget()) {
      if (qobject_cast<BlueprintTradeMountStandalonePage*>(widget) != nullptr) return true;
    }
    return false;
  }

  bool armed_ = false;
  bool painting_ = false;
};

double median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2), values.end());
  return values[values.size() / 2];
}

const QString kWindowControl = QStringLiteral("jov_view/window_control");

// The blueprint editor with the trend follower open and its parameters
// exposed; the window services as start-up registers them, over an engine
// whose main view is view 0 and whose new windows are offscreen top-level
// widgets; the settings and account services, the current account loaded.
struct MountRig {
  bench::BlueprintEditorRig editor{trendRider()};  // first: it resets the registry
  UiEngine engine{QStringLiteral("bench")};
  std::unique_ptr<QWidget> mainWindow = std::make_unique<QWidget>();
  AppWindowManagerService* manager = nullptr;
  std::unique_ptr<AppWindowCollectionHost> collection;
  FirstPaint paint;
  bool ready = true;

  MountRig() {
    for (const auto& [node, key] : {std::pair{"sma", "period"},
                                    {"trend", "style"},
                                    {"trend", "upColor"},
                                    {"trend", "trackPrice"},
                                    {"entry", "shape"}}) {
      ready =
          ready && editor.editor->setProjectParameterExposed(true, QString::fromLatin1(node), QString::fromLatin1(key));
    }
    UiEngine::setCurrent(&engine);
    engine.enableMultiView();
    engine.setWindowFactory(createEngineWindow);
    engine.createView(mainWindow.get());
    mainWindow->resize(1330, 748);
    auto& registry = ServiceRegistry::instance();
    registry.put(std::make_unique<AppWindowCommandBus>(std::make_unique<BroadcastStream<AppWindowCommand>>()),
                 RegisterOptions{{}, true});
    auto& scenes = registry.put(std::make_unique<AppWindowSceneFactory>(), RegisterOptions{{}, true});
    manager = &registry.put(std::make_unique<AppWindowManagerService>(find<AppWindowCommandBus>(), scenes),
                            RegisterOptions{{}, true});
    // The program's builder, over this editor rather than the registry's.
    scenes.registerSceneBuilder(
        AppWindowSceneType::blueprintTradeMount, [this](QWidget* parent, const AppWindowEntry& entry) -> QWidget* {
          return new BlueprintTradeMountStandalonePage(BlueprintTradeMountWindowArguments::fromValue(entry.arguments()),
                                                       entry.title(), entry.parentWindowId(), editor.editor.get(),
                                                       parent);
        });
    MethodChannel(kWindowControl, platformMessenger()).setMethodCallHandler([](const MethodCall&, MethodResult result) {
      result.success();
    });
    manager->syncPlatformViews(engine.viewMetrics());
    collection = std::make_unique<AppWindowCollectionHost>(engine, [](QWidget* parent) { return new QWidget(parent); });
    registry.put(std::make_unique<ConfigService>());
    registry.put(std::make_unique<ApiAccountService>());
    AppConstants::apiAccount().assign({test::currentBinanceAccount()});
  }
  ~MountRig() {
    AppConstants::apiAccount().assign({});
    collection.reset();
    MethodChannel(kWindowControl, platformMessenger()).setMethodCallHandler({});
    ServiceRegistry::instance().reset();
    drain();
    mainWindow.reset();
    drain();
    if (UiEngine::current() == &engine) UiEngine::setCurrent(nullptr);
  }
  MountRig(const MountRig&) = delete;
  MountRig& operator=(const MountRig&) = delete;

  static void drain() {
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }

  // Spins the loop, moving manual time on by `stepMs` a turn, until done()
  // or the bound.
  template <class Done>
  static bool spin(ManualScheduler& time, qint64 stepMs, Clock::time_point start, Done done) {
    while (!done() && Clock::now() - start < kOpenBound) {
      QCoreApplication::processEvents();
      time.advance(stepMs);
    }
    return done();
  }

  // One opening on a futures chart, from the opener's call to the end of
  // its first paint, in ms; then the window closes, untimed. None when it
  // did not open and paint within the bound.
  std::optional<double> open(ManualScheduler& time) {
    paint.arm(true);
    const Clock::time_point start = Clock::now();
    auto opening = test::launch(BlueprintTradeMountDialog::openWindow(
        QStringLiteral("bp"), QStringLiteral("futures"), QString(), QStringLiteral("15m"), QStringLiteral("chart-1"),
        QStringLiteral("BTCUSDT")));
    spin(time, 0, start, [&] {
      paint.settle();
      return paint.painted.has_value();
    });
    const std::optional<Clock::time_point> painted = paint.painted;
    paint.arm(false);
    // Untimed: the opener's end, then the close, on manual time.
    const bool opened = spin(time, 1, Clock::now(), [&] { return opening->done; }) && !opening->error;
    const QStringList windows = manager->managedWindowIds();
    for (const QString& id : windows) {
      auto closing = test::launch(manager->closeWindow(id));
      spin(time, 1, Clock::now(), [&] { return closing->done; });
    }
    drain();
    if (!painted || !opened || windows.size() != 1) return std::nullopt;
    return std::chrono::duration<double, std::milli>(*painted - start).count();
  }
};

// The first opening runs untimed (the fonts and styles the running program
// has long loaded); its time is the counter first_open_ms.
void timeOpenings(benchmark::State& state, ManualScheduler& time) {
  MountRig rig;
  const std::optional<double> first = rig.ready ? rig.open(time) : std::nullopt;
  if (!first) {
    state.SkipWithError(rig.ready ? "the window did not open and paint within 10 s"
                                  : "a parameter could not be exposed");
    return;
  }
  std::vector<double> times;
  for (auto _ : state) {
    const std::optional<double> ms = rig.open(time);
    if (!ms) {
      state.SkipWithError("the window did not open and paint within 10 s");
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
