// The backtest and debug window openers through the real window manager:
// each replaces the open windows of its kind and hands over its arguments.
#include "pages/window/backtest/back_test_page.h"
#include "pages/window/backtest/back_test_standalone_page.h"
#include "pages/window/debug/blue_prints_debug_page.h"
#include "pages/window/debug/blue_prints_debug_standalone_page.h"
#include "support/scoped_locale.h"
#include "windowing/windowing_test_support.h"

namespace kw {
namespace {

using windowing_test::pumpEvents;

class StrategyRunOpenersTest : public windowing_test::WindowingTest {
 protected:
  void SetUp() override {
    WindowingTest::SetUp();
    manager->syncPlatformViews(engine.viewMetrics());
    auto& scenes = find<AppWindowSceneFactory>();
    scenes.registerSceneBuilder(AppWindowSceneType::backtest, [](QWidget* parent, const AppWindowEntry& entry) -> QWidget* {
      return BackTestStandalonePage::fromEntry(entry, parent);
    });
    scenes.registerSceneBuilder(AppWindowSceneType::debug, [](QWidget* parent, const AppWindowEntry& entry) -> QWidget* {
      return BluePrintsDebugStandalonePage::fromEntry(entry, parent);
    });
  }
  void run(QCoro::Task<void> task) {
    drive(task);
    ASSERT_TRUE(task.isReady());
    windowing_test::result(std::move(task));
    pumpEvents();
  }
  std::vector<AppWindowEntry> windowsOf(AppWindowSceneType scene) const {
    std::vector<AppWindowEntry> out;
    for (const AppWindowEntry& entry : manager->windows()) {
      if (entry.scene() == scene) out.push_back(entry);
    }
    return out;
  }

  const test::ScopedLocale english{kLocaleEnUs};
};

TEST_F(StrategyRunOpenersTest, EachOpenerReplacesTheWindowsOfItsKindOnly) {
  const BackTestLaunch launch{.blueprintId = QStringLiteral("bp"),
                              .blueprintName = QStringLiteral("Plan"),
                              .contractMode = QStringLiteral("USDT"),
                              .endTimeMs = 2000,
                              .interval = QStringLiteral("1h"),
                              .marketType = QStringLiteral("futures"),
                              .initialCapital = 1000,
                              .leverage = 10,
                              .margin = 100,
                              .startTimeMs = 1000,
                              .symbol = QStringLiteral("ETHUSDT")};
  const struct {
    std::function<QCoro::Task<void>(BackTestLaunch)> open;
    AppWindowSceneType scene;
    AppWindowSceneType other;
    const char* title;
  } cases[] = {{&BackTestPage::openWindow, AppWindowSceneType::backtest, AppWindowSceneType::debug, "Backtest result"},
               {&BluePrintsDebugPage::openWindow, AppWindowSceneType::debug, AppWindowSceneType::backtest,
                "Blueprint debug"}};
  for (const auto& c : cases) {
    run(c.open(launch));
    const std::vector<AppWindowEntry> first = windowsOf(c.scene);
    run(c.open(launch));
    const std::vector<AppWindowEntry> second = windowsOf(c.scene);
    ASSERT_EQ(first.size(), 1u);
    ASSERT_EQ(second.size(), 1u) << "the open one was closed first";
    EXPECT_NE(second[0].windowId(), first[0].windowId());
    EXPECT_EQ(second[0].title(), QString::fromLatin1(c.title));
    EXPECT_EQ(second[0].arguments(),
              Value::object({{QStringLiteral("blueprintId"), "bp"},
                             {QStringLiteral("blueprintName"), "Plan"},
                             {QStringLiteral("symbol"), "ETHUSDT"},
                             {QStringLiteral("marketType"), "futures"},
                             {QStringLiteral("contractMode"), "USDT"},
                             {QStringLiteral("interval"), "1h"},
                             {QStringLiteral("startTimeMs"), 1000},
                             {QStringLiteral("endTimeMs"), 2000},
                             {QStringLiteral("initialCapital"), 1000.0},
                             {QStringLiteral("margin"), 100.0},
                             {QStringLiteral("leverage"), 10.0},
                             {QStringLiteral("autoStart"), true}}));
  }
  run(BackTestPage::closeOpenWindows());
  EXPECT_TRUE(windowsOf(AppWindowSceneType::backtest).empty());
  EXPECT_EQ(windowsOf(AppWindowSceneType::debug).size(), 1u);
}

TEST_F(StrategyRunOpenersTest, TheWindowsAskForTheirSizes) {
  const struct {
    AppWindowOpenRequest request;
    AppWindowSceneType scene;
    QSizeF min;
    QSizeF initial;
  } cases[] = {{BackTestPage::windowRequest({}), AppWindowSceneType::backtest, {980, 680}, {1360, 860}},
               {BluePrintsDebugPage::windowRequest({}), AppWindowSceneType::debug, {1080, 700}, {1500, 920}}};
  for (const auto& c : cases) {
    EXPECT_EQ(c.request.scene, c.scene);
    EXPECT_EQ(c.request.minSize, c.min);
    EXPECT_EQ(c.request.preferredSize, c.initial);
    EXPECT_EQ(c.request.containerType, AppWindowContainerType::regular);
    EXPECT_FALSE(c.request.chrome.fixedSize);
    EXPECT_FALSE(c.request.chrome.disableMaximizeButton);
    EXPECT_FALSE(c.request.chrome.showSystemTitleBar);
    EXPECT_EQ(c.request.chrome.titleBarColor, QColor::fromRgba(0xFF2E2E2E));
    EXPECT_FALSE(c.request.singletonKey);
    EXPECT_FALSE(c.request.parentWindowId);
  }
}

}  // namespace
}  // namespace kw
