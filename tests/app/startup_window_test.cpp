#include "app_test_support.h"

#include "foundation/scheduler.h"

#include <QCoro/QCoroTask>

#include <memory>
#include <string>
#include <vector>

namespace kw {
namespace {

using testing::pumpUntil;
using testing::StartupTest;

// The runner's side of the window-control channel, reduced to the state
// start-up looks at. Each call is noted as "method@ms".
class FakeMainWindow {
 public:
  bool fullscreen = false;
  bool maximized = false;
  QString failingMethod;
  std::vector<std::string> calls;

  explicit FakeMainWindow(qint64 startMs) : startMs_(startMs) {}

  void install() {
    MethodChannel(QStringLiteral("jov_view/window_control"), platformMessenger())
        .setMethodCallHandler([this](const MethodCall& call, MethodResult result) {
          calls.push_back(call.method.toStdString() + "@" + std::to_string(clock().nowMs() - startMs_));
          if (call.method == failingMethod) return result.error(QStringLiteral("WINDOW_GONE"), QStringLiteral("no window"));
          if (call.method == QLatin1String("isCurrentWindowFullscreen")) return result.success(fullscreen);
          if (call.method == QLatin1String("isCurrentWindowMaximized")) return result.success(maximized);
          if (call.method == QLatin1String("setCurrentWindowFullscreen")) {
            fullscreen = call.argument(QStringLiteral("fullscreen")).toBool();
          } else if (call.method == QLatin1String("maximizeCurrentWindow")) {
            maximized = true;
          }
          result.success();
        });
  }

 private:
  qint64 startMs_;
};

class StartupWindowTest : public StartupTest {
 protected:
  void SetUp() override {
    StartupTest::SetUp();
    window.install();
  }
  void TearDown() override {
    time->advance(5000);  // lets the background tasks run out (they find no services)
    StartupTest::TearDown();
  }

  ScopedManualTime time;
  FakeMainWindow window{time->nowMs()};
};

TEST_F(StartupWindowTest, AFullScreenWindowLeavesItWaitsThenIsMaximisedAndFocused) {
  window.fullscreen = true;
  QCoro::Task<void> task = handleStartupWindow();
  EXPECT_TRUE(Global::backgroundTasksStarted());  // step 1 comes first

  ASSERT_TRUE(pumpUntil([&] { return window.calls.size() == 2 && time->pendingCount() > 0; }));
  testing::pumpEvents();
  EXPECT_EQ(window.calls, (std::vector<std::string>{"isCurrentWindowFullscreen@0", "setCurrentWindowFullscreen@0"}));
  EXPECT_FALSE(window.fullscreen);

  time->advance(239);
  testing::pumpEvents();
  EXPECT_EQ(window.calls.size(), 2u);  // still waiting

  time->advance(1);
  ASSERT_TRUE(pumpUntil([&] { return task.isReady(); }));
  EXPECT_EQ(window.calls,
            (std::vector<std::string>{"isCurrentWindowFullscreen@0", "setCurrentWindowFullscreen@0",
                                      "isCurrentWindowMaximized@240", "maximizeCurrentWindow@240",
                                      "focusCurrentWindow@240"}));
  EXPECT_TRUE(window.maximized);
}

TEST_F(StartupWindowTest, AnAlreadyMaximisedWindowIsOnlyFocused) {
  window.maximized = true;
  QCoro::Task<void> task = handleStartupWindow();
  ASSERT_TRUE(pumpUntil([&] { return task.isReady(); }));
  EXPECT_EQ(window.calls, (std::vector<std::string>{"isCurrentWindowFullscreen@0", "isCurrentWindowMaximized@0",
                                                    "focusCurrentWindow@0"}));
}

TEST_F(StartupWindowTest, WithoutARunnerChannelItCompletesQuietly) {
  MethodChannel(QStringLiteral("jov_view/window_control"), platformMessenger()).setMethodCallHandler({});
  QCoro::Task<void> task = handleStartupWindow();
  ASSERT_TRUE(pumpUntil([&] { return task.isReady(); }));
  EXPECT_NO_THROW(testing::await(std::move(task)));
}

TEST_F(StartupWindowTest, AnUnexpectedFailureEndsThePreparationAtThatStep) {
  window.failingMethod = QStringLiteral("isCurrentWindowMaximized");
  QCoro::Task<void> task = handleStartupWindow();
  ASSERT_TRUE(pumpUntil([&] { return task.isReady(); }));
  EXPECT_THROW(testing::await(std::move(task)), PlatformException);
  EXPECT_EQ(window.calls, (std::vector<std::string>{"isCurrentWindowFullscreen@0", "isCurrentWindowMaximized@0"}));
  EXPECT_TRUE(Global::backgroundTasksStarted());
}

}  // namespace
}  // namespace kw
