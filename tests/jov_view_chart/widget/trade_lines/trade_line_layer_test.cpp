#include "jov_view_chart/widget/trade_lines/trade_line_layer.h"

#include "jov_view_chart/core/drawing/drawing_controller.h"
#include "jov_view_chart/core/jov_chart_controller.h"
#include "jov_view_chart/paint_fixtures.h"
#include "jov_view_chart/widget/jov_chart_widget.h"
#include "support/golden_image.h"

#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace kw {
namespace {

using Target = TradeLineLayer::HitTarget;
using Hit = TradeLineLayer::Hit;

// One long and one short position, each with its entry, take profit, stop
// loss and a trigger order bounded by them, over candles from about 91 to 109.
enum Line { longSl, longEntry, longTrigger, longTp, shortTp, shortTrigger, shortEntry, shortSl };

std::vector<JovTradeLine> twoPositions() {
  const auto make = [](JovTradeLineType type, double price, const char* group, JovTradeLineSide side,
                       quint32 color) {
    JovTradeLine line;
    line.type = type;
    line.price = price;
    line.groupKey = QString::fromLatin1(group);
    line.side = side;
    line.color = color;
    line.draggable = type != JovTradeLineType::entry;
    line.trigger = type == JovTradeLineType::limitOrder;
    line.label = QStringLiteral("多 / 空");  // translated text: never read for the side
    return line;
  };
  constexpr auto L = JovTradeLineSide::longSide;
  constexpr auto S = JovTradeLineSide::shortSide;
  return {
      make(JovTradeLineType::stopLoss, 92.5, "L", L, 0xFFE5484D),
      make(JovTradeLineType::entry, 95, "L", L, 0xFF38BDF8),
      make(JovTradeLineType::limitOrder, 97.5, "L", L, 0xFFF5A524),
      make(JovTradeLineType::takeProfit, 100, "L", L, 0xFF30A46C),
      make(JovTradeLineType::takeProfit, 102, "S", S, 0xFF30A46C),
      make(JovTradeLineType::limitOrder, 104, "S", S, 0xFFF5A524),
      make(JovTradeLineType::entry, 106, "S", S, 0xFF38BDF8),
      make(JovTradeLineType::stopLoss, 108.5, "S", S, 0xFFE5484D),
  };
}

// A shown chart with the trade-line layer and a host that records every report.
class TradeLineLayerTest : public ::testing::Test {
 public:
  void SetUp() override { build(760, 520, twoPositions()); }

  void build(int width, int height, std::vector<JovTradeLine> lines) {
    const auto candles = std::make_shared<const std::vector<KLineEntity>>(test::wavingCandles(120));
    widget = std::make_unique<JovChartWidget>();
    widget->resize(width, height);
    options.controller = &chart;
    options.drawingController = &drawings;
    options.candles = candles;
    options.currentPrice = candles->back().close;
    options.style = std::make_shared<const JovChartStyle>();
    options.showDepthButton = false;
    options.showTradeButton = false;
    options.tradeLines = std::move(lines);
    widget->setOptions(options);
    widget->show();
    chart.setScale(qint64(candles->size()), 5, 0);
    chart.setInitialScrollOffset(0);
    layer = new TradeLineLayer(widget.get());
    layer->setDragDistance(4);
    setCallbacks(true, true);
  }

  void setCallbacks(bool tap, bool remove) {
    TradeLineLayer::Callbacks callbacks;
    if (tap) callbacks.onTradeLineTap = [this](const JovTradeLineTapDetails& d) { taps.push_back(d.line); };
    callbacks.onTradeLineChanged = [this](const JovTradeLineChangeDetails& d) { steps.push_back(d); };
    callbacks.onTradeLineChangeEnd = [this](const JovTradeLineChangeDetails& d) { ends.push_back(d); };
    if (remove) {
      callbacks.onTradeLineRemoveRequested = [this](const JovTradeLineRemoveDetails& d) { removals.push_back(d); };
    }
    layer->setCallbacks(std::move(callbacks));
  }

  // The host hands the chart new options, as the board does on a rebuild.
  void rebuild() { widget->setOptions(options); }

  JovTradeLineLabelLayout layoutOf(int index) const {
    const std::optional<JovTradeLineLabelLayout> layout = layer->labelLayout(options.tradeLines[size_t(index)]);
    EXPECT_TRUE(layout) << "line " << index;
    return layout.value_or(JovTradeLineLabelLayout{});
  }
  // Where the current frame draws a price.
  double yOf(double price) const { return widget->mapper()->priceToScreenY(price); }
  QPointF gripOf(int index) const { return layoutOf(index).gripRect.center(); }

  void send(QEvent::Type type, QPointF at, Qt::MouseButton button, Qt::MouseButtons buttons) {
    QMouseEvent event(type, at, widget->mapToGlobal(at), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(widget.get(), &event);
  }
  void press(QPointF at, Qt::MouseButton button = Qt::LeftButton) {
    send(QEvent::MouseButtonPress, at, button, button);
  }
  void moveHeld(QPointF at) { send(QEvent::MouseMove, at, Qt::NoButton, Qt::LeftButton); }
  void hover(QPointF at) { send(QEvent::MouseMove, at, Qt::NoButton, Qt::NoButton); }
  void release(QPointF at) { send(QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton); }
  // Presses a grip and drags its line to a price of the frame at each step.
  void dragFrom(int index, const std::vector<double>& prices) {
    const QPointF grip = gripOf(index);
    press(grip);
    for (double price : prices) moveHeld(QPointF(grip.x(), yOf(price)));
  }

  JovChartController chart;
  DrawingController drawings;
  JovChartWidgetOptions options;
  std::unique_ptr<JovChartWidget> widget;
  TradeLineLayer* layer = nullptr;  // owned by the widget
  std::vector<JovTradeLine> taps;
  std::vector<JovTradeLineChangeDetails> steps;
  std::vector<JovTradeLineChangeDetails> ends;
  std::vector<JovTradeLineRemoveDetails> removals;
};

TEST_F(TradeLineLayerTest, HitsFollowTheirPriorities) {
  const JovTradeLineLabelLayout sl = layoutOf(longSl);
  const JovTradeLineLabelLayout entry = layoutOf(longEntry);
  const QRectF pane = widget->mapper()->mainRect();
  const double farRight = pane.right() - 20;
  const struct {
    const char* name;
    QPointF at;
    bool withClose;
    std::optional<Hit> expected;
  } cases[] = {
      {"grip", sl.gripRect.center(), true, Hit{longSl, Target::dragHandle}},
      {"4 px beyond the grip", sl.gripRect.topLeft() - QPointF(3.5, 3.5), true, Hit{longSl, Target::dragHandle}},
      {"close mark", sl.closeRect.center(), true, Hit{longSl, Target::closeHandle}},
      {"close mark without removal: the pill", sl.closeRect.center(), false, Hit{longSl, Target::body}},
      {"pill text", sl.textRect.center(), true, Hit{longSl, Target::body}},
      {"entry pill: no icons", entry.boxRect.center() + QPointF(-entry.boxRect.width() / 2 + 6, 0), true,
       Hit{longEntry, Target::body}},
      {"band far from the pill", QPointF(farRight, yOf(97.5) + 6), true, Hit{longTrigger, Target::body}},
      {"band past 8 px", QPointF(farRight, yOf(97.5) + 9), true, std::nullopt},
      {"over the price axis", QPointF(pane.right() + 10, yOf(100)), true, std::nullopt},
      {"11 px below the pane", QPointF(sl.gripRect.center().x(), pane.bottom() + 11), true, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(layer->findHitAt(c.at, c.withClose), c.expected) << c.name;
  }
  EXPECT_FALSE(entry.hasGrip || entry.hasClose);

  // Two lines 6 px apart: where their bands overlap the nearer line wins.
  const double y = yOf(102);
  options.tradeLines[longTp].price = widget->mapper()->screenYToPrice(y + 6);
  rebuild();
  EXPECT_EQ(layer->findHitAt(QPointF(farRight, y + 2), true), (Hit{shortTp, Target::body}));
  EXPECT_EQ(layer->findHitAt(QPointF(farRight, y + 4), true), (Hit{longTp, Target::body}));
  // A grip over another line's pill wins.
  const QPointF grip = gripOf(longTp);
  EXPECT_TRUE(layoutOf(shortTp).boxRect.adjusted(-4, -4, 4, 4).contains(grip));
  EXPECT_EQ(layer->findHitAt(grip, true), (Hit{longTp, Target::dragHandle}));
}

TEST_F(TradeLineLayerTest, WithoutTapOnlyIconsAreHitAndPressesReachTheChart) {
  setCallbacks(false, true);
  const JovTradeLineLabelLayout sl = layoutOf(longSl);
  EXPECT_EQ(layer->findHitAt(sl.gripRect.center(), true), (Hit{longSl, Target::dragHandle}));
  EXPECT_FALSE(layer->findHitAt(sl.textRect.center(), true));
  EXPECT_FALSE(layer->findHitAt(QPointF(sl.boxRect.right() + 100, yOf(92.5)), true));
  // A non-draggable line's grip is no handle.
  options.tradeLines[longSl].draggable = false;
  rebuild();
  EXPECT_FALSE(layer->findHitAt(sl.gripRect.center(), true));
}

TEST_F(TradeLineLayerTest, UnpricedHiddenAndOutOfRangeLinesAreNeitherDrawnNorHit) {
  const QPointF grip = gripOf(longTrigger);
  for (const double price : {test::kNaN, test::kInf, -test::kInf, 1e6}) {
    options.tradeLines[longTrigger].price = price;
    rebuild();
    EXPECT_FALSE(layer->labelLayout(options.tradeLines[longTrigger])) << price;
    EXPECT_NE(layer->findHitAt(grip, true), (Hit{longTrigger, Target::dragHandle})) << price;
    EXPECT_FALSE(layer->findHitAt(QPointF(widget->mapper()->mainRect().right() - 5, grip.y()), true)) << price;
  }
  options.tradeLines[longTrigger].price = 97.5;
  options.tradeLines[longTrigger].visible = false;
  rebuild();
  EXPECT_FALSE(layer->labelLayout(options.tradeLines[longTrigger]));
  options.showTradeLines = false;
  rebuild();
  EXPECT_FALSE(layer->findHitAt(gripOf(longSl), true));
}

TEST_F(TradeLineLayerTest, GripDragReportsEachChangedStepAndOneEnd) {
  dragFrom(longSl, {92, 91, 91, 93});
  ASSERT_TRUE(layer->dragging());
  EXPECT_TRUE(chart.crosshairBlocked());
  EXPECT_EQ(widget->tradeLineDrag(), layer->drag()) << "the painters see the drag";
  ASSERT_EQ(steps.size(), 3u) << "the repeated step changed nothing";
  EXPECT_NEAR(steps[0].previous.price, 92.5, 1e-9);
  EXPECT_NEAR(steps[0].next.price, 92, 1e-6);
  EXPECT_NEAR(steps[2].previous.price, 91, 1e-6);
  EXPECT_NEAR(steps[2].next.price, 93, 1e-6);
  // The dragged line shows twice: frozen origin, then the live preview.
  const std::vector<TradeLineLayer::DisplayEntry> entries = layer->displayEntries();
  ASSERT_EQ(entries.size(), options.tradeLines.size() + 1);
  EXPECT_FALSE(entries[0].interactive);
  EXPECT_NEAR(entries[1].line.price, 93, 1e-6);
  // Only the preview is hit: the frozen origin's grip is no handle.
  moveHeld(QPointF(gripOf(longSl).x(), yOf(91)));
  const std::optional<JovTradeLineLabelLayout> origin = layer->labelLayout(*layer->drag().origin);
  ASSERT_TRUE(origin);
  EXPECT_FALSE(layer->findHitAt(origin->gripRect.center(), true));
  moveHeld(QPointF(gripOf(longSl).x(), yOf(93)));
  ASSERT_EQ(steps.size(), 5u);
  release(QPointF(0, 0));
  ASSERT_EQ(ends.size(), 1u);
  EXPECT_EQ(ends[0].index, int(longSl));
  EXPECT_EQ(ends[0].previous, options.tradeLines[longSl]);
  EXPECT_NEAR(ends[0].next.price, 93, 1e-6);
  EXPECT_EQ(ends[0].next.groupKey, QStringLiteral("L"));
  EXPECT_FALSE(layer->dragging());
  EXPECT_FALSE(chart.crosshairBlocked());
  EXPECT_EQ(widget->tradeLineDrag(), TradeLineDragState{});
  EXPECT_EQ(taps.size(), 1u) << "the grip press is a tap";
}

TEST_F(TradeLineLayerTest, DragConstraintsHoldThroughThePointer) {
  const struct {
    const char* name;
    int line;
    double to;
    double expected;
  } cases[] = {
      {"long stop stops at its entry", longSl, 99, 95},
      {"short stop stops at its entry", shortSl, 103, 106},
      {"long trigger stays under its take profit", longTrigger, 101.5, 100},
      {"short trigger stays over its take profit", shortTrigger, 100.5, 102},
      {"take profit moves freely", longTp, 104.5, 104.5},
  };
  for (const auto& c : cases) {
    steps.clear();
    ends.clear();
    dragFrom(c.line, {c.to});
    release(QPointF(0, 0));
    ASSERT_EQ(ends.size(), 1u) << c.name;
    EXPECT_NEAR(ends[0].next.price, c.expected, 1e-6) << c.name;
    EXPECT_NEAR(steps.back().next.price, c.expected, 1e-6) << c.name;
  }
}

TEST_F(TradeLineLayerTest, DragBackToTheStartReportsNoEnd) {
  dragFrom(longTp, {101, 100});
  release(gripOf(longTp));
  EXPECT_EQ(steps.size(), 2u);
  EXPECT_TRUE(ends.empty());
}

TEST_F(TradeLineLayerTest, CancelRestoresTheOriginAndReportsNothing) {
  const struct {
    const char* name;
    std::function<void(TradeLineLayerTest&)> cancel;
  } cases[] = {
      {"Escape",
       [](TradeLineLayerTest& t) {
         // Taken before any window shortcut could have it.
         QKeyEvent override(QEvent::ShortcutOverride, Qt::Key_Escape, Qt::NoModifier);
         override.ignore();
         QApplication::sendEvent(t.widget.get(), &override);
         EXPECT_TRUE(override.isAccepted());
         QKeyEvent key(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
         QApplication::sendEvent(t.widget.get(), &key);
       }},
      {"focus loss to a popup",
       [](TradeLineLayerTest& t) {
         QFocusEvent out(QEvent::FocusOut, Qt::PopupFocusReason);
         QApplication::sendEvent(t.widget.get(), &out);
       }},
      {"secondary press", [](TradeLineLayerTest& t) { t.press(QPointF(300, 200), Qt::RightButton); }},
      {"the host removes the line",
       [](TradeLineLayerTest& t) {
         t.options.tradeLines.resize(longTp);
         t.rebuild();
       }},
      {"the host hides the lines",
       [](TradeLineLayerTest& t) {
         t.options.showTradeLines = false;
         t.rebuild();
       }},
  };
  for (const auto& c : cases) {
    options.tradeLines = twoPositions();
    options.showTradeLines = true;
    rebuild();
    steps.clear();
    ends.clear();
    dragFrom(longTp, {120});
    ASSERT_TRUE(layer->dragging()) << c.name;
    ASSERT_FALSE(steps.empty()) << c.name;
    c.cancel(*this);
    EXPECT_FALSE(layer->dragging()) << c.name;
    EXPECT_FALSE(chart.crosshairBlocked()) << c.name;
    EXPECT_EQ(widget->tradeLineDrag(), TradeLineDragState{}) << c.name;
    const size_t stepsBefore = steps.size();
    moveHeld(QPointF(200, yOf(99)));
    release(QPointF(200, yOf(99)));
    EXPECT_TRUE(ends.empty()) << c.name;
    EXPECT_EQ(steps.size(), stepsBefore) << c.name << ": nothing after the cancel";
  }
}

TEST_F(TradeLineLayerTest, AChartClosedMidDragLeavesTheCrosshairFree) {
  dragFrom(longTp, {101});
  ASSERT_TRUE(chart.crosshairBlocked());
  widget.reset();
  EXPECT_FALSE(chart.crosshairBlocked()) << "the host's controller outlives the view";
  EXPECT_TRUE(ends.empty());
}

TEST_F(TradeLineLayerTest, CloseMarkActsOnReleaseInsideIt) {
  const QPointF close = layoutOf(shortTp).closeRect.center();
  press(close);
  EXPECT_TRUE(removals.empty()) << "not on the press";
  EXPECT_TRUE(taps.empty()) << "a close press is no tap";
  release(close + QPointF(1, 1));
  ASSERT_EQ(removals.size(), 1u);
  EXPECT_EQ(removals[0].index, int(shortTp));
  EXPECT_EQ(removals[0].line, options.tradeLines[shortTp]);

  // Pressed, then taken away before the release: nothing.
  press(close);
  moveHeld(close + QPointF(0, 40));
  release(close + QPointF(0, 40));
  EXPECT_EQ(removals.size(), 1u);
  EXPECT_FALSE(layer->dragging());

  // Without the callback the mark is dimmed and is no mark: a press is a tap.
  setCallbacks(true, false);
  press(close);
  release(close);
  EXPECT_EQ(removals.size(), 1u);
  EXPECT_EQ(taps.size(), 1u);
}

TEST_F(TradeLineLayerTest, DraggingAboveThePaneWidensTheRangeUntilTheEnd) {
  const JovPriceBounds base = widget->mapper()->getVisiblePriceBounds();
  const QPointF grip = gripOf(shortSl);
  press(grip);
  moveHeld(QPointF(grip.x(), -60));
  ASSERT_EQ(steps.size(), 1u);
  const double dragged = steps[0].next.price;
  EXPECT_GT(dragged, base.max) << "above the pane the price runs past the range";
  const JovPriceBounds widened = widget->mapper()->getVisiblePriceBounds();
  const double span = dragged - base.min;
  EXPECT_NEAR(widened.max, dragged + span * 0.08, 1e-6);
  EXPECT_NEAR(widened.min, base.min - span * 0.08, 1e-6);
  EXPECT_TRUE(layer->labelLayout(layer->displayEntries()[shortSl + 1].line)) << "the preview pill stays in view";
  release(QPointF(grip.x(), -60));
  EXPECT_EQ(widget->mapper()->getVisiblePriceBounds(), base);
}

// A draggable line is grabbed by its band and its pill as by its grip; a
// drag from a line that cannot be dragged pans the chart.
TEST_F(TradeLineLayerTest, APressOnALineTapsAndItsDragMovesTheLineOrPansTheChart) {
  struct Case {
    const char* name;
    int index;
    bool onPill;
    bool moves;
  };
  for (const Case& c : {Case{"band of a trigger", longTrigger, false, true},
                        Case{"pill of a trigger", longTrigger, true, true},
                        Case{"pill of a take profit", shortTp, true, true},
                        Case{"band of an entry", longEntry, false, false}}) {
    SCOPED_TRACE(c.name);
    build(760, 520, twoPositions());
    taps.clear();
    steps.clear();
    ends.clear();
    chart.setInitialScrollOffset(20);
    const double from = chart.scrollOffset();
    const double price = options.tradeLines[size_t(c.index)].price;
    const QPointF at = c.onPill ? layoutOf(c.index).textRect.center()
                                : QPointF(widget->mapper()->mainRect().right() - 40, yOf(price));
    press(at);
    ASSERT_EQ(taps.size(), 1u);
    EXPECT_EQ(taps[0], options.tradeLines[size_t(c.index)]);
    moveHeld(at + QPointF(-2, 0));
    moveHeld(QPointF(at.x() - 60, yOf(price - 0.4)));
    EXPECT_EQ(layer->dragging(), c.moves);
    release(QPointF(at.x() - 60, yOf(price - 0.4)));
    EXPECT_EQ(ends.size(), c.moves ? 1u : 0u);
    if (c.moves) {
      EXPECT_LT(ends[0].next.price, price);
      EXPECT_EQ(chart.scrollOffset(), from) << "the chart stays where it was";
    } else {
      EXPECT_NE(chart.scrollOffset(), from) << "panned";
      EXPECT_TRUE(steps.empty());
    }
    EXPECT_FALSE(layer->dragging());
  }
}

// A close mark stands only where the host can close the line's order: not
// on a line that cannot be dragged, nor on one its host cannot close; a
// press there is a tap on the pill.
TEST_F(TradeLineLayerTest, OnlyALineItsHostCanCloseHasACloseMark) {
  for (const bool fixed : {true, false}) {
    SCOPED_TRACE(fixed ? "not draggable" : "not closable");
    std::vector<JovTradeLine> lines = twoPositions();
    (fixed ? lines[longTrigger].draggable : lines[longTrigger].closable) = false;
    build(760, 520, lines);
    const JovTradeLineLabelLayout without = layoutOf(longTrigger);
    EXPECT_FALSE(without.hasClose);
    EXPECT_TRUE(without.hasGrip);
    const QPointF end(without.boxRect.right() - 8, without.boxRect.center().y());
    EXPECT_EQ(layer->findHitAt(end, true), (Hit{longTrigger, Target::body}));
    const JovTradeLineLabelLayout with = layoutOf(shortTrigger);
    ASSERT_TRUE(with.hasClose);
    EXPECT_EQ(layer->findHitAt(with.closeRect.center(), true), (Hit{shortTrigger, Target::closeHandle}));
  }
}

TEST_F(TradeLineLayerTest, ADoubleClickOnAPillIsTwoTapsNotAZoomReset) {
  const double width = chart.candleWidth();
  const QPointF pill = layoutOf(longEntry).textRect.center();
  press(pill);
  release(pill);
  send(QEvent::MouseButtonDblClick, pill, Qt::LeftButton, Qt::LeftButton);
  release(pill);
  EXPECT_EQ(taps.size(), 2u);
  EXPECT_EQ(chart.candleWidth(), width);
  // Off the lines the double click still resets the zoom.
  const QPointF away(300, yOf(93.7));
  press(away);
  release(away);
  send(QEvent::MouseButtonDblClick, away, Qt::LeftButton, Qt::LeftButton);
  release(away);
  EXPECT_NE(chart.candleWidth(), width);
}

TEST_F(TradeLineLayerTest, HoverSetsTheCursorByTarget) {
  hover(gripOf(longTrigger));
  EXPECT_EQ(layer->hovered(), (Hit{longTrigger, Target::dragHandle}));
  EXPECT_EQ(widget->cursor().shape(), Qt::SizeVerCursor);
  hover(layoutOf(longTrigger).textRect.center());
  EXPECT_EQ(widget->cursor().shape(), Qt::PointingHandCursor);
  hover(QPointF(300, yOf(93.7)));
  EXPECT_FALSE(layer->hovered());
  EXPECT_EQ(widget->cursor().shape(), Qt::CrossCursor);
}

// A small chart with the pills of a long position, rendered alone.
class TradeLineLayerGoldenTest : public TradeLineLayerTest {
 protected:
  void SetUp() override {
    std::vector<JovTradeLine> lines = twoPositions();
    lines.resize(shortTp);
    build(420, 260, lines);
  }
  QImage picture() {
    QImage image(widget->size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::black);
    widget->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
  }
};

TEST_F(TradeLineLayerGoldenTest, PillsWithGripAndClose) {
  EXPECT_TRUE(testing::matchesGoldenIn(picture(), QStringLiteral("jov_view_chart/golden"),
                                       QStringLiteral("trade_line_pills")));
}

TEST_F(TradeLineLayerGoldenTest, DragGuideMidDrag) {
  dragFrom(longTp, {106});
  ASSERT_TRUE(layer->dragging());
  EXPECT_TRUE(testing::matchesGoldenIn(picture(), QStringLiteral("jov_view_chart/golden"),
                                       QStringLiteral("trade_line_drag_guide")));
}

}  // namespace
}  // namespace kw
