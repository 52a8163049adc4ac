#pragma once

#include "common/i18n/translation.h"
#include "engine/engine_window.h"
#include "engine/ui_engine.h"
#include "foundation/method_channel.h"
#include "foundation/scheduler.h"
#include "foundation/service_registry.h"
#include "windowing/services/app_window_command_bus.h"
#include "windowing/services/app_window_manager_service.h"
#include "windowing/services/app_window_scene_factory.h"
#include "support/await_sync.h"

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QEventLoop>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace kw::windowing_test {

// The result of a finished task (its error rethrown).
template <class T>
T result(QCoro::Task<T> task) {
  return test::awaitSync(std::move(task));
}

inline void pumpEvents() {
  for (int i = 0; i < 5; ++i) {
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
}

// The runner's side of the window-control channel: notes every call as
// "method" plus its view-id arguments and answers each one.
class RecordingRunner {
 public:
  struct Call {
    QString method;
    Value arguments;
    qint64 atMs = 0;
    std::string text() const {
      std::string s = method.toStdString();
      for (const char* key : {"targetViewId", "parentViewId", "childViewId"}) {
        const Value v = arguments.value(QString::fromLatin1(key));
        if (v.isInt()) s += std::string(" ") + key + "=" + std::to_string(v.toInt());
      }
      return s;
    }
  };

  void install() {
    MethodChannel(QStringLiteral("jov_view/window_control"), platformMessenger())
        .setMethodCallHandler([this](const MethodCall& call, MethodResult result) {
          calls.push_back(Call{call.method, call.arguments, clock().nowMs()});
          if (call.method == failingMethod) return result.error(QStringLiteral("WINDOW_GONE"));
          result.success();
        });
  }
  static void uninstall() {
    MethodChannel(QStringLiteral("jov_view/window_control"), platformMessenger()).setMethodCallHandler({});
  }

  std::vector<std::string> texts() const {
    std::vector<std::string> out;
    for (const Call& c : calls) out.push_back(c.text());
    return out;
  }
  std::vector<Call> named(const QString& method) const {
    std::vector<Call> out;
    for (const Call& c : calls) {
      if (c.method == method) out.push_back(c);
    }
    return out;
  }

  std::vector<Call> calls;
  QString failingMethod;
};

// A test engine whose window factory makes offscreen top-level windows, a
// main window on view 0, the window services registered as start-up does,
// a recording runner and manual time.
class WindowingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ServiceRegistry::instance().reset();
    Translations::instance().reset();
    Translation::ensureRegistered();
    UiEngine::setCurrent(&engine);
    engine.enableMultiView();
    engine.setWindowFactory([this](UiEngine& e, const EngineWindowRequest& request) {
      requests.push_back(request);
      return createEngineWindow(e, request);
    });
    mainWindow = std::make_unique<QWidget>();
    mainView = engine.createView(mainWindow.get());
    mainWindow->resize(1330, 748);
    auto& registry = ServiceRegistry::instance();
    registry.put(std::make_unique<AppWindowCommandBus>(std::make_unique<BroadcastStream<AppWindowCommand>>()),
                 RegisterOptions{{}, true});
    registry.put(std::make_unique<AppWindowSceneFactory>(), RegisterOptions{{}, true});
    manager = &registry.put(std::make_unique<AppWindowManagerService>(find<AppWindowCommandBus>(),
                                                                      find<AppWindowSceneFactory>()),
                            RegisterOptions{{}, true});
    runner.install();
  }

  void TearDown() override {
    RecordingRunner::uninstall();
    ServiceRegistry::instance().reset();
    pumpEvents();
    mainWindow.reset();
    pumpEvents();
    if (UiEngine::current() == &engine) UiEngine::setCurrent(nullptr);
    Translations::instance().reset();
  }

  // Runs the task to its end, moving manual time on one millisecond at a
  // time while it waits on a timer; gives the milliseconds that passed.
  template <class T>
  qint64 drive(QCoro::Task<T>& task, qint64 limitMs = 5000) {
    const qint64 start = time->nowMs();
    pumpEvents();
    while (!task.isReady() && time->nowMs() - start < limitMs) {
      time->advance(1);
      pumpEvents();
    }
    return time->nowMs() - start;
  }

  // Drives the task to its end and rethrows its error.
  void finish(QCoro::Task<void> task) {
    drive(task);
    ASSERT_TRUE(task.isReady());
    result(std::move(task));
    pumpEvents();
  }

  // The registered windows of one scene type, in registry order.
  std::vector<AppWindowEntry> windowsOf(AppWindowSceneType scene) const {
    std::vector<AppWindowEntry> out;
    for (const AppWindowEntry& entry : manager->windows()) {
      if (entry.scene() == scene) out.push_back(entry);
    }
    return out;
  }

  // Moves manual time on, letting the event loop run in between.
  void advance(qint64 ms) {
    for (qint64 i = 0; i < ms; ++i) {
      time->advance(1);
      pumpEvents();
    }
  }

  ScopedManualTime time;
  UiEngine engine{QStringLiteral("test")};
  std::unique_ptr<QWidget> mainWindow;
  EngineView* mainView = nullptr;
  AppWindowManagerService* manager = nullptr;
  RecordingRunner runner;
  std::vector<EngineWindowRequest> requests;
};

}  // namespace kw::windowing_test
