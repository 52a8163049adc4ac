#include "runner/shared_engine.h"

#include "foundation/scheduler.h"
#include "runner/app_delegate.h"
#include "runner/main_window.h"
#include "runner_test_support.h"
#include "support/await_sync.h"

#include <gtest/gtest.h>

namespace kw {
namespace {

const QStringList kPluginOrder{
    "AutoUpdatePlugin",   "WindowFramePlugin",  "FileSelectorPlugin",      "SecureStoragePlugin",
    "ZevAdovChartPlugin", "PackageInfoPlugin",  "SharedPreferencesPlugin",
};

// The only test that gives the shared engine a window, so its view is view 0.
TEST(SharedEngineTest, MainWindowAndLaunchShareOneEngineSetUpOnce) {
  ScopedManualTime time;  // the window's deferred activations stay on it
  MainWindow window;
  window.configureMainWindow();
  UiEngine& engine = makeSharedEngine();
  EXPECT_EQ(window.engine(), &engine);

  AppDelegate delegate;
  delegate.applicationDidFinishLaunching();
  EXPECT_EQ(&makeSharedEngine(), &engine);

  EXPECT_EQ(engine.name(), "project");
  EXPECT_EQ(&engine.messenger(), &platformMessenger());
  EXPECT_EQ(test::sharedEngineEntryRuns(), 1);
  EXPECT_EQ(test::sharedEngineEntryArguments(), test::kLaunchArguments);
  EXPECT_TRUE(engine.isRunning());
  EXPECT_TRUE(engine.isMultiView());
  EXPECT_EQ(UiEngine::current(), &engine);
  ASSERT_NE(window.engineView(), nullptr);
  EXPECT_EQ(window.engineView()->viewId(), 0);
  // The seven plugins once, in order; then the main window's channel.
  EXPECT_EQ(engine.pluginKeys(), QStringList(kPluginOrder) << "WindowControlChannel");

  // The application reaches the main window's channel from its own side.
  const MethodChannel appSide(QStringLiteral("jov_view/window_control"), defaultMessenger());
  EXPECT_EQ(test::awaitSync(appSide.invokeMethod(QStringLiteral("isCurrentWindowMaximized"))), Value(false));
}

TEST(SharedEngineTest, RegisteringPluginsAsksForOneRegistrarPerClassInOrder) {
  UiEngine engine(QStringLiteral("other"));
  registerAppPlugins(engine);
  EXPECT_EQ(engine.pluginKeys(), kPluginOrder);
}

}  // namespace
}  // namespace kw
