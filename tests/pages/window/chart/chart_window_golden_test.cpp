// Pictures of a detached chart window opened through the real window
// manager: title bar, tools bar and a chart full of candles, its window
// focused and not, at two screen sizes, in English and Chinese; and one
// with a running strategy's table.
#include "pages/window/chart/chart_window_page.h"

#include "engine/ui_engine.h"
#include "exchanges/binance/binance_service.h"
#include "jov_view_chart/paint_fixtures.h"
#include "jov_view_chart/visuals/jov_visual_table_overlay.h"
#include "jov_view_chart/widget/jov_chart_widget.h"
#include "pages/window/chart/chart_window_chart_view.h"
#include "kit/widgets/kit_test_support.h"
#include "pages/window/chart/chart_window_controller.h"
#include "pages/window/chart/chart_window_scene_test_support.h"
#include "pages/window/chart/chart_window_standalone_page.h"
#include "pages/window/chart/chart_window_title_bar.h"
#include "pages/window/chart/chart_window_view.h"
#include "services/platform/landed_exchanges.h"
#include "services/settings/config_service.h"
#include "services/switching/trade_platform_bindings.h"
#include "common/utils/utility_service_bridge.h"
#include "support/golden_image.h"
#include "support/scoped_locale.h"
#include "pages/window/chart/strategy_table_scene.h"
#include "windowing/widgets/app_window_collection_host.h"
#include "windowing/windowing_test_support.h"

#include <QApplication>

#include <gtest/gtest.h>

namespace kw {
namespace {

using windowing_test::pumpEvents;

struct GoldenCase {
  const char* name;
  QSize size;
  bool chinese;
  bool focused;
};
void PrintTo(const GoldenCase& c, std::ostream* os) { *os << c.name; }

class ChartWindowPictureTest : public test::ChartWindowSceneTest {
 protected:
  void SetUp() override {
    test::ChartWindowSceneTest::SetUp();
    // The futures contract tag in the title bar comes from the data source.
    ServiceRegistry::instance().put(std::make_unique<BinanceService>());
    installTradePlatformBindings();
    test::installLandedExchanges();
    config->defaultDataSource().set(QStringLiteral("Binance"));
  }
  void TearDown() override {
    test::ChartWindowSceneTest::TearDown();
    UtilityServiceBridge::reset();
  }

  static ChartWindowStandalonePage* openedPage() {
    for (QWidget* w : QApplication::allWidgets()) {
      if (auto* page = qobject_cast<ChartWindowStandalonePage*>(w)) return page;
    }
    return nullptr;
  }
  static EngineView* viewOf(QWidget* widget) {
    for (QWidget* w = widget; w; w = w->parentWidget()) {
      if (auto* view = qobject_cast<EngineView*>(w)) return view;
    }
    return nullptr;
  }
  void settle() {
    for (int i = 0; i < 20; ++i) {
      time->advance(20);
      pumpEvents();
    }
  }
  // A BTCUSDT futures window at that size showing the history as the
  // exchange would have answered it; null when it did not open.
  ChartWindowStandalonePage* openWithCandles(QSize size) {
    auto open = ChartWindowPage::openWindow({.interval = QStringLiteral("1h"),
                                             .mode = QStringLiteral("USDT"),
                                             .prefix = QStringLiteral("BTC"),
                                             .suffix = QStringLiteral("USDT"),
                                             .symbol = QStringLiteral("BTCUSDT"),
                                             .type = QStringLiteral("Futures")});
    drive(open);
    windowing_test::result(std::move(open));
    settle();
    ChartWindowStandalonePage* page = openedPage();
    if (!page || !page->controller()) return nullptr;
    ChartWindowController* controller = page->controller();
    const std::vector<KLineEntity> candles = test::wavingCentCandles(500);
    controller->klines().set(std::make_shared<const std::vector<KLineEntity>>(candles));
    controller->currentPrice().set(candles.back().close);
    controller->isLoading().set(false);
    controller->chartController().setInitialDataLength(static_cast<qint64>(candles.size()));
    page->window()->resize(size);
    settle();
    return page;
  }
};

class ChartWindowGoldenTest : public ChartWindowPictureTest, public ::testing::WithParamInterface<GoldenCase> {};

TEST_P(ChartWindowGoldenTest, MatchesThePicture) {
  const GoldenCase& c = GetParam();
  test::ScopedLocale locale{c.chinese ? kLocaleZhCn : kLocaleEnUs};
  ChartWindowStandalonePage* page = openWithCandles(c.size);
  ASSERT_NE(page, nullptr);
  EngineView* view = viewOf(page);
  ASSERT_NE(view, nullptr);
  if (!c.focused) {
    QEvent leave(QEvent::WindowDeactivate);
    QCoreApplication::sendEvent(view, &leave);
    settle();
  }
  ASSERT_EQ(page->view()->titleBar()->isWindowFocused(), c.focused);
  ASSERT_EQ(page->size(), c.size);
  EXPECT_TRUE(testing::matchesGoldenIn(testing::renderAt(*page), QStringLiteral("pages/window/chart/golden"),
                                       QStringLiteral("chart_window_") + QString::fromLatin1(c.name)));
}

INSTANTIATE_TEST_SUITE_P(
    SizesLanguagesAndFocus, ChartWindowGoldenTest,
    ::testing::Values(GoldenCase{"1280x800_en_focused", {1280, 800}, false, true},
                      GoldenCase{"1280x800_en_unfocused", {1280, 800}, false, false},
                      GoldenCase{"1920x1080_en_focused", {1920, 1080}, false, true},
                      GoldenCase{"1920x1080_en_unfocused", {1920, 1080}, false, false},
                      GoldenCase{"1280x800_zh_focused", {1280, 800}, true, true},
                      GoldenCase{"1280x800_zh_unfocused", {1280, 800}, true, false},
                      GoldenCase{"1920x1080_zh_focused", {1920, 1080}, true, true},
                      GoldenCase{"1920x1080_zh_unfocused", {1920, 1080}, true, false}),
    [](const auto& info) { return std::string(info.param.name); });

// A strategy running on the window's symbol shows its table in the top
// right corner of the chart, under the chart's top bar.
TEST_F(ChartWindowPictureTest, TheTableOfAStrategyRunningOnTheWindowsSymbol) {
  test::ScopedLocale locale{kLocaleEnUs};
  test::runTrendStrategyOn(QStringLiteral("BTCUSDT"));
  ChartWindowStandalonePage* page = openWithCandles({1280, 800});
  ASSERT_NE(page, nullptr);
  const JovVisualTableOverlay* tables = page->chartView()->chart()->tableOverlay();
  ASSERT_NE(tables, nullptr);
  ASSERT_EQ(tables->panels().size(), 1u);
  EXPECT_TRUE(testing::matchesGoldenIn(testing::renderAt(*page), QStringLiteral("pages/window/chart/golden"),
                                       QStringLiteral("chart_window_strategy_table")));
}

}  // namespace
}  // namespace kw
