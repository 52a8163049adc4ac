// Opening a detached chart window through the real window manager, its
// scene page, and the controller's registration per window.
#include "pages/window/chart/chart_window_page.h"

#include "common/utils/general_utils.h"
#include "foundation/errors.h"
#include "kit/components/window_bar.h"
#include "kit/widgets/buttons/button_widget.h"
#include "kit/widgets/text_widget.h"
#include "pages/window/chart/chart_window_controller.h"
#include "pages/window/chart/chart_window_scene_test_support.h"
#include "pages/window/chart/chart_window_standalone_page.h"
#include "kit/components/window_chart_style_bar.h"
#include "pages/window/chart/chart_window_title_bar.h"
#include "pages/window/chart/chart_window_view.h"
#include "pages/window/shortcuts/chart_window_shortcut_port.h"
#include "services/settings/config_service.h"
#include "trading/chart_window/back_test_chart_visual_scene_builder.h"
#include "trading/chart_window/chart_strategy_scene_source.h"
#include "support/scoped_locale.h"
#include "windowing/widgets/app_window_collection_host.h"
#include "windowing/windowing_test_support.h"

#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

#include <stdexcept>

namespace kw {
namespace {

using windowing_test::pumpEvents;
using windowing_test::WindowingTest;

const ChartIndicator kBoll{QStringLiteral("BollRenderer"), QStringLiteral("BOLL")};
const ChartIndicator kMacd{QStringLiteral("MACDRenderer"), QStringLiteral("MACD")};

class ChartWindowPageTest : public test::ChartWindowSceneTest {
 protected:
  QString open(ChartWindowOpenOptions options) {
    auto task = ChartWindowPage::openWindow(std::move(options));
    drive(task);
    EXPECT_TRUE(task.isReady());
    windowing_test::result(std::move(task));
    pumpEvents();
    const auto windows = chartWindows();
    return windows.empty() ? QString() : windows.back().windowId();
  }
  static ChartWindowOpenOptions btc() {
    return {.interval = QStringLiteral("15m"), .mode = QStringLiteral("USDT"), .prefix = QStringLiteral("BTC"),
            .suffix = QStringLiteral("USDT"), .symbol = QStringLiteral("BTCUSDT"), .type = QStringLiteral("Futures")};
  }
  std::vector<AppWindowEntry> chartWindows() const {
    std::vector<AppWindowEntry> out;
    for (const AppWindowEntry& entry : manager->windows()) {
      if (entry.scene() == AppWindowSceneType::chart) out.push_back(entry);
    }
    return out;
  }
  static std::vector<ChartWindowStandalonePage*> pages() {
    std::vector<ChartWindowStandalonePage*> out;
    for (QWidget* w : QApplication::allWidgets()) {
      if (auto* page = qobject_cast<ChartWindowStandalonePage*>(w)) out.push_back(page);
    }
    return out;
  }

};

TEST_F(ChartWindowPageTest, OpeningNormalisesTheArgumentsAndOpensANewWindowEachTime) {
  test::ScopedLocale locale{kLocaleEnUs};
  const QString first = open({.interval = QStringLiteral(" 1H "), .mode = QStringLiteral("  "),
                              .prefix = QStringLiteral("btc"), .suffix = QStringLiteral("usdt "),
                              .symbol = QStringLiteral(" btcusdt"), .type = QStringLiteral(" Futures ")});
  const QString second = open(btc());
  ASSERT_EQ(chartWindows().size(), 2u);
  EXPECT_NE(first, second);
  const AppWindowEntry entry = chartWindows()[0];
  const Value& args = entry.arguments();
  EXPECT_EQ(args.value(QStringLiteral("symbol")), Value(QStringLiteral("BTCUSDT")));
  EXPECT_EQ(args.value(QStringLiteral("prefix")), Value(QStringLiteral("BTC")));
  EXPECT_EQ(args.value(QStringLiteral("suffix")), Value(QStringLiteral("USDT")));
  EXPECT_EQ(args.value(QStringLiteral("type")), Value(QStringLiteral("Futures")));
  EXPECT_EQ(args.value(QStringLiteral("interval")), Value(QStringLiteral("1h")));
  EXPECT_TRUE(args.contains(QStringLiteral("mode")));
  EXPECT_TRUE(args.value(QStringLiteral("mode")).isNull());
  EXPECT_FALSE(args.contains(QStringLiteral("initialIndicators")));
  EXPECT_EQ(entry.title(), QStringLiteral("BTCUSDT · ") + GeneralUtils::getIntervalName(QStringLiteral("1h")));
  EXPECT_EQ(entry.containerType(), AppWindowContainerType::regular);
  EXPECT_EQ(entry.minSize(), QSizeF(920, 620));
  EXPECT_EQ(entry.preferredSize(), QSizeF(1180, 760));
  EXPECT_FALSE(entry.singletonKey().has_value());
  EXPECT_FALSE(entry.chrome().fixedSize);
  EXPECT_FALSE(entry.chrome().disableMaximizeButton);
  EXPECT_FALSE(entry.chrome().showSystemTitleBar);
  EXPECT_FALSE(entry.chrome().linuxUseDialogTypeHint);
  EXPECT_EQ(entry.chrome().titleBarColor, QColor::fromRgba(0xFF2E2E2E));
  // Each window its own controller and shortcut port, under its own tag.
  ChartWindowController* a = tryFind<ChartWindowController>(ChartWindowController::tagFor(first));
  ChartWindowController* b = tryFind<ChartWindowController>(ChartWindowController::tagFor(second));
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_NE(a, b);
  EXPECT_EQ(a->interval(), "1h");
  EXPECT_FALSE(a->mode().has_value());
  EXPECT_EQ(&find<ChartWindowShortcutPort>(ChartWindowShortcutPort::tagFor(first)).chart(), &a->model());
  EXPECT_EQ(a->model().tradeLineScope(), "window");
}

struct IntervalCase {
  const char* given;
  const char* kept;
};

TEST_F(ChartWindowPageTest, TheIntervalIsLowerCasedExceptTheMonth) {
  for (const IntervalCase& c : {IntervalCase{"", "15m"}, IntervalCase{"  ", "15m"}, IntervalCase{"4H", "4h"},
                                IntervalCase{"1m", "1m"}, IntervalCase{"1M", "1M"}, IntervalCase{" 1w ", "1w"}}) {
    SCOPED_TRACE(c.given);
    ChartWindowOpenOptions options = btc();
    options.interval = QString::fromLatin1(c.given);
    const AppWindowOpenRequest request = ChartWindowPage::windowRequest(options);
    EXPECT_EQ(request.arguments.value(QStringLiteral("interval")), Value(QString::fromLatin1(c.kept)));
    EXPECT_EQ(ChartWindowController::normalizeInterval(QString::fromLatin1(c.given)), QString::fromLatin1(c.kept));
  }
}

TEST_F(ChartWindowPageTest, BlankArgumentsOrNoWindowManagerOpenNothing) {
  test::ScopedLocale locale{kLocaleEnUs};
  for (auto blank : {&ChartWindowOpenOptions::symbol, &ChartWindowOpenOptions::prefix,
                     &ChartWindowOpenOptions::suffix, &ChartWindowOpenOptions::type}) {
    ChartWindowOpenOptions options = btc();
    options.*blank = QStringLiteral("  ");
    auto task = ChartWindowPage::openWindow(options);
    drive(task);
    try {
      windowing_test::result(std::move(task));
      ADD_FAILURE() << "no failure";
    } catch (const std::invalid_argument& error) {
      EXPECT_STREQ(error.what(), "symbol/prefix/suffix/type cannot be empty");
    }
  }
  EXPECT_TRUE(chartWindows().empty());

  ServiceRegistry::instance().remove<AppWindowManagerService>({}, true);
  auto missing = ChartWindowPage::openWindow(btc());
  drive(missing);
  try {
    windowing_test::result(std::move(missing));
    ADD_FAILURE() << "no failure";
  } catch (const Error& error) {
    EXPECT_EQ(QString::fromStdString(error.what()),
              "AppWindowManagerService is not registered, unable to open the chart window.");
  }
}

TEST_F(ChartWindowPageTest, OpeningFromAContextParentsTheWindowToItsWindowOrTheMainWindow) {
  QWidget loose;
  auto outside = ChartWindowPage::openWindowFromContext(&loose, QStringLiteral("15m"), std::nullopt,
                                                       QStringLiteral("ETH"), QStringLiteral("USDT"),
                                                       QStringLiteral("ETHUSDT"), QStringLiteral("Spot"),
                                                       std::vector<ChartIndicator>{kBoll, kMacd});
  drive(outside);
  windowing_test::result(std::move(outside));
  pumpEvents();
  ASSERT_EQ(chartWindows().size(), 1u);
  const AppWindowEntry parent = chartWindows()[0];
  EXPECT_EQ(parent.parentWindowId(), QStringLiteral("main_window"));
  ChartWindowController* controller = tryFind<ChartWindowController>(ChartWindowController::tagFor(parent.windowId()));
  ASSERT_NE(controller, nullptr);
  EXPECT_EQ(controller->indicators().items(), (std::vector<ChartIndicator>{kBoll, kMacd}));

  // From inside the chart window: the new one belongs to it.
  ASSERT_EQ(pages().size(), 1u);
  auto inside = ChartWindowPage::openWindowFromContext(pages()[0], QStringLiteral("15m"), std::nullopt,
                                                      QStringLiteral("ETH"), QStringLiteral("USDT"),
                                                      QStringLiteral("ETHUSDT"), QStringLiteral("Spot"));
  drive(inside);
  windowing_test::result(std::move(inside));
  pumpEvents();
  ASSERT_EQ(chartWindows().size(), 2u);
  EXPECT_EQ(chartWindows()[1].parentWindowId(), parent.windowId());
  ChartWindowController* child =
      tryFind<ChartWindowController>(ChartWindowController::tagFor(chartWindows()[1].windowId()));
  ASSERT_NE(child, nullptr);
  ASSERT_EQ(child->indicators().size(), 1u) << "the default moving average";
  EXPECT_EQ(child->indicators().at(0).rendererType, "MARenderer");
}

class OtherObject : public RunObject {};

TEST(ChartWindowInitialIndicators, OnlyTheIndicatorEntriesOfAListAreRead) {
  const auto indicator = [](const ChartIndicator& i) {
    return Value(std::shared_ptr<RunObject>(std::make_shared<ChartIndicatorArgument>(i)));
  };
  Value mixed = Value::list();
  mixed.append(indicator(kBoll));
  mixed.append(Value(std::shared_ptr<RunObject>(std::make_shared<OtherObject>())));
  mixed.append(Value(QStringLiteral("MACDRenderer")));
  mixed.append(indicator(kMacd));
  EXPECT_EQ(ChartWindowPage::readInitialIndicators(mixed), (std::vector<ChartIndicator>{kBoll, kMacd}));
  EXPECT_EQ(ChartWindowPage::readInitialIndicators(Value::list()), std::vector<ChartIndicator>{});
  EXPECT_FALSE(ChartWindowPage::readInitialIndicators(Value()).has_value());
  EXPECT_FALSE(ChartWindowPage::readInitialIndicators(indicator(kBoll)).has_value()) << "not a list";
}

TEST_F(ChartWindowPageTest, AWindowWithoutSymbolOrTypeShowsTheInvalidPageAndStillCloses) {
  test::ScopedLocale locale{kLocaleEnUs};
  AppWindowOpenRequest request = ChartWindowPage::windowRequest(btc());
  request.arguments.remove(QStringLiteral("type"));
  auto task = manager->openWindow(std::move(request));
  drive(task);
  const QString id = windowing_test::result(std::move(task));
  pumpEvents();
  ASSERT_EQ(pages().size(), 1u);
  ChartWindowStandalonePage* page = pages()[0];
  EXPECT_EQ(page->controller(), nullptr);
  EXPECT_EQ(page->chartView(), nullptr);
  EXPECT_EQ(tryFind<ChartWindowController>(ChartWindowController::tagFor(id)), nullptr);
  auto* text = page->findChild<TextWidget*>(QStringLiteral("chartWindowInvalidText"));
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->text(), QStringLiteral("Invalid chart window arguments."));
  QTest::mouseClick(page->titleBar()->rightPart(), Qt::LeftButton);
  advance(50);
  EXPECT_TRUE(chartWindows().empty());
}

TEST_F(ChartWindowPageTest, TheCloseButtonClosesTheWindowAndDeletesItsController) {
  test::ScopedLocale locale{kLocaleEnUs};
  const QString id = open(btc());
  const QString tag = ChartWindowController::tagFor(id);
  ASSERT_NE(tryFind<ChartWindowController>(tag), nullptr);
  ASSERT_EQ(pages().size(), 1u);
  EXPECT_EQ(ChartWindowStandalonePage::controllerRefCount(tag), 1);
  QTest::mouseClick(pages()[0]->view()->titleBar()->closeButton(), Qt::LeftButton, {}, QPoint(6, 6));
  advance(50);
  EXPECT_TRUE(chartWindows().empty());
  EXPECT_FALSE(ServiceRegistry::instance().isRegistered<ChartWindowController>(tag));
  EXPECT_FALSE(ServiceRegistry::instance().isRegistered<ChartWindowShortcutPort>(tag));
  EXPECT_EQ(ChartWindowStandalonePage::controllerRefCount(tag), 0);
}

TEST_F(ChartWindowPageTest, TwoScenePagesOfOneWindowShareTheControllerUntilTheLastGoes) {
  const ChartWindowStandalonePage::Arguments args = ChartWindowStandalonePage::argumentsOf(
      ChartWindowPage::windowRequest(btc()).arguments);
  auto* first = new ChartWindowStandalonePage(args, QStringLiteral("BTCUSDT · 15m"));
  auto* second = new ChartWindowStandalonePage(args, QStringLiteral("BTCUSDT · 15m"));
  const QString tag = first->controllerTag();
  ASSERT_EQ(second->controllerTag(), tag);
  ASSERT_NE(first->controller(), nullptr);
  EXPECT_EQ(first->controller(), second->controller());
  EXPECT_EQ(ChartWindowStandalonePage::controllerRefCount(tag), 2);
  delete first;
  EXPECT_TRUE(ServiceRegistry::instance().isRegistered<ChartWindowController>(tag));
  EXPECT_FALSE(second->controller()->isClosing());
  delete second;
  EXPECT_FALSE(ServiceRegistry::instance().isRegistered<ChartWindowController>(tag));
  EXPECT_EQ(ChartWindowStandalonePage::controllerRefCount(tag), 0);
}

// A settings change replaces the window's pointer mode, trade-line flag
// and look; the window's own trade-line toggle is saved for later windows.
TEST_F(ChartWindowPageTest, TheWindowFollowsTheChartSettings) {
  const QString id = open(btc());
  ChartWindowController* window = tryFind<ChartWindowController>(ChartWindowController::tagFor(id));
  ASSERT_NE(window, nullptr);
  ConfigService& config = find<ConfigService>();
  const bool shown = window->showTradeLines().current();
  window->toggleGrid();
  const bool grid = window->chartStyle().current()->showGrid;
  config.chartSettings().set(config.chartSettings().current().copyWith([&](AppChartSettings& s) {
    s.pointerMode = ChartPointerMode::mouse;
    s.showTradeLines = !shown;
  }));
  EXPECT_EQ(window->pointerMode().current(), ChartPointerMode::mouse);
  EXPECT_EQ(window->showTradeLines().current(), !shown);
  EXPECT_NE(window->chartStyle().current()->showGrid, grid) << "the local grid choice gives way";
  window->toggleTradeLines();
  advance(5);
  EXPECT_EQ(config.chartSettings().current().showTradeLines, shown);
}

// The running mount on the window's account, symbol and market hands its
// scene to the installed builder; a stop clears it.
TEST_F(ChartWindowPageTest, TheRunningMountsSceneReachesTheBuilder) {
  std::vector<QString> built;
  BackTestChartVisualSceneBuilder::install([&](const Value& scene, const std::vector<KLineEntity>&) {
    built.push_back(scene.value(QStringLiteral("name")).toString());
    auto made = std::make_shared<JovVisualScene>();
    made->layers.push_back(JovVisualLayer{.id = built.back()});
    return JovVisualScenePtr(std::move(made));
  });
  auto& source = ServiceRegistry::instance().put(std::make_unique<ChartStrategySceneSource>());
  source.tradeMounts().assign({ChartStrategyMount{.id = QStringLiteral("m1"), .accountKey = QString(), .accountPlatform = QString(), .symbol = QStringLiteral("BTC-USDT"),
                                                  .marketType = QStringLiteral("futures"), .running = true,
                                                  .updatedAtMs = 1}});
  source.runtimeSnapshots().set({{QStringLiteral("m1"), ChartStrategyRuntime{
                                                          true, Value::object({{QStringLiteral("name"), QStringLiteral("trend")}})}}});
  const QString id = open(btc());
  ChartWindowController* window = tryFind<ChartWindowController>(ChartWindowController::tagFor(id));
  ASSERT_NE(window, nullptr);
  ASSERT_FALSE(window->visualController().scene()->layers.empty());
  EXPECT_EQ(window->visualController().scene()->layers.front().id, "trend");
  source.runtimeSnapshots().set({{QStringLiteral("m1"), ChartStrategyRuntime{false, Value()}}});
  EXPECT_TRUE(window->visualController().scene()->layers.empty());
  BackTestChartVisualSceneBuilder::install({});
}

}  // namespace
}  // namespace kw
