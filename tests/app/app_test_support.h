#pragma once

#include "foundation/diagnostics.h"
#include "foundation/errors.h"
#include "foundation/method_channel.h"
#include "foundation/service_registry.h"
#include "global.h"
#include "main.h"
#include "common/utils/app_support_paths.h"
#include "common/utils/app_alert_dialog.h"
#include "kit/widgets/kit_window_shell.h"
#include "support/await_sync.h"
#include "support/blueprint/settle_pool_work.h"
#include "support/event_turns.h"
#include "support/memory_secure_key_store.h"

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <exception>
#include <functional>
#include <optional>

namespace kw::testing {

// QCoro::waitFor never returns when the task fails; this one rethrows.
template <class T>
T await(QCoro::Task<T> task) {
  return test::awaitSync(std::move(task));
}

// Every start-up test begins and ends with an empty registry, the
// background tasks not started, no error hooks, no channel handlers, no
// window shell for the kit and no alert presenter, and
// its own empty support folder and secure store (never the user's real
// ones).
class StartupTest : public ::testing::Test {
 protected:
  void SetUp() override { resetStartupState(); }
  void TearDown() override {
    resetStartupState();
    test::settlePoolWork();
  }

  QTemporaryDir supportRoot_;
  ScopedAppSupportRoot scopedSupportRoot_{supportRoot_.path()};
  test::ScopedMemorySecureKeyStore secureStore_;

  static void resetStartupState() {
    ServiceRegistry::instance().reset();
    Global::resetBackgroundTasksStartedForTests();
    setZoneErrorHandler({});
    setPlatformErrorHandler({});
    setFrameworkErrorHandler({});
    KitWindowShell::install(nullptr);
    AppAlertDialog::installPresenter(nullptr);
    for (const char* channel : {"kwelt/deep_link", "jov_view/window_control", "jov_view/system_keep_alive"}) {
      defaultMessenger().setMessageHandler(QString::fromLatin1(channel), {});
      platformMessenger().setMessageHandler(QString::fromLatin1(channel), {});
    }
  }
};

}  // namespace kw::testing
