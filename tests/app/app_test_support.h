#pragma once

#include "foundation/diagnostics.h"
#include "foundation/errors.h"
#include "foundation/method_channel.h"
#include "foundation/service_registry.h"
#include "global.h"
#include "main.h"

#include <QCoreApplication>
#include <QCoro/QCoroTask>

#include <gtest/gtest.h>

#include <exception>
#include <functional>
#include <optional>

namespace kw::testing {

// Runs queued events until pred holds; false when it never does within a
// bounded number of turns (nothing here waits on wall-clock time).
inline bool pumpUntil(const std::function<bool()>& pred, int maxTurns = 200) {
  for (int i = 0; i < maxTurns; ++i) {
    if (pred()) return true;
    QCoreApplication::processEvents();
  }
  return pred();
}

inline void pumpEvents(int turns = 20) {
  for (int i = 0; i < turns; ++i) QCoreApplication::processEvents();
}

namespace detail {
template <class T>
QCoro::Task<void> capture(QCoro::Task<T> task, std::optional<T>& value, std::exception_ptr& error) {
  try {
    value = co_await std::move(task);
  } catch (...) {
    error = std::current_exception();
  }
}
inline QCoro::Task<void> capture(QCoro::Task<void> task, std::exception_ptr& error) {
  try {
    co_await std::move(task);
  } catch (...) {
    error = std::current_exception();
  }
}
}  // namespace detail

// QCoro::waitFor never returns when the task fails; this one rethrows.
template <class T>
T await(QCoro::Task<T> task) {
  std::optional<T> value;
  std::exception_ptr error;
  QCoro::waitFor(detail::capture(std::move(task), value, error));
  if (error) std::rethrow_exception(error);
  return std::move(*value);
}
inline void await(QCoro::Task<void> task) {
  std::exception_ptr error;
  QCoro::waitFor(detail::capture(std::move(task), error));
  if (error) std::rethrow_exception(error);
}

// Every start-up test begins and ends with an empty registry, the
// background tasks not started, no error hooks and no channel handlers.
class StartupTest : public ::testing::Test {
 protected:
  void SetUp() override { resetStartupState(); }
  void TearDown() override { resetStartupState(); }

  static void resetStartupState() {
    ServiceRegistry::instance().reset();
    Global::resetBackgroundTasksStartedForTests();
    setZoneErrorHandler({});
    setPlatformErrorHandler({});
    setFrameworkErrorHandler({});
    for (const char* channel : {"kwelt/deep_link", "jov_view/window_control", "jov_view/system_keep_alive"}) {
      defaultMessenger().setMessageHandler(QString::fromLatin1(channel), {});
      platformMessenger().setMessageHandler(QString::fromLatin1(channel), {});
    }
    clearPendingMarketDeepLinks();
  }
};

}  // namespace kw::testing
