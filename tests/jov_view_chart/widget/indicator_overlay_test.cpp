#include "jov_view_chart/widget/indicator_overlay.h"

#include "foundation/scheduler.h"
#include "jov_view_chart/core/drawing/drawing_controller.h"
#include "jov_view_chart/core/jov_chart_controller.h"
#include "jov_view_chart/indicator_fixtures.h"
#include "jov_view_chart/indicator_settings/indicator_settings_dialog.h"
#include "jov_view_chart/indicators/overlays/boll_renderer.h"
#include "jov_view_chart/indicators/overlays/ma_renderer.h"
#include "jov_view_chart/indicators/sub_panes/macd_renderer.h"
#include "jov_view_chart/indicators/sub_panes/rsi_renderer.h"
#include "jov_view_chart/indicators/sub_panes/volume_renderer.h"
#include "jov_view_chart/paint_fixtures.h"
#include "jov_view_chart/kit/chart_button_widget.h"
#include "jov_view_chart/kit/chart_tip_watcher.h"
#include "jov_view_chart/widget/jov_chart_widget.h"

#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace kw {
namespace {

// Answers "v<index>" for every candle and counts how often it was asked.
class CountingRenderer final : public IndicatorRenderer {
 public:
  CountingRenderer(QLatin1String kind, bool isMain) : IndicatorRenderer(QString(kind), isMain, isMain ? 0 : 80) {}
  void draw(QPainter&, const QRectF&, std::span<const KLineEntity>, const JovPriceBounds&, qint64, double,
            double) override {}
  std::vector<IndicatorBadgeValue> mainBadges(const KLineList&, qint64 index, bool, int) override {
    ++asked;
    return {{QStringLiteral("v%1").arg(index)}};
  }
  std::vector<IndicatorBadgeValue> paneBadges(const KLineList& c, qint64 index, bool v, int p) override {
    return mainBadges(c, index, v, p);
  }
  int asked = 0;
};

class IndicatorOverlayTest : public ::testing::Test {
 protected:
  IndicatorOverlayTest() {
    parent_.resize(800, 600);
    widget_ = new JovChartWidget(&parent_);
    widget_->setGeometry(0, 0, 800, 600);
    main_ = std::make_shared<CountingRenderer>(indicator_kind::ma, true);
    paneA_ = std::make_shared<CountingRenderer>(indicator_kind::macd, false);
    paneB_ = std::make_shared<CountingRenderer>(indicator_kind::rsi, false);
  }
  ~IndicatorOverlayTest() override { chart_.setCrosshairBlocked(QStringLiteral("tradeLine"), false); }

  void start(std::vector<IndicatorRendererPtr> renderers, bool hostOpensSettings = true) {
    JovChartWidgetOptions o;
    o.controller = &chart_;
    o.drawingController = &drawings_;
    o.candles = test::flatCandles(50, 100, 110);
    o.style = std::make_shared<const JovChartStyle>();
    o.indicatorRenderers = std::move(renderers);
    o.onIndicatorRemoved = [this](const IndicatorInstancePtr& i) { removed_.push_back(i); };
    if (hostOpensSettings) {
      o.onIndicatorSettings = [this](const IndicatorInstancePtr& i, std::function<void()> changed) {
        settingsOpened_.push_back(i);
        changed_ = std::move(changed);
      };
    }
    widget_->setOptions(std::move(o));
    parent_.show();
    time_->runPending();
  }
  void startAll() { start({main_, paneA_, paneB_}); }

  IndicatorOverlay& overlay() { return *widget_->indicatorOverlay(); }
  IndicatorController& indicators() { return *widget_->indicatorController(); }
  QWidget* legend(size_t i) { return overlay().legendLines().at(i); }
  QWidget* header(size_t i) { return overlay().headerLines().at(i); }
  // The visible button of a line whose icon is this asset.
  static ChartButtonWidget* button(QWidget* line, const char* svg) {
    for (ChartButtonWidget* b : line->findChildren<ChartButtonWidget*>()) {
      if (b->objectName() == QLatin1String(svg) && !b->isHidden()) return b;
    }
    return nullptr;
  }
  static void hover(QWidget* w) {
    QEnterEvent enter(QPointF(2, 2), w->mapTo(w->window(), QPointF(2, 2)), w->mapToGlobal(QPointF(2, 2)));
    QApplication::sendEvent(w, &enter);
  }
  static void leave(QWidget* w) {
    QEvent event(QEvent::Leave);
    QApplication::sendEvent(w, &event);
  }
  static void click(QWidget* w) { QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center()); }
  static QString tip(ChartButtonWidget* b) { return b && b->tipWatcher() ? b->tipWatcher()->message() : QString(); }
  void crosshairOn(qint64 index) { chart_.showCrosshair(QPointF(100, 100), index, 50); }

  ScopedManualTime time_;
  JovChartController chart_;
  DrawingController drawings_;
  QWidget parent_;
  JovChartWidget* widget_ = nullptr;
  std::shared_ptr<CountingRenderer> main_, paneA_, paneB_;
  std::vector<IndicatorInstancePtr> removed_;
  std::vector<IndicatorInstancePtr> settingsOpened_;
  std::function<void()> changed_;
};

// Without a host of its own, the settings button opens the chart's dialog
// for that instance over the view.
TEST_F(IndicatorOverlayTest, WithoutAHostHookTheSettingsButtonOpensTheChartsDialog) {
  start({main_, paneA_}, false);
  hover(legend(0));
  click(button(legend(0), "assets/svg/settings.svg"));
  // The dialog class has no meta-object of its own: tell it apart by type.
  std::vector<IndicatorSettingsDialog*> dialogs;
  for (QWidget* w : parent_.window()->findChildren<QWidget*>()) {
    if (auto* dialog = dynamic_cast<IndicatorSettingsDialog*>(w)) dialogs.push_back(dialog);
  }
  ASSERT_EQ(dialogs.size(), 1u);
  EXPECT_TRUE(dialogs.front()->isVisible());
}

TEST_F(IndicatorOverlayTest, ThereIsNoOverlayWithoutIndicatorsAndItGoesWithTheLastOne) {
  start({});
  EXPECT_EQ(widget_->indicatorOverlay(), nullptr);
  start({main_});
  ASSERT_NE(widget_->indicatorOverlay(), nullptr);
  indicators().remove(indicators().items().front());
  EXPECT_EQ(widget_->indicatorOverlay(), nullptr);
  EXPECT_EQ(removed_.size(), 1u);
  // The last pane's own delete button takes the overlay away under its press.
  start({paneA_});
  hover(header(0));
  ChartButtonWidget* remove = button(header(0), "assets/svg/delete.svg");
  ASSERT_NE(remove, nullptr);
  QTest::mouseClick(remove, Qt::LeftButton, {}, remove->rect().center());
  EXPECT_EQ(widget_->indicatorOverlay(), nullptr);
  EXPECT_EQ(removed_.size(), 2u);
  EXPECT_FALSE(chart_.crosshairBlocked());
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST_F(IndicatorOverlayTest, ValuesFollowTheCrosshairCandleAndAnUnchangedCandleFormatsNothing) {
  startAll();
  EXPECT_EQ(overlay().activeIndex(), 49);  // no crosshair: the last candle
  crosshairOn(7);
  EXPECT_EQ(overlay().activeIndex(), 7);
  const int asked = main_->asked;
  const qint64 formatted = overlay().badgeCache().formatted();
  for (double x : {101.0, 102.0, 103.0}) chart_.showCrosshair(QPointF(x, 100), 7, 50);
  EXPECT_EQ(main_->asked, asked);
  EXPECT_EQ(overlay().badgeCache().formatted(), formatted);
  crosshairOn(8);
  EXPECT_EQ(main_->asked, asked + 1);
  crosshairOn(400);  // clamped to the last candle
  EXPECT_EQ(overlay().activeIndex(), 49);
}

TEST_F(IndicatorOverlayTest, HoverRevealsTheLegendButtonsAndCollapsingFoldsValuesAndButtons) {
  startAll();
  QWidget* line = legend(0);
  EXPECT_EQ(button(line, "assets/svg/eye.svg"), nullptr);
  hover(line);
  ASSERT_NE(button(line, "assets/svg/eye.svg"), nullptr);
  EXPECT_NE(button(line, "assets/svg/settings.svg"), nullptr);
  EXPECT_NE(button(line, "assets/svg/delete.svg"), nullptr);
  const int wide = line->width();

  click(button(line, "assets/svg/arrow_right.svg"));
  line = legend(0);
  EXPECT_TRUE(overlay().collapsedIds().contains(indicators().mainIndicators().front()->id()));
  EXPECT_EQ(button(line, "assets/svg/eye.svg"), nullptr);
  EXPECT_LT(line->width(), wide);
  EXPECT_EQ(tip(button(line, "assets/svg/arrow_down.svg")), JovChartLocalizations::english().expand);
  click(button(line, "assets/svg/arrow_down.svg"));
  EXPECT_NE(button(legend(0), "assets/svg/eye.svg"), nullptr);
}

TEST_F(IndicatorOverlayTest, TheLegendButtonsHideShowOpenTheSettingsAndRemoveOnce) {
  startAll();
  const IndicatorInstancePtr ma = indicators().mainIndicators().front();
  hover(legend(0));
  click(button(legend(0), "assets/svg/eye.svg"));
  EXPECT_FALSE(ma->visible());
  ChartButtonWidget* eye = button(legend(0), "assets/svg/eye_hide.svg");
  ASSERT_NE(eye, nullptr);
  EXPECT_EQ(tip(eye), JovChartLocalizations::english().show);
  click(eye);
  EXPECT_TRUE(ma->visible());

  click(button(legend(0), "assets/svg/settings.svg"));
  ASSERT_EQ(settingsOpened_.size(), 1u);
  EXPECT_EQ(settingsOpened_.front(), ma);
  const qint64 formatted = overlay().badgeCache().formatted();
  changed_();  // an edit in the dialog: the legends format again
  EXPECT_GT(overlay().badgeCache().formatted(), formatted);

  click(button(legend(0), "assets/svg/delete.svg"));
  ASSERT_EQ(removed_.size(), 1u);
  EXPECT_EQ(removed_.front(), ma);
  EXPECT_TRUE(overlay().legendLines().empty());
}

TEST_F(IndicatorOverlayTest, HeadersMoveUpMaximiseAndRestore) {
  startAll();
  ASSERT_EQ(overlay().headerLines().size(), 2u);
  const IndicatorInstancePtr a = indicators().paneIndicators()[0];
  const IndicatorInstancePtr b = indicators().paneIndicators()[1];
  hover(header(0));
  ChartButtonWidget* firstUp = button(header(0), "assets/svg/arrow_up.svg");
  ASSERT_NE(firstUp, nullptr);
  QTest::mousePress(firstUp, Qt::LeftButton, {}, firstUp->rect().center());  // acts on press: nothing for the first
  EXPECT_EQ(indicators().paneIndicators()[0], a);

  hover(header(1));
  ChartButtonWidget* up = button(header(1), "assets/svg/arrow_up.svg");
  QTest::mousePress(up, Qt::LeftButton, {}, up->rect().center());
  EXPECT_EQ(indicators().paneIndicators()[0], b);

  hover(header(0));
  ChartButtonWidget* max = button(header(0), "assets/svg/maximize.svg");
  QTest::mousePress(max, Qt::LeftButton, {}, max->rect().center());
  EXPECT_TRUE(b->maximized());
  EXPECT_TRUE(overlay().legendLines().empty());
  EXPECT_TRUE(overlay().resizeHandles().empty());
  ASSERT_EQ(overlay().headerLines().size(), 1u);
  hover(header(0));
  ChartButtonWidget* restore = button(header(0), "assets/svg/restore_window.svg");
  ASSERT_NE(restore, nullptr);
  EXPECT_EQ(tip(restore), JovChartLocalizations::english().restore);
  QTest::mousePress(restore, Qt::LeftButton, {}, restore->rect().center());
  EXPECT_FALSE(b->maximized());
  EXPECT_EQ(overlay().headerLines().size(), 2u);
  EXPECT_EQ(overlay().legendLines().size(), 1u);
}

TEST_F(IndicatorOverlayTest, ThePointerOverAPaneRevealsItsButtonsAndStillMovesTheCrosshair) {
  startAll();
  const QRectF second = widget_->mapper()->paneHeaderRects()[1];
  QTest::mouseMove(widget_, (second.center() + QPointF(0, 30)).toPoint());
  EXPECT_EQ(overlay().hoveredPaneId(), indicators().paneIndicators()[1]->id());
  EXPECT_NE(button(header(1), "assets/svg/maximize.svg"), nullptr);
  EXPECT_EQ(button(header(0), "assets/svg/maximize.svg"), nullptr);
  EXPECT_EQ(button(header(1), "assets/svg/settings.svg"), nullptr);  // only over the header line
  EXPECT_FALSE(chart_.crosshairBlocked());
  EXPECT_TRUE(chart_.crosshairIndex().has_value());

  QTest::mouseMove(widget_, widget_->mapper()->mainRect().center().toPoint());
  EXPECT_FALSE(overlay().hoveredPaneId().has_value());
  EXPECT_EQ(button(header(1), "assets/svg/maximize.svg"), nullptr);
}

TEST_F(IndicatorOverlayTest, AHeaderBlocksTheCrosshairUntilThePointerLeavesButATradeLineDragKeepsIt) {
  startAll();
  hover(header(0));
  EXPECT_TRUE(chart_.crosshairBlocked());
  leave(header(0));
  EXPECT_FALSE(chart_.crosshairBlocked());

  hover(header(1));
  chart_.setCrosshairBlocked(QStringLiteral("tradeLine"), true);  // a drag starts
  leave(header(1));
  EXPECT_TRUE(chart_.crosshairBlocked());
  chart_.setCrosshairBlocked(QStringLiteral("tradeLine"), false);
  EXPECT_FALSE(chart_.crosshairBlocked());

  hover(header(0));
  start({main_});  // the header vanishes under the pointer
  EXPECT_FALSE(chart_.crosshairBlocked());
}

// Drags on a handle, in steps of dy; pane heights start at 80.
struct HandleDrag {
  const char* name;
  int handle;
  double dy;
  int steps;
  double firstHeight;
  double secondHeight;
};

class IndicatorHandleTest : public IndicatorOverlayTest, public ::testing::WithParamInterface<HandleDrag> {};

TEST_P(IndicatorHandleTest, StaysWithinTheDragLimits) {
  const HandleDrag& row = GetParam();
  startAll();
  for (int i = 0; i < row.steps; ++i) {
    QWidget* handle = overlay().resizeHandles().at(size_t(row.handle));
    const QPoint from = handle->rect().center();
    QTest::mousePress(handle, Qt::LeftButton, {}, from);
    QTest::mouseMove(handle, from + QPoint(0, int(row.dy)));
    QTest::mouseRelease(handle, Qt::LeftButton, {}, from + QPoint(0, int(row.dy)));
  }
  const std::vector<IndicatorInstancePtr> panes = indicators().paneIndicators();
  EXPECT_EQ(panes[0]->paneHeight(), row.firstHeight);
  EXPECT_EQ(panes[1]->paneHeight(), row.secondHeight);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, IndicatorHandleTest,
    ::testing::Values(HandleDrag{"TopUpGrowsTheFirstPane", 0, -10, 2, 100, 80},
                      // 80 + 32 x 10 would pass 400; the last step stops there.
                      HandleDrag{"TopUpStopsAtFourHundred", 0, -10, 40, 400, 80},
                      HandleDrag{"TopDownStopsAtThirty", 0, 10, 10, 30, 80},
                      HandleDrag{"BetweenMovesHeightFromOneToTheOther", 1, 10, 2, 100, 60},
                      HandleDrag{"BetweenStopsWhenEitherLeavesTheRange", 1, 10, 10, 130, 30},
                      HandleDrag{"BetweenUpStopsAtThirtyAbove", 1, -10, 10, 30, 130}),
    [](const auto& info) { return std::string(info.param.name); });

// Real kinds over a waving series and a silent one whose name the Chinese
// set translates, the MA legend and the MACD header hovered, the crosshair
// on one candle; once per language.
class IndicatorOverlayGoldenTest : public IndicatorOverlayTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(IndicatorOverlayGoldenTest, LegendsAndHeaders) {
  const bool chinese = QLatin1String(GetParam()) == QLatin1String("zh");
  JovChartWidgetOptions o;
  o.controller = &chart_;
  o.drawingController = &drawings_;
  // Two-decimal prices, as an exchange sends them: the legends cut to those.
  o.candles = test::listOf(test::wavingCentCandles(120));
  o.style = std::make_shared<const JovChartStyle>(JovChartStyle{
      .timeZone = JovChartTimeZone::utc(),
      .localizations = chinese ? JovChartZhCnLocalizations::shared() : JovChartEnLocalizations::shared()});
  o.indicatorRenderers = {std::make_shared<MARenderer>(), std::make_shared<BollRenderer>(),
                          std::make_shared<test::FakeIndicatorRenderer>(QStringLiteral("VolumeProfileRenderer"), true,
                                                                        0, QStringLiteral("Volume Profile")),
                          std::make_shared<MACDRenderer>(QColor(0xFF2EBD85), QColor(0xFFF6465D)),
                          std::make_shared<RSIRenderer>(),
                          std::make_shared<VolumeRenderer>(QColor(0xFF2EBD85), QColor(0xFFF6465D))};
  widget_->setOptions(std::move(o));
  parent_.show();
  time_->runPending();
  hover(legend(0));
  hover(header(0));
  const ChartCoordinateMapper& mapper = *widget_->mapper();
  chart_.showCrosshair(QPointF(mapper.dataToScreen(90, 100).x(), 120), 90, 120);
  test::setHostGround(*widget_);
  QImage image = test::chartImage(800, 600);
  widget_->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
  EXPECT_TRUE(test::matchesChartGolden(image, QStringLiteral("indicator_overlay_") + QLatin1String(GetParam())));
}

INSTANTIATE_TEST_SUITE_P(Languages, IndicatorOverlayGoldenTest, ::testing::Values("en", "zh"),
                         [](const auto& info) { return std::string(info.param); });

}  // namespace
}  // namespace kw
