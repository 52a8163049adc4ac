// Pictures of a detached chart window opened through the real window
// manager: title bar, tools bar and a chart full of candles, its window
// focused and not, at two screen sizes, in English and Chinese.
#include "pages/window/chart/chart_window_page.h"

#include "engine/ui_engine.h"
#include "exchanges/binance/binance_service.h"
#include "jov_view_chart/paint_fixtures.h"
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

class ChartWindowGoldenTest : public test::ChartWindowSceneTest, public ::testing::WithParamInterface<GoldenCase> {
 protected:
  void SetUp() override {
    ChartWindowSceneTest::SetUp();
    // The futures contract tag in the title bar comes from the data source.
    ServiceRegistry::instance().put(std::make_unique<BinanceService>());
    installTradePlatformBindings();
    test::installLandedExchanges();
    config->defaultDataSource().set(QStringLiteral("Binance"));
  }
  void TearDown() override {
    ChartWindowSceneTest::TearDown();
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
};

TEST_P(ChartWindowGoldenTest, MatchesThePicture) {
  const GoldenCase& c = GetParam();
  test::ScopedLocale locale{c.chinese ? kLocaleZhCn : kLocaleEnUs};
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
  ASSERT_NE(page, nullptr);
  ChartWindowController* controller = page->controller();
  ASSERT_NE(controller, nullptr);
  // The history as the exchange would have answered it.
  const std::vector<KLineEntity> candles = test::wavingCentCandles(500);
  controller->klines().set(std::make_shared<const std::vector<KLineEntity>>(candles));
  controller->currentPrice().set(candles.back().close);
  controller->isLoading().set(false);
  controller->chartController().setInitialDataLength(static_cast<qint64>(candles.size()));

  QWidget* window = page->window();
  window->resize(c.size);
  settle();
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

}  // namespace
}  // namespace kw
