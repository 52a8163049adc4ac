#pragma once

#include "main.h"

#include <QCoro/QCoroTask>

#include <functional>

namespace kw {

// Start-up's registration of every long-lived service and the background
// tasks that follow the first frame. Static operations only.
class KWELT_APP_EXPORT Global {
 public:
  // Registers the services in their fixed order, then awaits their
  // initialisation one after another, then registers the stream hub. An
  // error of any step ends it (and so the start-up).
  static QCoro::Task<void> init();

  // Schedules the eight background tasks the first time it is called and
  // does nothing later. Completes as soon as they are scheduled.
  static QCoro::Task<void> startBackgroundTasks();

  // Registers each exchange with the router (its service, its spot and
  // futures order adapters, the spot-candle fallback source) and installs
  // the order service as the account streams' order port. Calling it again
  // changes nothing; tests call it to wire the exchanges as start-up does.
  static void registerExchanges();

  static bool backgroundTasksStarted();
  // Tests only: forget that the background tasks were started.
  static void resetBackgroundTasksStartedForTests();

 private:
  using BackgroundTask = std::function<QCoro::Task<void>()>;

  static void registerServices();
  static void registerSceneBuilders();
  static QCoro::Task<void> initServices();
  // Waits delayMs when positive, then runs task; every error is dropped.
  static QCoro::Task<void> runBackgroundTask(BackgroundTask task, qint64 delayMs = 0);
};

}  // namespace kw
