// The breakout template's scene in the backtest window, every node of it:
// a long run leaves more scene nodes than the chart's node cap (one for
// each filled order), most of them with no item inside the playback
// window; the chart draws all that it holds and tells no limit.
#include "common/i18n/translation.h"
#include "foundation/diagnostics.h"
#include "jov_view_chart/core/visuals/jov_visual_scene_limits.h"
#include "pages/window/backtest/back_test_page.h"
#include "pages/window/backtest/back_test_replay_fixture.h"
#include "pages/window/backtest/chart_visual_scene_builder/chart_visual_scene_builder.h"
#include "pages/window/backtest/view/strategy_run_chart_area.h"
#include "support/await_sync.h"
#include "support/golden_image.h"

#include <QApplication>

#include <cmath>

namespace kw {
namespace {

constexpr int kDays = 1600;

class BackTestBreakoutSceneGoldenTest : public test::BackTestReplayFixture {
 protected:
  void SetUp() override {
    BackTestReplayFixture::SetUp();
    Translation::ensureRegistered();
    ChartVisualSceneBuilder::install();
    // Two waves, a slow one and a fast one: the channel breaks often.
    QList<test::BinanceKline> rows;
    for (int i = 0; i < kDays; ++i) {
      const double close = 100 + 20 * std::sin(i / 9.0) + 8 * std::sin(i / 2.3);
      rows << test::binanceCandle(kNewestDay - qint64(kDays - 1 - i) * kDay, close, close - 1.5 * std::cos(i / 1.7),
                                  kDay);
    }
    market.binance.setKlines(test::BinanceMarket::UsdtFutures, "BTCUSDT", "1d", rows);
  }
  void TearDown() override {
    page.reset();
    BackTestReplayFixture::TearDown();
  }

  std::unique_ptr<BackTestPage> page;
};

TEST_F(BackTestBreakoutSceneGoldenTest, EveryNodeOfALongRunIsDrawnAndNoLimitIsTold) {
  CapturedDiagnostics captured;
  BackTestController& w = openWindow(openTemplate(QLatin1String("tpl_breakout_trading")), kDays - 50);
  test::awaitSync(w.startBacktest());
  ASSERT_TRUE(w.hasCompletedRun().current());
  playToTheEnd();  // every playback frame sets its scene

  page = std::make_unique<BackTestPage>(w, [] {});
  page->resize(1280, 820);
  page->show();
  for (int i = 0; i < 3; ++i) {
    QApplication::processEvents();
    market.time->advance(BackTestController::kChartRefreshMinIntervalMs);
  }
  const JovVisualScene& scene = *w.visualController().scene();
  size_t nodes = 0;
  for (const JovVisualLayer& layer : scene.layers) nodes += layer.nodes.size();
  EXPECT_GT(nodes, size_t(JovVisualSceneLimits::kMaxNodes)) << "the run leaves more nodes than the cap";
  ASSERT_TRUE(scene.limited);
  EXPECT_FALSE(scene.limited->any()) << scene.limited->describe().toStdString();
  EXPECT_EQ(captured.count(QStringLiteral("[chart][visual-scene]")), 0) << captured.joined().toStdString();

  auto* area = page->findChild<StrategyRunChartArea*>();
  ASSERT_TRUE(area);
  ASSERT_EQ(area->shown(), StrategyRunChartArea::Shown::chart);
  QImage image(area->size(), QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(1);
  image.fill(QColor::fromRgba(0xFF262626));
  area->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
  EXPECT_TRUE(testing::matchesGoldenIn(image.convertToFormat(QImage::Format_ARGB32),
                                       QStringLiteral("pages/window/backtest/golden"),
                                       QStringLiteral("backtest_breakout_scene")));
}

}  // namespace
}  // namespace kw
