#include "jov_view_chart/widget/jov_chart_widget.h"

#include "foundation/scheduler.h"
#include "jov_view_chart/core/drawing/drawing_controller.h"
#include "jov_view_chart/core/drawing/drawing_tools.h"
#include "jov_view_chart/core/drawing/measure_tool.h"
#include "jov_view_chart/core/jov_chart_controller.h"
#include "jov_view_chart/indicator_fixtures.h"
#include "jov_view_chart/paint_fixtures.h"
#include "jov_view_chart/visual_scene_fixtures.h"
#include "jov_view_chart/visuals/jov_visual_table_overlay.h"
#include "jov_view_chart/widget/chart_top_bar.h"

#include <QApplication>
#include <QLineEdit>
#include <QNativeGestureEvent>
#include <QPointingDevice>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <vector>

namespace kw {
namespace {

// Prices as an exchange sends them: a fixed number of decimals.
KLineList candlesAt(double level, int decimals, int count = 200) {
  std::vector<KLineEntity> list = test::wavingCandles(count);
  const double scale = std::pow(10.0, decimals);
  for (KLineEntity& c : list) {
    for (double* price : {&c.open, &c.high, &c.low, &c.close})
      *price = std::round(*price * level / 100 * scale) / scale;
  }
  return std::make_shared<const std::vector<KLineEntity>>(std::move(list));
}

// Stands in for the board: records every callback and answers load-more
// requests when the test says so.
struct FakeHost {
  int interactions = 0;
  std::vector<ChartInteractionHandler::LoadMoreDone> loadMoreRequests;
  std::vector<IndicatorInstancePtr> removed;
};

// Collects the keys the chart passed on.
class KeyWitness : public QWidget {
 public:
  int passedKeys = 0;

 protected:
  void keyPressEvent(QKeyEvent*) override { ++passedKeys; }
};

class ChartWidgetTest : public ::testing::Test {
 protected:
  static constexpr int kWidth = 800;
  static constexpr int kHeight = 500;

  ChartWidgetTest() {
    parent_.resize(kWidth, kHeight);
    widget_ = new JovChartWidget(&parent_);
    widget_->setGeometry(0, 0, kWidth, kHeight);
    candles_ = candlesAt(100, 2);
    style_ = std::make_shared<const JovChartStyle>(JovChartStyle{.timeZone = JovChartTimeZone::utc()});
  }

  JovChartWidgetOptions options() {
    JovChartWidgetOptions o;
    o.controller = &chart_;
    o.drawingController = &drawings_;
    o.candles = candles_;
    o.currentPrice = candles_->empty() ? 0 : candles_->back().close;
    o.style = style_;
    o.onViewportInteraction = [this] { ++host_.interactions; };
    o.onLoadMore = [this](ChartInteractionHandler::LoadMoreDone done) {
      host_.loadMoreRequests.push_back(std::move(done));
    };
    o.onIndicatorRemoved = [this](const IndicatorInstancePtr& i) { host_.removed.push_back(i); };
    return o;
  }

  // Shown, laid out and auto-fitted.
  void start(JovChartWidgetOptions o) {
    widget_->setOptions(std::move(o));
    parent_.show();
    time_->runPending();
  }
  void start() { start(options()); }

  const ChartCoordinateMapper& mapper() const { return *widget_->mapper(); }
  QPoint at(double index, double price) const { return mapper().dataToScreen(index, price).toPoint(); }
  // The middle of the main pane.
  QPoint middle() const { return mapper().mainRect().center().toPoint(); }

  ScopedManualTime time_;
  JovChartController chart_;
  DrawingController drawings_;
  KLineList candles_;
  std::shared_ptr<const JovChartStyle> style_;
  FakeHost host_;
  KeyWitness parent_;
  JovChartWidget* widget_ = nullptr;
};

TEST_F(ChartWidgetTest, TheFirstLayoutFitsTheNewestCandlesOnce) {
  start();
  const double plot = mapper().chartContentWidth();
  const qint64 shown = std::llround(plot / 8 * 0.8);
  EXPECT_DOUBLE_EQ(chart_.scrollOffset(), double(200 - shown));
  // A view the user placed is never moved again.
  chart_.setInitialScrollOffset(20);
  widget_->resize(600, 400);
  time_->runPending();
  EXPECT_DOUBLE_EQ(chart_.scrollOffset(), 20);
}

TEST_F(ChartWidgetTest, NoCandlesNoAutoFitUntilTheyArrive) {
  candles_ = std::make_shared<const std::vector<KLineEntity>>();
  start();
  EXPECT_FALSE(chart_.viewportPositioned());
  candles_ = candlesAt(100, 2, 300);
  widget_->setOptions(options());
  time_->runPending();
  EXPECT_TRUE(chart_.viewportPositioned());
  EXPECT_GT(chart_.scrollOffset(), 0);
}

TEST_F(ChartWidgetTest, ThePriceAxisGrowsForMicroPricesAndNeverShrinksNorWritesTheHostsStyle) {
  start();
  EXPECT_DOUBLE_EQ(widget_->priceAxisWidth(), 60);
  candles_ = candlesAt(0.000012345, 9);
  widget_->setOptions(options());
  const double grown = widget_->priceAxisWidth();
  EXPECT_GT(grown, 60);
  EXPECT_DOUBLE_EQ(style_->priceAxisWidth, 60);
  EXPECT_NE(widget_->viewStyle().get(), style_.get());
  EXPECT_DOUBLE_EQ(mapper().priceAxisRect().width(), grown);

  candles_ = candlesAt(100, 2);
  widget_->setOptions(options());
  EXPECT_DOUBLE_EQ(widget_->priceAxisWidth(), grown);
  // A new host style is copied again with the width decided so far.
  style_ = std::make_shared<const JovChartStyle>(JovChartStyle{.showGrid = false});
  widget_->setOptions(options());
  EXPECT_FALSE(widget_->viewStyle()->showGrid);
  EXPECT_DOUBLE_EQ(widget_->priceAxisWidth(), grown);
}

// The default background is see-through: what lies beneath shows, with no
// old pixels left where nothing is drawn. An opaque one paints it all.
TEST_F(ChartWidgetTest, ASeeThroughBackgroundShowsTheParentAndAnOpaqueOneCoversIt) {
  parent_.setAutoFillBackground(true);
  QPalette palette = parent_.palette();
  palette.setColor(QPalette::Window, QColor(0x20, 0x40, 0x80));
  parent_.setPalette(palette);
  start();
  EXPECT_FALSE(widget_->testAttribute(Qt::WA_OpaquePaintEvent));
  const QPoint corner = mapper().mainRect().topLeft().toPoint() + QPoint(2, 2);
  EXPECT_EQ(parent_.grab().toImage().pixelColor(corner), QColor(0x20, 0x40, 0x80));

  style_ = std::make_shared<const JovChartStyle>(
      JovChartStyle{.backgroundColor = QColor(0x10, 0x10, 0x10), .timeZone = JovChartTimeZone::utc()});
  widget_->setOptions(options());
  EXPECT_TRUE(widget_->testAttribute(Qt::WA_OpaquePaintEvent));
  EXPECT_EQ(parent_.grab().toImage().pixelColor(corner), QColor(0x10, 0x10, 0x10));
}

TEST_F(ChartWidgetTest, PriceDecimalsAreThoseOfThePricesOwnText) {
  for (auto [value, decimals] : std::vector<std::pair<double, int>>{{0, 0}, {100, 1}, {12.34, 2}, {0.0001, 4}}) {
    EXPECT_EQ(JovChartWidget::priceDecimals(value), decimals) << value;
  }
}

TEST_F(ChartWidgetTest, ThePointerMovesTheCrosshairAndRepaintsOnlyItsBands) {
  start();
  QApplication::processEvents();
  const int renders = widget_->mainRenderCount();
  QTest::mouseMove(widget_, at(150, 100));
  QApplication::processEvents();
  ASSERT_TRUE(chart_.crosshairIndex());
  EXPECT_EQ(*chart_.crosshairIndex(), 150);
  QTest::mouseMove(widget_, at(160, 101));
  QApplication::processEvents();
  EXPECT_EQ(*chart_.crosshairIndex(), 160);
  EXPECT_EQ(widget_->mainRenderCount(), renders);
  qint64 area = 0;
  for (const QRect& r : widget_->lastPaintedRegion()) area += qint64(r.width()) * r.height();
  EXPECT_GT(area, 0);
  EXPECT_LT(area, qint64(kWidth) * kHeight / 4);
  // Off the chart (the price axis) the crosshair goes.
  QTest::mouseMove(widget_, QPoint(kWidth - 5, middle().y()));
  EXPECT_FALSE(chart_.crosshairIndex());
}

TEST_F(ChartWidgetTest, TheMousePointerModeHidesTheCrosshair) {
  start();
  QTest::mouseMove(widget_, middle());
  ASSERT_TRUE(chart_.crosshairPosition());
  JovChartWidgetOptions o = options();
  o.pointerMode = ChartPointerMode::mouse;
  widget_->setOptions(o);
  EXPECT_FALSE(chart_.crosshairPosition());
}

TEST_F(ChartWidgetTest, ADragPansAndTellsTheHost) {
  start();
  const double before = chart_.scrollOffset();
  QTest::mousePress(widget_, Qt::LeftButton, {}, middle());
  QTest::mouseMove(widget_, middle() + QPoint(80, 0));
  QTest::mouseRelease(widget_, Qt::LeftButton, {}, middle() + QPoint(80, 0));
  EXPECT_DOUBLE_EQ(chart_.scrollOffset(), before - 10);
  EXPECT_GE(host_.interactions, 2);
}

struct WheelRow {
  const char* name;
  int angle;
  int pixels;
  double factor;
};

class ChartWheelTest : public ChartWidgetTest, public ::testing::WithParamInterface<WheelRow> {};

TEST_P(ChartWheelTest, ZoomsAboutThePointer) {
  start();
  const WheelRow row = GetParam();
  const QPoint pointer = middle();
  const double indexUnder = mapper().screenXToIndex(pointer.x());
  QWheelEvent wheel(pointer, widget_->mapToGlobal(pointer), QPoint(0, row.pixels), QPoint(0, row.angle), Qt::NoButton,
                    Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(widget_, &wheel);
  EXPECT_NEAR(chart_.candleWidth(), 8 * row.factor, 1e-9);
  EXPECT_NEAR(mapper().screenXToIndex(pointer.x()), indexUnder, 1e-6);
  EXPECT_EQ(host_.interactions, 1);
}

INSTANTIATE_TEST_SUITE_P(Steps, ChartWheelTest,
                         ::testing::Values(WheelRow{"down", -120, 0, 0.95}, WheelRow{"up", 120, 0, 1.05},
                                           WheelRow{"twoDown", -240, 0, 0.95 * 0.95},
                                           WheelRow{"pixelsDown", -1, -120, 0.95}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ChartWidgetTest, TheWheelIgnoresTheAxesAndKnowsALeftAxis) {
  style_ = std::make_shared<const JovChartStyle>(JovChartStyle{.priceAxisAlignment = PriceAxisAlignment::left});
  start();
  const auto wheelAt = [this](QPoint p) {
    QWheelEvent wheel(p, widget_->mapToGlobal(p), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(widget_, &wheel);
  };
  wheelAt(QPoint(20, middle().y()));           // the left axis
  wheelAt(QPoint(middle().x(), kHeight - 5));  // the time axis
  EXPECT_DOUBLE_EQ(chart_.candleWidth(), 8);
  wheelAt(QPoint(kWidth - 10, middle().y()));  // the plot's right end
  EXPECT_DOUBLE_EQ(chart_.candleWidth(), 8 * 0.95);
}

// With the price axis on the left the plot starts one axis width into the
// view: a wheel or pinch keeps the candle under the pointer, and a crosshair
// re-placed by a zoom or pan stays on its candle's centre.
TEST_F(ChartWidgetTest, ALeftAxisKeepsTheCandleUnderThePointerAndTheCrosshairOnItsCandle) {
  style_ = std::make_shared<const JovChartStyle>(JovChartStyle{.priceAxisAlignment = PriceAxisAlignment::left});
  start();
  ASSERT_GT(mapper().plotLeft(), 0);
  const QPoint pointer = middle() + QPoint(90, 0);
  QTest::mouseMove(widget_, pointer);
  ASSERT_TRUE(chart_.crosshairIndex());
  const qint64 candle = *chart_.crosshairIndex();
  const auto expectPinned = [&](const char* step, double indexUnder) {
    SCOPED_TRACE(step);
    EXPECT_NEAR(mapper().screenXToIndex(pointer.x()), indexUnder, 1e-6);
    ASSERT_TRUE(chart_.crosshairPosition());
    EXPECT_NEAR(chart_.crosshairPosition()->x(), mapper().candleCenterX(double(candle)), 1e-9);
  };

  double under = mapper().screenXToIndex(pointer.x());
  QWheelEvent wheel(pointer, widget_->mapToGlobal(pointer), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                    Qt::NoScrollPhase, false);
  QApplication::sendEvent(widget_, &wheel);
  ASSERT_NEAR(chart_.candleWidth(), 8 * 0.95, 1e-9);
  expectPinned("wheel", under);

  under = mapper().screenXToIndex(pointer.x());
  for (auto [type, value] : std::vector<std::pair<Qt::NativeGestureType, double>>{
           {Qt::BeginNativeGesture, 0}, {Qt::ZoomNativeGesture, 0.25}, {Qt::EndNativeGesture, 0}}) {
    QNativeGestureEvent e(type, QPointingDevice::primaryPointingDevice(), 2, pointer, pointer,
                          widget_->mapToGlobal(pointer), value, QPointF());
    QApplication::sendEvent(widget_, &e);
  }
  ASSERT_NEAR(chart_.candleWidth(), 8 * 0.95 * 1.25, 1e-9);
  expectPinned("pinch", under);

  chart_.updatePan(200, 30);
  expectPinned("pan", mapper().screenXToIndex(pointer.x()));
}

TEST_F(ChartWidgetTest, APinchScalesTheWidthAtItsStart) {
  start();
  const QPointF f = middle();
  for (auto [type, value] : std::vector<std::pair<Qt::NativeGestureType, double>>{{Qt::BeginNativeGesture, 0},
                                                                                  {Qt::ZoomNativeGesture, 0.1},
                                                                                  {Qt::ZoomNativeGesture, 0.1},
                                                                                  {Qt::EndNativeGesture, 0}}) {
    QNativeGestureEvent e(type, QPointingDevice::primaryPointingDevice(), 2, f, f, widget_->mapToGlobal(f), value,
                          QPointF());
    QApplication::sendEvent(widget_, &e);
  }
  EXPECT_NEAR(chart_.candleWidth(), 8 * 1.1 * 1.1, 1e-9);
}

TEST_F(ChartWidgetTest, ADoubleClickResetsTheCandleWidth) {
  start();
  chart_.updateScale(200, 20, 100);
  QTest::mouseDClick(widget_, Qt::LeftButton, {}, middle());
  EXPECT_DOUBLE_EQ(chart_.candleWidth(), 10);
}

TEST_F(ChartWidgetTest, ALongPressHoldsTheCrosshairInsteadOfPanning) {
  start();
  chart_.hideCrosshair();
  const double offset = chart_.scrollOffset();
  QTest::mousePress(widget_, Qt::LeftButton, {}, middle());
  time_->advance(ChartInteractionHandler::kLongPressMs - 1);
  EXPECT_FALSE(widget_->interactionHandler()->longPressing());
  time_->advance(1);
  EXPECT_TRUE(widget_->interactionHandler()->longPressing());
  EXPECT_TRUE(chart_.crosshairPosition());
  QTest::mouseMove(widget_, middle() + QPoint(80, 0));
  EXPECT_DOUBLE_EQ(chart_.scrollOffset(), offset);
  EXPECT_NEAR(chart_.crosshairPosition()->x(), mapper().candleCenterX(*chart_.crosshairIndex()), 1e-9);
  QTest::mouseRelease(widget_, Qt::LeftButton, {}, middle() + QPoint(80, 0));
  EXPECT_FALSE(widget_->interactionHandler()->longPressing());
}

TEST_F(ChartWidgetTest, APanToTheOldestCandleAsksOnceAndAgainAfterAFailure) {
  start();
  chart_.setInitialScrollOffset(2);
  const auto panRight = [this] {
    QTest::mousePress(widget_, Qt::LeftButton, {}, middle());
    QTest::mouseMove(widget_, middle() + QPoint(40, 0));
    QTest::mouseMove(widget_, middle() + QPoint(60, 0));
    QTest::mouseRelease(widget_, Qt::LeftButton, {}, middle() + QPoint(60, 0));
  };
  panRight();
  ASSERT_EQ(host_.loadMoreRequests.size(), 1u);
  panRight();
  EXPECT_EQ(host_.loadMoreRequests.size(), 1u);  // still under way
  host_.loadMoreRequests.back()(false);
  panRight();
  ASSERT_EQ(host_.loadMoreRequests.size(), 2u);  // a failure does not block the next

  // The older candles arrive in front: the same candles stay in view.
  const qint64 firstShown = candles_->at(size_t(mapper().visibleRange().start)).timestamp;
  std::vector<KLineEntity> older = test::wavingCandles(250);
  for (size_t i = 0; i < older.size(); ++i)
    older[i].timestamp = candles_->front().timestamp - qint64(50 - i) * test::kHourMs;
  candles_ = std::make_shared<const std::vector<KLineEntity>>(std::move(older));
  chart_.handleLoadedMore(50);
  widget_->setOptions(options());
  host_.loadMoreRequests.back()(true);
  EXPECT_EQ(candles_->at(size_t(mapper().visibleRange().start)).timestamp, firstShown);
  panRight();
  EXPECT_EQ(host_.loadMoreRequests.size(), 2u);  // away from the edge again
}

TEST_F(ChartWidgetTest, ALineToolDrawsThenADragMovesItAndDeleteRemovesIt) {
  start();
  chart_.setTool(std::make_shared<LineTool>());
  const double first = mapper().screenXToIndex(middle().x());
  QTest::mouseClick(widget_, Qt::LeftButton, {}, at(first, 100));
  QTest::mouseMove(widget_, at(first + 10, 102));
  QTest::mouseClick(widget_, Qt::LeftButton, {}, at(first + 10, 102));
  ASSERT_EQ(drawings_.objects().size(), 1u);
  const DrawingObject::Ptr line = drawings_.objects().front();
  EXPECT_EQ(drawings_.selectedObject(), line);
  EXPECT_FALSE(chart_.currentTool());
  EXPECT_NEAR(line->startIndex(), std::floor(first) + 0.5, 0.6);

  // A drag from the line's middle moves it by the dragged candles.
  const double start = line->startIndex();
  const QPoint grip = at(first + 5, 101);
  QTest::mousePress(widget_, Qt::LeftButton, {}, grip);
  QTest::mouseMove(widget_, grip + QPoint(40, 0));
  QTest::mouseRelease(widget_, Qt::LeftButton, {}, grip + QPoint(40, 0));
  EXPECT_NEAR(line->startIndex(), start + 5, 0.01);

  parent_.passedKeys = 0;
  QTest::keyClick(widget_, Qt::Key_Delete);
  EXPECT_TRUE(drawings_.objects().empty());
  EXPECT_EQ(parent_.passedKeys, 0);
}

// Escape with a tool armed disarms it and takes away the drawing under
// way, also in the middle of a stroke's drag; without a tool it passes on.
TEST_F(ChartWidgetTest, EscapeDisarmsTheToolAndDropsTheDrawingUnderWay) {
  start();
  QApplication::setActiveWindow(&parent_);
  const double base = mapper().screenXToIndex(middle().x());
  chart_.setTool(std::make_shared<LineTool>());
  QTest::mouseClick(widget_, Qt::LeftButton, {}, at(base, 100));
  QTest::mouseMove(widget_, at(base + 6, 101));
  ASSERT_TRUE(widget_->interactionHandler()->creation().creating());
  ASSERT_TRUE(widget_->hasFocus());
  parent_.passedKeys = 0;
  QTest::keyClick(widget_, Qt::Key_Escape);
  EXPECT_FALSE(chart_.currentTool());
  EXPECT_FALSE(widget_->interactionHandler()->creation().creating());
  EXPECT_TRUE(drawings_.objects().empty());
  EXPECT_EQ(parent_.passedKeys, 0);
  // The next click selects and pans again; it draws nothing.
  QTest::mouseClick(widget_, Qt::LeftButton, {}, at(base + 6, 101));
  EXPECT_TRUE(drawings_.objects().empty());
  QTest::keyClick(widget_, Qt::Key_Escape);
  EXPECT_EQ(parent_.passedKeys, 1);

  chart_.setTool(std::make_shared<BrushTool>());
  const QPoint from = middle();
  QTest::mousePress(widget_, Qt::LeftButton, {}, from);
  QTest::mouseMove(widget_, from + QPoint(20, 5));
  ASSERT_EQ(drawings_.objects().size(), 1u);
  QTest::keyClick(widget_, Qt::Key_Escape);
  EXPECT_FALSE(chart_.currentTool());
  EXPECT_TRUE(drawings_.objects().empty());
  const double offset = chart_.scrollOffset();
  QTest::mouseMove(widget_, from + QPoint(60, 5));
  QTest::mouseRelease(widget_, Qt::LeftButton, {}, from + QPoint(60, 5));
  EXPECT_DOUBLE_EQ(chart_.scrollOffset(), offset);
  EXPECT_TRUE(drawings_.objects().empty());
  EXPECT_EQ(parent_.passedKeys, 1);
}

// A toolbar's tap clears the focus before it arms a tool; the chart then
// takes the focus, so the first key, Escape, reaches it. A focus held
// elsewhere (a field being typed into) is not taken.
TEST_F(ChartWidgetTest, AToolArmedWithNoFocusAnywhereGivesTheChartTheFocus) {
  start();
  QApplication::setActiveWindow(&parent_);
  auto* field = new QLineEdit(&parent_);
  field->setGeometry(0, 0, 40, 20);
  field->show();
  field->setFocus();
  chart_.setTool(std::make_shared<LineTool>());
  EXPECT_TRUE(field->hasFocus());
  chart_.setTool(nullptr);
  field->clearFocus();
  ASSERT_EQ(QApplication::focusWidget(), nullptr);
  chart_.setTool(std::make_shared<RectangleTool>());
  EXPECT_TRUE(widget_->hasFocus());
  QTest::keyClick(static_cast<QWidget*>(nullptr), Qt::Key_Escape);
  EXPECT_FALSE(chart_.currentTool());
  // A pan tells the controller's listeners too; it moves no focus.
  field->setFocus();
  chart_.updatePan(200, 16);
  EXPECT_TRUE(field->hasFocus());
}

// Each kind of tool placement, clicked through the widget at pixel
// offsets (in candles and price) from the main pane's middle.
struct ToolRow {
  const char* name;
  std::function<std::shared_ptr<BaseTool>()> tool;
  std::vector<std::pair<double, double>> clicks;
  bool toolStaysArmed;
};

class ChartToolTest : public ChartWidgetTest, public ::testing::WithParamInterface<ToolRow> {};

TEST_P(ChartToolTest, ClicksPlaceOneDrawingAndEndTheTool) {
  start();
  const ToolRow& row = GetParam();
  chart_.setTool(row.tool());
  const double base = mapper().screenXToIndex(middle().x());
  for (auto [candles, price] : row.clicks) {
    QTest::mouseMove(widget_, at(base + candles, 100 + price));
    QTest::mouseClick(widget_, Qt::LeftButton, {}, at(base + candles, 100 + price));
  }
  EXPECT_EQ(drawings_.objects().size(), 1u);
  EXPECT_EQ(chart_.currentTool() != nullptr, row.toolStaysArmed);
  EXPECT_FALSE(widget_->interactionHandler()->creation().creating());
}

INSTANTIATE_TEST_SUITE_P(
    Placements, ChartToolTest,
    ::testing::Values(
        ToolRow{"oneClick", [] { return std::make_shared<HorizontalLineTool>(); }, {{0, 0}}, false},
        ToolRow{"twoClicks", [] { return std::make_shared<RectangleTool>(); }, {{0, 0}, {6, 2}}, false},
        ToolRow{"threeClicks", [] { return std::make_shared<PitchforkTool>(); }, {{0, 0}, {5, 2}, {10, -1}}, false},
        ToolRow{"measure", [] { return std::make_shared<MeasureTool>(); }, {{0, 0}, {8, 3}}, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ChartWidgetTest, ABrushDrawsStrokesUntilTheSecondaryButtonEndsIt) {
  start();
  chart_.setTool(std::make_shared<BrushTool>());
  const QPoint from = middle();
  for (int stroke = 0; stroke < 2; ++stroke) {
    const QPoint s = from + QPoint(0, stroke * 30);
    QTest::mousePress(widget_, Qt::LeftButton, {}, s);
    QTest::mouseMove(widget_, s + QPoint(20, 5));
    QTest::mouseMove(widget_, s + QPoint(40, -5));
    QTest::mouseRelease(widget_, Qt::LeftButton, {}, s + QPoint(40, -5));
  }
  EXPECT_EQ(drawings_.objects().size(), 2u);
  ASSERT_TRUE(chart_.currentTool());
  const double offset = chart_.scrollOffset();
  // The cancel ends the tool, and its drag pans nothing.
  QTest::mousePress(widget_, Qt::RightButton, {}, from);
  QTest::mouseMove(widget_, from + QPoint(60, 0));
  QTest::mouseRelease(widget_, Qt::RightButton, {}, from + QPoint(60, 0));
  EXPECT_FALSE(chart_.currentTool());
  EXPECT_EQ(drawings_.objects().size(), 2u);
  EXPECT_DOUBLE_EQ(chart_.scrollOffset(), offset);

  // A stroke is found by no handle search; the drag after the press that selected it moves it.
  const DrawingObject::Ptr stroke = drawings_.objects().front();
  const QPoint onStroke = from + QPoint(20, 5);
  QTest::mousePress(widget_, Qt::LeftButton, {}, onStroke);
  ASSERT_EQ(drawings_.selectedObject(), stroke);
  QTest::mouseMove(widget_, onStroke + QPoint(0, 40));
  QTest::mouseRelease(widget_, Qt::LeftButton, {}, onStroke + QPoint(0, 40));
  EXPECT_DOUBLE_EQ(chart_.scrollOffset(), offset);
  EXPECT_LT(stroke->startPrice(), mapper().screenYToPrice(from.y()) - 0.1);
}

TEST_F(ChartWidgetTest, APressOutsideThePricePaneStartsNoDrawingAndAHiddenLeftAxisLeavesNoGap) {
  style_ = std::make_shared<const JovChartStyle>(
      JovChartStyle{.showPriceAxis = false, .priceAxisAlignment = PriceAxisAlignment::left});
  start();
  EXPECT_DOUBLE_EQ(mapper().plotLeft(), 0);
  chart_.setTool(std::make_shared<HorizontalLineTool>());
  QTest::mouseClick(widget_, Qt::LeftButton, {}, QPoint(middle().x(), kHeight - 5));  // the time axis
  EXPECT_TRUE(drawings_.objects().empty());
  // Where a hidden left axis would stand, the press counts.
  QTest::mouseClick(widget_, Qt::LeftButton, {}, QPoint(20, middle().y()));
  EXPECT_EQ(drawings_.objects().size(), 1u);
}

TEST_F(ChartWidgetTest, ALockedDrawingIsSelectedButADragPans) {
  start();
  chart_.setTool(std::make_shared<HorizontalLineTool>());
  QTest::mouseClick(widget_, Qt::LeftButton, {}, middle());
  ASSERT_EQ(drawings_.objects().size(), 1u);
  const DrawingObject::Ptr line = drawings_.objects().front();
  line->locked = true;
  const double price = line->startPrice();
  const double offset = chart_.scrollOffset();
  QTest::mousePress(widget_, Qt::LeftButton, {}, middle());
  EXPECT_EQ(drawings_.selectedObject(), line);
  QTest::mouseMove(widget_, middle() + QPoint(40, 30));
  QTest::mouseRelease(widget_, Qt::LeftButton, {}, middle() + QPoint(40, 30));
  EXPECT_DOUBLE_EQ(line->startPrice(), price);
  EXPECT_DOUBLE_EQ(chart_.scrollOffset(), offset - 5);
}

// A layer that takes every press, as the trade-line layer does on a line.
struct GreedyLayer : ChartPointerLayer {
  int presses = 0;
  bool pointerPress(QPointF, Qt::MouseButton) override { return ++presses > 0; }
  bool pointerMove(QPointF, Qt::MouseButtons buttons) override { return buttons != Qt::NoButton; }
  bool pointerRelease(QPointF) override { return true; }
};

TEST_F(ChartWidgetTest, TheTradeLineLayerSeesThePointerFirst) {
  start();
  GreedyLayer layer;
  widget_->setTradeLineLayer(&layer);
  const double offset = chart_.scrollOffset();
  QTest::mousePress(widget_, Qt::LeftButton, {}, middle());
  QTest::mouseMove(widget_, middle() + QPoint(80, 0));
  QTest::mouseRelease(widget_, Qt::LeftButton, {}, middle() + QPoint(80, 0));
  EXPECT_EQ(layer.presses, 1);
  EXPECT_DOUBLE_EQ(chart_.scrollOffset(), offset);
  EXPECT_EQ(host_.interactions, 0);
  widget_->setTradeLineLayer(nullptr);
}

// Bad input: each row must change nothing and crash nothing.
TEST_F(ChartWidgetTest, DeleteWithNothingSelectedPassesTheKeyOn) {
  start();
  for (Qt::Key key : {Qt::Key_Delete, Qt::Key_Backspace, Qt::Key_A}) {
    parent_.passedKeys = 0;
    QTest::keyClick(widget_, key);
    EXPECT_EQ(parent_.passedKeys, 1) << key;
  }
}

TEST_F(ChartWidgetTest, EventsBeforeTheFirstLayoutAreIgnored) {
  JovChartWidget alone;  // never shown nor resized: no mapper
  alone.setOptions(options());
  ASSERT_FALSE(alone.mapper());
  const QPointF p(100, 100);
  QMouseEvent press(QEvent::MouseButtonPress, p, p, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QMouseEvent move(QEvent::MouseMove, p + QPointF(50, 0), p, Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
  QMouseEvent release(QEvent::MouseButtonRelease, p, p, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
  QWheelEvent wheel(p, p, QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
  QNativeGestureEvent pinch(Qt::ZoomNativeGesture, QPointingDevice::primaryPointingDevice(), 2, p, p, p, 0.5,
                            QPointF());
  for (QEvent* e : std::vector<QEvent*>{&press, &move, &release, &wheel, &pinch}) QApplication::sendEvent(&alone, e);
  EXPECT_DOUBLE_EQ(chart_.candleWidth(), 8);
  EXPECT_FALSE(chart_.crosshairPosition());
  EXPECT_EQ(host_.interactions, 0);

  JovChartWidget empty;  // no options at all
  empty.resize(200, 200);
  QApplication::sendEvent(&empty, &press);
  QApplication::sendEvent(&empty, &wheel);
  EXPECT_FALSE(empty.mapper());
}

TEST_F(ChartWidgetTest, ADisposedControllerOrAGoneTopBarIsNotTouched) {
  start();
  auto* bar = new ChartTopBar;
  widget_->setTopBar(bar);
  EXPECT_EQ(bar->parentWidget(), widget_);
  delete bar;
  widget_->resize(700, 400);  // lays the missing bar out: nothing happens
  chart_.dispose();
  const double offset = chart_.scrollOffset();
  QWheelEvent wheel(middle(), widget_->mapToGlobal(middle()), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                    Qt::NoScrollPhase, false);
  QApplication::sendEvent(widget_, &wheel);
  QTest::mousePress(widget_, Qt::LeftButton, {}, middle());
  QTest::mouseMove(widget_, middle() + QPoint(80, 0));
  QTest::mouseRelease(widget_, Qt::LeftButton, {}, middle() + QPoint(80, 0));
  EXPECT_DOUBLE_EQ(chart_.candleWidth(), 8);
  EXPECT_DOUBLE_EQ(chart_.scrollOffset(), offset);
}

TEST_F(ChartWidgetTest, AZeroSizeWidgetTakesEventsAndPaintsNothing) {
  widget_->setGeometry(0, 0, 0, 0);
  start();
  ASSERT_TRUE(widget_->mapper());
  const QPointF p(0, 0);
  QWheelEvent wheel(p, p, QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(widget_, &wheel);
  QMouseEvent press(QEvent::MouseButtonPress, p, p, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(widget_, &press);
  EXPECT_DOUBLE_EQ(chart_.candleWidth(), 8);
  EXPECT_TRUE(widget_->grab().isNull() || widget_->grab().size().isEmpty());
}

TEST_F(ChartWidgetTest, IndicatorsRemovedAreReportedInOrderAndANewListKeepsPaneHeights) {
  JovChartWidgetOptions o = options();
  o.indicatorRenderers = {test::subPaneRenderer(indicator_kind::macd), test::subPaneRenderer(indicator_kind::rsi),
                          test::mainPaneRenderer()};
  start(o);
  IndicatorController* indicators = widget_->indicatorController();
  const std::vector<IndicatorInstancePtr> items = indicators->items();
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(mapper().panes().size(), 2u);
  indicators->toggleMaximized(items[0]);  // no removal
  indicators->toggleMaximized(items[0]);
  EXPECT_TRUE(host_.removed.empty());
  indicators->adjustPaneHeight(items[0], 40);
  const double dragged = items[0]->paneHeight();
  indicators->remove(items[1]);
  ASSERT_EQ(host_.removed.size(), 1u);
  EXPECT_EQ(host_.removed[0], items[1]);
  EXPECT_EQ(mapper().panes().size(), 1u);

  // The same renderers keep the controller; new ones replace it, heights kept per kind.
  widget_->setOptions(o);
  EXPECT_EQ(widget_->indicatorController(), indicators);
  o.indicatorRenderers = {test::subPaneRenderer(indicator_kind::macd)};
  widget_->setOptions(o);
  ASSERT_NE(widget_->indicatorController(), indicators);
  EXPECT_DOUBLE_EQ(widget_->indicatorController()->items().front()->paneHeight(), dragged);
}

TEST_F(ChartWidgetTest, TheTopOverlayHeightFollowsTheBarAndThePanel) {
  JovChartWidgetOptions o = options();
  o.quickTradeEnabled = true;
  start(o);
  EXPECT_TRUE(widget_->quickTradePanelOpen());
  EXPECT_DOUBLE_EQ(widget_->topOverlayHeight(), JovChartWidget::kEstimatedTopBarWithPanelHeight);
  widget_->toggleQuickTradePanel();
  EXPECT_DOUBLE_EQ(widget_->topOverlayHeight(), JovChartWidget::kEstimatedTopBarHeight);
  o.quickTradeEnabled = false;
  widget_->setOptions(o);
  widget_->toggleQuickTradePanel();  // the button does nothing then
  EXPECT_FALSE(widget_->quickTradePanelOpen());
  o.showDepthButton = o.showTradeButton = false;
  widget_->setOptions(o);
  EXPECT_DOUBLE_EQ(widget_->topOverlayHeight(), 0);
}

// A strategy's table lies over the plot below the top bar, above the
// legends even after the crosshair rebuilt them, lets every press through
// to the chart, and goes with the last table of the scene.
TEST_F(ChartWidgetTest, AStrategysTablesLieOverThePlotWhileTheSceneHoldsThem) {
  JovVisualController visuals;
  JovChartWidgetOptions o = options();
  o.visualController = &visuals;
  o.indicatorRenderers = {test::mainPaneRenderer()};
  start(o);
  EXPECT_EQ(widget_->tableOverlay(), nullptr);
  visuals.setScene(test::sceneOf({test::node(QStringLiteral("plot"), test::plotAt({{0, 100}, {1, 101}}))}));
  EXPECT_EQ(widget_->tableOverlay(), nullptr) << "a scene without tables adds nothing";

  JovVisualTableNode stats{.placement = JovVisualTablePlacement::topRight,
                           .rows = {JovVisualTableRow{{JovVisualTableCell{.text = QStringLiteral("Net")},
                                                       JovVisualTableCell{.text = QStringLiteral("12.5")}}}}};
  visuals.setScene(test::sceneOf({test::node(QStringLiteral("stats"), stats)}));
  JovVisualTableOverlay* tables = widget_->tableOverlay();
  ASSERT_NE(tables, nullptr);
  ASSERT_EQ(tables->panels().size(), 1u);
  const QRectF panel = tables->panels()[0].rect;
  EXPECT_DOUBLE_EQ(panel.right(), kWidth - widget_->priceAxisWidth() - JovVisualTableLayout::kEdgeGap);
  EXPECT_DOUBLE_EQ(panel.top(), widget_->topOverlayHeight() + JovVisualTableLayout::kEdgeGap);

  const auto stackedAbove = [this](const QWidget* upper, const QWidget* lower) {
    return widget_->children().indexOf(upper) > widget_->children().indexOf(lower);
  };
  QTest::mouseMove(widget_, middle());
  ASSERT_FALSE(widget_->indicatorOverlay()->legendLines().empty());
  EXPECT_TRUE(stackedAbove(tables, widget_->indicatorOverlay()->legendLines().front()));
  EXPECT_TRUE(stackedAbove(widget_->topBar(), tables));
  EXPECT_TRUE(stackedAbove(widget_->textEditor(), tables)) << "the text typed into a drawing stays on top";

  // A drag that starts on the table, delivered as the window system does,
  // pans the chart as anywhere else.
  const QPoint onTable = panel.center().toPoint();
  EXPECT_NE(widget_->childAt(onTable), tables);
  const double offset = chart_.scrollOffset();
  QWindow* window = parent_.windowHandle();
  ASSERT_NE(window, nullptr);
  QTest::mousePress(window, Qt::LeftButton, {}, onTable);
  QTest::mouseMove(window, onTable + QPoint(80, 0));
  QTest::mouseRelease(window, Qt::LeftButton, {}, onTable + QPoint(80, 0));
  EXPECT_DOUBLE_EQ(chart_.scrollOffset(), offset - 10);

  // Resized, the table keeps its corner.
  widget_->resize(kWidth - 100, kHeight);
  EXPECT_DOUBLE_EQ(tables->panels()[0].rect.right(),
                   kWidth - 100 - widget_->priceAxisWidth() - JovVisualTableLayout::kEdgeGap);

  visuals.clear();
  EXPECT_EQ(widget_->tableOverlay(), nullptr);
}

}  // namespace
}  // namespace kw
