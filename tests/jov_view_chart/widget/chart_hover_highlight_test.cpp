#include "foundation/scheduler.h"
#include "jov_view_chart/core/drawing/drawing_controller.h"
#include "jov_view_chart/core/drawing/drawing_tools.h"
#include "jov_view_chart/core/jov_chart_controller.h"
#include "jov_view_chart/paint_fixtures.h"
#include "jov_view_chart/renderer/painter.h"
#include "jov_view_chart/widget/jov_chart_widget.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace kw {
namespace {

// A shown chart with one trend line, not selected, and no crosshair.
class ChartHoverTest : public ::testing::Test {
 protected:
  static constexpr int kWidth = 800;
  static constexpr int kHeight = 500;

  void SetUp() override {
    parent_.resize(kWidth, kHeight);
    widget_ = new JovChartWidget(&parent_);
    widget_->setGeometry(0, 0, kWidth, kHeight);
    JovChartStyle style{.timeZone = JovChartTimeZone::utc()};
    style.backgroundColor = QColor::fromRgba(test::kBackground);
    JovChartWidgetOptions o;
    o.controller = &chart_;
    o.drawingController = &drawings_;
    o.candles = std::make_shared<const std::vector<KLineEntity>>(test::wavingCandles(200));
    o.currentPrice = o.candles->back().close;
    o.style = std::make_shared<const JovChartStyle>(style);
    // The painted layers alone: no top bar over the pane.
    o.showDepthButton = false;
    o.showTradeButton = false;
    widget_->setOptions(o);
    parent_.show();
    time_->runPending();
    chart_.setTool(std::make_shared<LineTool>());
    const QPointF middle = mapper().mainRect().center();
    QTest::mouseClick(widget_, Qt::LeftButton, {}, (middle - QPointF(100, 40)).toPoint());
    QTest::mouseMove(widget_, (middle + QPointF(100, 40)).toPoint());
    QTest::mouseClick(widget_, Qt::LeftButton, {}, (middle + QPointF(100, 40)).toPoint());
    line_ = drawings_.objects().at(0);
    drawings_.setSelectedObject(nullptr);
    onLine_ = middle.toPoint();
    offLine_ = (middle + QPointF(0, 120)).toPoint();
    QTest::mouseMove(widget_, offLine_);
    QApplication::processEvents();
  }

  const ChartCoordinateMapper& mapper() const { return *widget_->mapper(); }

  // The frame without crosshair, as the widget shows it.
  QImage shown() {
    chart_.hideCrosshair();
    return widget_->grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
  }
  // The main painter's own frame with the hovered handles among the drawings.
  QImage renderedWithHover() {
    QImage image = test::chartImage(kWidth, kHeight);
    Painter::Inputs in;
    in.controller = &chart_;
    in.mapper = widget_->mapper();
    in.drawingController = &drawings_;
    in.currentPrice = widget_->options().currentPrice;
    QPainter canvas(&image);
    Painter(std::move(in)).paint(canvas);
    return image;
  }

  ScopedManualTime time_;
  JovChartController chart_;
  DrawingController drawings_;
  QWidget parent_;
  JovChartWidget* widget_ = nullptr;
  DrawingObject::Ptr line_;
  QPoint onLine_;
  QPoint offLine_;
};

TEST_F(ChartHoverTest, HoverRepaintsOnlyTheHandlesOverTheCachedMainLayer) {
  const int renders = widget_->mainRenderCount();
  const QImage plain = shown();
  QTest::mouseMove(widget_, offLine_ + QPoint(1, 1));
  QApplication::processEvents();
  const QRegion crosshairBefore = widget_->crosshairRegion(chart_.crosshairPosition().value_or(QPointF()));

  QTest::mouseMove(widget_, onLine_);
  ASSERT_EQ(drawings_.hoveredObject(), line_);
  const QRegion handles = widget_->hoverRegion();
  ASSERT_FALSE(handles.isEmpty());
  QApplication::processEvents();
  EXPECT_EQ(widget_->mainRenderCount(), renders);
  const QRegion crosshairAfter = widget_->crosshairRegion(chart_.crosshairPosition().value_or(QPointF()));
  EXPECT_TRUE((widget_->lastPaintedRegion() - handles - crosshairBefore - crosshairAfter).isEmpty())
      << "only the crosshair's bands and the handles";
  EXPECT_FALSE((widget_->lastPaintedRegion() & handles).isEmpty());

  // The same pixels as the main painter drawing the handles in its pass,
  // inside the pane (the widget adds the axis column's edge).
  const QImage hovered = shown();
  const QImage reference = renderedWithHover();
  const QRect pane = mapper().mainRect().toAlignedRect().adjusted(0, 0, -3, 0);
  EXPECT_EQ(hovered.copy(pane), reference.copy(pane));
  EXPECT_NE(hovered.copy(handles.boundingRect()), plain.copy(handles.boundingRect()));

  QTest::mouseMove(widget_, offLine_);
  EXPECT_FALSE(drawings_.hoveredObject());
  QApplication::processEvents();
  EXPECT_EQ(widget_->mainRenderCount(), renders);
  EXPECT_TRUE((handles - widget_->lastPaintedRegion()).isEmpty()) << "the old handles repainted";
  EXPECT_EQ(shown(), plain) << "the handles are gone";
}

TEST_F(ChartHoverTest, ASelectedOrRemovedDrawingShowsNoHoverHandlesOfItsOwn) {
  const QRect pane = mapper().mainRect().toAlignedRect().adjusted(0, 0, -3, 0);
  QTest::mouseMove(widget_, onLine_);
  drawings_.setSelectedObject(line_);
  EXPECT_TRUE(widget_->hoverRegion().isEmpty()) << "its handles are in the main layer";
  EXPECT_EQ(shown().copy(pane), renderedWithHover().copy(pane));

  drawings_.setSelectedObject(nullptr);
  EXPECT_FALSE(widget_->hoverRegion().isEmpty());
  drawings_.removeObject(line_);
  EXPECT_EQ(shown().copy(pane), renderedWithHover().copy(pane)) << "neither the line nor its handles";
  EXPECT_TRUE(widget_->hoverRegion().isEmpty());
}

}  // namespace
}  // namespace kw
