#pragma once

// The main view as the runner shows it, for the benchmarks that build the
// terminal's root into it, and the helpers that wait for a painted frame.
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

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QSize>
#include <QWidget>
#include <QWindow>

#include <chrono>
#include <memory>
#include <optional>

namespace kw::bench {

inline const QSize kMainWindowSize(1330, 748);
// Event-loop passes allowed for one frame before the run is called broken.
inline constexpr int kMaxPasses = 10000;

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
inline bool runUntilPainted(const PaintWatch& watch) {
  for (int pass = 0; pass < kMaxPasses && watch.paints == 0; ++pass) QCoreApplication::processEvents();
  return watch.paints > 0;
}

inline void settle() {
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

// An engine view at the main window's size, shown and exposed before the
// content arrives. Time is the manual clock unless the run asks for the
// real one (live sockets, timers that must fire on their own).
class MainViewHarness {
 public:
  enum class Time { manual, real };

  explicit MainViewHarness(Time time = Time::manual) {
    ensureApplication();
    // The navigation's printed lines would bury the results.
    setDiagnosticSink([](const QString&) {});
    ServiceRegistry::instance().reset();
    RoutePages::history().clear();
    Translations::instance().reset();
    Translation::ensureRegistered();
    Translations::instance().setLocale(kLocaleEnUs);
    if (time == Time::manual) {
      manual_ = std::make_unique<ManualScheduler>();
      setTime(manual_.get(), manual_.get());
    }
    UiEngine::setCurrent(&engine_);
    view_ = engine_.createView();
    view_->resize(kMainWindowSize);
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
  MainViewHarness(const MainViewHarness&) = delete;
  MainViewHarness& operator=(const MainViewHarness&) = delete;

  EngineView& view() { return *view_; }
  // Empties the view, the registry and the route history, off the clock.
  void clear() {
    view_->setContent(nullptr);
    settle();
    ServiceRegistry::instance().reset();
    RoutePages::history().clear();
    if (manual_) manual_->advance(0);
  }

 private:
  std::unique_ptr<ManualScheduler> manual_;
  UiEngine engine_{QStringLiteral("bench")};
  EngineView* view_ = nullptr;
  QuietWindowControl windowControl_;
};

// From the other tab, shown and painted off the clock: selecting the tab
// until its page is painted, in seconds; none when it never is.
inline std::optional<double> switchTabSeconds(MainPage& page, int tab, int other) {
  MainController& controller = find<MainController>();
  {
    const PaintWatch away(page.tabPage(other));
    controller.setActiveNavIndex(other);
    runUntilPainted(away);
    settle();
  }
  const PaintWatch watch(page.tabPage(tab));
  const auto start = std::chrono::steady_clock::now();
  controller.setActiveNavIndex(tab);
  const bool painted = runUntilPainted(watch);
  const auto end = std::chrono::steady_clock::now();
  if (!painted || page.shownTabIndex() != tab) return std::nullopt;
  return std::chrono::duration<double>(end - start).count();
}

}  // namespace kw::bench
