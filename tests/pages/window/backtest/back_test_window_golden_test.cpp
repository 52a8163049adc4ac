// The backtest window as a trader sees it: the grid template's finished run
// paused half way, on the trade tab and on the history tab, at full HD in
// both languages and on the trade tab at 1280x720; the trend template's run
// with its table.
#include "common/i18n/translation.h"
#include "jov_view_chart/visuals/jov_visual_table_overlay.h"
#include "jov_view_chart/widget/jov_chart_widget.h"
#include "pages/window/backtest/back_test_page.h"
#include "pages/window/backtest/back_test_replay_fixture.h"
#include "pages/window/backtest/view/back_test_chart_area.h"
#include "pages/window/backtest/chart_visual_scene_builder/chart_visual_scene_builder.h"
#include "support/golden_image.h"

#include <QApplication>

namespace kw {
namespace {

class BackTestWindowGoldenTest : public test::BackTestReplayFixture {
 protected:
  void SetUp() override {
    BackTestReplayFixture::SetUp();
    Translation::ensureRegistered();
    ChartVisualSceneBuilder::install();
  }
  void TearDown() override {
    page.reset();
    Translations::instance().setLocale(kLocaleEnUs);
    BackTestReplayFixture::TearDown();
  }

  QImage shoot(QSize size = QSize(1920, 1080)) {
    page->resize(size);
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

  std::unique_ptr<BackTestPage> page;
};

TEST_F(BackTestWindowGoldenTest, AFinishedTemplateRunPausedHalfWay) {
  BackTestController& w = openWindow(openGrid(), 120);
  test::awaitSync(w.startBacktest());
  ASSERT_TRUE(w.hasCompletedRun().current());
  playToTheEnd();
  ASSERT_TRUE(w.isPlaybackPaused().current());
  w.seekPlaybackProgress(0.5);

  for (const Locale& locale : {kLocaleEnUs, kLocaleZhCn}) {
    Translations::instance().setLocale(locale);
    const QString language = locale == kLocaleEnUs ? QStringLiteral("en") : QStringLiteral("zh");
    page = std::make_unique<BackTestPage>(w, [] {});
    struct Shot {
      BackTestDetailTab tab;
      QSize size;
      const char* golden;
    };
    // At 1280x720 as at full HD the figures and the footer say their words whole.
    for (const Shot& shot : {Shot{BackTestDetailTab::trade, QSize(1920, 1080), "backtest_trade_tab_%1"},
                             Shot{BackTestDetailTab::history, QSize(1920, 1080), "backtest_history_tab_%1"},
                             Shot{BackTestDetailTab::trade, QSize(1280, 720), "backtest_trade_tab_1280x720_%1"}}) {
      w.setActiveTab(shot.tab);
      EXPECT_TRUE(testing::matchesGoldenIn(shoot(shot.size), QStringLiteral("pages/window/backtest/golden"),
                                           QString::fromLatin1(shot.golden).arg(language)));
    }
    page.reset();
  }
}

// The trend template's table of its key values in the top right corner of
// the run's chart, under the chart's top bar.
TEST_F(BackTestWindowGoldenTest, TheTrendTemplatesTableOnTheRunsChart) {
  BackTestController& w = openWindow(openTemplate(QLatin1String("tpl_simple_trend_trading")), 120);
  test::awaitSync(w.startBacktest());
  ASSERT_TRUE(w.hasCompletedRun().current());
  playToTheEnd();
  Translations::instance().setLocale(kLocaleEnUs);
  page = std::make_unique<BackTestPage>(w, [] {});
  w.setActiveTab(BackTestDetailTab::trade);
  const QImage picture = shoot();
  ASSERT_NE(page->chartArea(), nullptr);
  const JovChartWidget* chart = page->chartArea()->chart();
  ASSERT_NE(chart->tableOverlay(), nullptr);
  ASSERT_EQ(chart->tableOverlay()->panels().size(), 1u);
  EXPECT_TRUE(testing::matchesGoldenIn(picture, QStringLiteral("pages/window/backtest/golden"),
                                       QStringLiteral("backtest_strategy_table")));
}

}  // namespace
}  // namespace kw
