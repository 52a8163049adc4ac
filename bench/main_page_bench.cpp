// The main window's speed as a user meets it, in one run:
// - BM_MainRootFirstFrame: building the root the terminal puts into its
//   main view (the resize frame around MyApp, which routes to the main
//   page on the home tab) and painting its first frame, beside
//   BM_BareWidgetFirstFrame: a bare QWidget of the same size put into the
//   same view and painted alike. Aim: the terminal's whole start-up (see
//   scripts/startup-bench.sh) under 500 ms.
// - BM_MainTabSwitch/<tab>: from another tab, selecting the tab and its
//   first painted frame. Aim: under 50 ms each.
// A frame is the window system's own paint pass on the offscreen platform:
// the clock stops once that pass has painted the watched widget. Services
// the start-up registers (settings, accounts, latency) are absent here, so
// the page shows their empty states.
#include "bench_application.h"
#include "common/i18n/translation.h"
#include "common/routers/route_pages.h"
#include "engine/ui_engine.h"
#include "foundation/diagnostics.h"
#include "foundation/method_channel.h"
#include "foundation/scheduler.h"
#include "foundation/service_registry.h"
#include "pages/main/controllers/main_controller.h"
#include "pages/main/main_page.h"
#include "pages/main/my_app.h"
#include "windowing/widgets/linux_window_resize_frame.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QEvent>
#include <QPointer>
#include <QWidget>
#include <QWindow>

#include <chrono>
#include <functional>

namespace {

using namespace kw;

const QSize kWindowSize(1330, 748);
// Event-loop passes allowed for one frame before the run is called broken.
constexpr int kMaxPasses = 10000;
const char* const kTabNames[MainPage::kTabCount] = {"home", "market_trade", "blueprint", "market", "analysis"};

// Counts the paint events one widget receives.
class PaintWatch : public QObject {
 public:
  explicit PaintWatch(QWidget* widget) { widget->installEventFilter(this); }
  int paints = 0;

 protected:
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::Paint) ++paints;
    return false;
  }
};

// Runs the loop until the watched widget has been painted; false when it
// never is.
bool runUntilPainted(const PaintWatch& watch) {
  for (int pass = 0; pass < kMaxPasses && watch.paints == 0; ++pass) QCoreApplication::processEvents();
  return watch.paints > 0;
}

void settle() {
  QCoreApplication::sendPostedEvents();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  QCoreApplication::processEvents();
}

// The runner's window-control channel, answering every query with false.
class QuietWindowControl {
 public:
  QuietWindowControl() {
    channel_.setMethodCallHandler([](const MethodCall& call, MethodResult result) {
      if (call.method.startsWith(QLatin1String("is"))) return result.success(Value(false));
      result.success();
    });
  }
  ~QuietWindowControl() { channel_.setMethodCallHandler({}); }

 private:
  MethodChannel channel_{QStringLiteral("jov_view/window_control"), platformMessenger()};
};

// The main view as the runner shows it: an engine view at the main
// window's size, shown and exposed before the content arrives.
class MainViewHarness {
 public:
  MainViewHarness() {
    bench::ensureApplication();
    // The navigation's printed lines would bury the results.
    setDiagnosticSink([](const QString&) {});
    ServiceRegistry::instance().reset();
    RoutePages::history().clear();
    Translations::instance().reset();
    Translation::ensureRegistered();
    Translations::instance().setLocale(kLocaleEnUs);
    setTime(&time_, &time_);
    UiEngine::setCurrent(&engine_);
    view_ = engine_.createView();
    view_->resize(kWindowSize);
    view_->show();
    for (int pass = 0; pass < kMaxPasses && !(view_->windowHandle() && view_->windowHandle()->isExposed()); ++pass) {
      QCoreApplication::processEvents();
    }
    settle();
  }
  ~MainViewHarness() {
    delete view_;
    settle();
    UiEngine::setCurrent(nullptr);
    setTime(nullptr, nullptr);
    ServiceRegistry::instance().reset();
    RoutePages::history().clear();
    setDiagnosticSink({});
  }

  EngineView& view() { return *view_; }
  // Empties the view, the registry and the route history, off the clock.
  void clear() {
    view_->setContent(nullptr);
    settle();
    ServiceRegistry::instance().reset();
    RoutePages::history().clear();
    time_.advance(0);
  }

 private:
  ManualScheduler time_;
  UiEngine engine_{QStringLiteral("bench")};
  EngineView* view_ = nullptr;
  QuietWindowControl windowControl_;
};

// One root per iteration: build returns the content and the widget whose
// painting ends the frame.
void runFirstFrame(benchmark::State& state, const std::function<std::pair<QWidget*, QWidget*>()>& build) {
  MainViewHarness harness;
  int widgets = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    const auto [root, watched] = build();
    const PaintWatch watch(watched);
    harness.view().setContent(root);
    const bool painted = runUntilPainted(watch);
    const auto end = std::chrono::steady_clock::now();
    if (!painted) {
      state.SkipWithError("the root was never painted");
      break;
    }
    state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    widgets = int(root->findChildren<QWidget*>().size()) + 1;
    harness.clear();
  }
  state.counters["widgets"] = widgets;
}

void BM_MainRootFirstFrame(benchmark::State& state) {
  runFirstFrame(state, [] {
    auto* root = new LinuxWindowResizeFrame(new MyApp);
    auto* page = root->findChild<MainPage*>();
    return std::pair<QWidget*, QWidget*>(root, page ? page->tabPage(0) : root);
  });
}

void BM_BareWidgetFirstFrame(benchmark::State& state) {
  runFirstFrame(state, [] {
    auto* root = new QWidget;
    root->setAutoFillBackground(true);
    return std::pair<QWidget*, QWidget*>(root, root);
  });
}

void BM_MainTabSwitch(benchmark::State& state) {
  const int tab = int(state.range(0));
  state.SetLabel(kTabNames[tab]);
  MainViewHarness harness;
  auto* root = new LinuxWindowResizeFrame(new MyApp);
  harness.view().setContent(root);
  MainPage* page = root->findChild<MainPage*>();
  if (!page) {
    state.SkipWithError("the root holds no main page");
    return;
  }
  MainController& controller = find<MainController>();
  const int other = (tab + 1) % MainPage::kTabCount;
  for (auto _ : state) {
    // Off the clock: the other tab shown and painted.
    {
      const PaintWatch away(page->tabPage(other));
      controller.setActiveNavIndex(other);
      runUntilPainted(away);
      settle();
    }
    const PaintWatch watch(page->tabPage(tab));
    const auto start = std::chrono::steady_clock::now();
    controller.setActiveNavIndex(tab);
    const bool painted = runUntilPainted(watch);
    const auto end = std::chrono::steady_clock::now();
    if (!painted || page->shownTabIndex() != tab) {
      state.SkipWithError("the tab was never painted");
      break;
    }
    state.SetIterationTime(std::chrono::duration<double>(end - start).count());
  }
}

BENCHMARK(BM_MainRootFirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareWidgetFirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MainTabSwitch)->DenseRange(0, MainPage::kTabCount - 1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
