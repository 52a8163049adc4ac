// The backtest window as a trader sees it: the grid template's finished run
// paused half way, on the trade tab and on the history tab, at full HD in
// both languages.
#include "blueprint_core/services/templates/blueprint_template_library.h"
#include "common/i18n/translation.h"
#include "pages/blueprint/index/blueprint_controller_fixture.h"
#include "pages/window/backtest/back_test_page.h"
#include "pages/window/backtest/chart_visual_scene_builder/chart_visual_scene_builder.h"
#include "pages/window/backtest/controller/back_test_controller.h"
#include "support/binance/market_fixture.h"
#include "support/golden_image.h"

#include <QApplication>

#include <algorithm>

namespace kw {
namespace {

constexpr qint64 kDay = 86'400'000;
constexpr qint64 kNewestDay = 1'699'920'000'000;

class BackTestWindowGoldenTest : public test::BlueprintControllerFixture {
 protected:
  void SetUp() override {
    BlueprintControllerFixture::SetUp();
    Translation::ensureRegistered();
    ChartVisualSceneBuilder::install();
    market.start();
    market.binance.setKlines(test::BinanceMarket::UsdtFutures, "BTCUSDT", "1d",
                             test::sawToothCandles(kNewestDay, 700, 100, kDay));
  }
  void TearDown() override {
    page.reset();
    if (window) window->onClose();
    market.time->advance(1000);
    window.reset();
    Translations::instance().setLocale(kLocaleEnUs);
    BlueprintControllerFixture::TearDown();
    market.stop();
  }

  QImage shoot() {
    page->resize(1920, 1080);
    page->show();
    for (int i = 0; i < 3; ++i) {
      QApplication::processEvents();
      market.time->advance(BackTestController::kChartRefreshMinIntervalMs);
    }
    QImage image(page->size(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(1);
    image.fill(QColor::fromRgba(0xFF262626));
    page->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image.convertToFormat(QImage::Format_ARGB32);
  }

  test::BinanceMarketStack market;
  std::unique_ptr<BackTestController> window;
  std::unique_ptr<BackTestPage> page;
};

TEST_F(BackTestWindowGoldenTest, AFinishedTemplateRunPausedHalfWay) {
  const auto& builtIns = BlueprintTemplateLibrary::builtIns();
  const auto grid = std::find_if(builtIns.begin(), builtIns.end(), [](const BlueprintTemplate& t) {
    return t.id == QLatin1String("tpl_demo_grid_trading");
  });
  ASSERT_NE(grid, builtIns.end());
  const BlueprintDocumentPtr document = grid->build();
  BlueprintController& editor = openDocuments({document});
  window = std::make_unique<BackTestController>(BackTestControllerArgs{.blueprintId = document->id(),
                                                                       .blueprintName = document->name(),
                                                                       .symbol = QStringLiteral("BTCUSDT"),
                                                                       .marketType = QStringLiteral("futures"),
                                                                       .contractMode = QStringLiteral("USDT"),
                                                                       .interval = QStringLiteral("1d"),
                                                                       .startTimeMs = kNewestDay - 120 * kDay,
                                                                       .endTimeMs = kNewestDay,
                                                                       .initialCapital = 1000,
                                                                       .margin = 1000,
                                                                       .leverage = 10},
                                                editor);
  window->onInit();
  test::awaitSync(window->startBacktest());
  ASSERT_TRUE(window->hasCompletedRun().current());
  market.time->advance(BackTestController::kPlaybackTickMs *
                       static_cast<qint64>(window->playbackFrames().size() + 2));
  ASSERT_TRUE(window->isPlaybackPaused().current());
  window->seekPlaybackProgress(0.5);

  for (const Locale& locale : {kLocaleEnUs, kLocaleZhCn}) {
    Translations::instance().setLocale(locale);
    const QString language = locale == kLocaleEnUs ? QStringLiteral("en") : QStringLiteral("zh");
    page = std::make_unique<BackTestPage>(*window, [] {});
    window->setActiveTab(BackTestDetailTab::trade);
    EXPECT_TRUE(testing::matchesGoldenIn(shoot(), QStringLiteral("pages/window/backtest/golden"),
                                         QStringLiteral("backtest_trade_tab_%1").arg(language)));
    window->setActiveTab(BackTestDetailTab::history);
    EXPECT_TRUE(testing::matchesGoldenIn(shoot(), QStringLiteral("pages/window/backtest/golden"),
                                         QStringLiteral("backtest_history_tab_%1").arg(language)));
    page.reset();
  }
}

}  // namespace
}  // namespace kw
