#pragma once

// The main view as the runner shows it, for the benchmarks that build the
// terminal's root into it, and the helpers that wait for a painted frame.
#include "bench_application.h"
#include "common/i18n/translation.h"
#include "engine/ui_engine.h"
#include "foundation/diagnostics.h"
#include "foundation/method_channel.h"
#include "foundation/scheduler.h"
#include "foundation/service_registry.h"
#include "pages/main/controllers/main_controller.h"
#include "pages/main/main_page.h"
#include "shell/routers/route_pages.h"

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

// Counts the paint events one widget receives, and notes when the paint
// pass that first painted it ended: at the next event that is no paint (the
// pass has then flushed). The end of processEvents() is no frame's end: work
// posted before the paint (panels opened "after the first frame") runs in
// the same call. Never declare one const: the event filter counts into it.
class PaintWatch : public QObject {
 public:
  explicit PaintWatch(QWidget* widget) : widget_(widget) { QCoreApplication::instance()->installEventFilter(this); }
  ~PaintWatch() override { QCoreApplication::instance()->removeEventFilter(this); }
  int paints = 0;
  std::optional<std::chrono::steady_clock::time_point> frameEnd;

 protected:
  bool eventFilter(QObject* object, QEvent* e) override {
    if (e->type() == QEvent::Paint) {
      if (object == widget_) ++paints;
    } else if (paints > 0 && !frameEnd) {
      frameEnd = std::chrono::steady_clock::now();
    }
    return false;
  }

 private:
  QWidget* widget_;
};

// Runs the loop until the watched widget has been painted and its pass has
// ended; false when it never is.
inline bool runUntilPainted(PaintWatch& watch) {
  for (int pass = 0; pass < kMaxPasses && watch.paints == 0; ++pass) QCoreApplication::processEvents();
  if (watch.paints > 0 && !watch.frameEnd) watch.frameEnd = std::chrono::steady_clock::now();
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
  // The manual clock; none when the run asked for real time.
  ManualScheduler* manualTime() const { return manual_.get(); }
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
// until the pass that paints its page has ended, in seconds; none when it
// never is.
inline std::optional<double> switchTabSeconds(MainPage& page, int tab, int other) {
  MainController& controller = find<MainController>();
  {
    PaintWatch away(page.tabPage(other));
    controller.setActiveNavIndex(other);
    runUntilPainted(away);
    settle();
  }
  PaintWatch watch(page.tabPage(tab));
  const auto start = std::chrono::steady_clock::now();
  controller.setActiveNavIndex(tab);
  if (!runUntilPainted(watch) || page.shownTabIndex() != tab) return std::nullopt;
  return std::chrono::duration<double>(*watch.frameEnd - start).count();
}

}  // namespace kw::bench
