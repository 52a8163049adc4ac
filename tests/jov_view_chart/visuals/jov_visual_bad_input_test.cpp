// Scenes come from strategies, downloaded ones included: at and past every
// limit, empty, or on panes with no room, painting must stay bounded and
// sound (these run under the address and undefined-behaviour sanitizers
// in the asan preset).
#include "foundation/diagnostics.h"
#include "jov_view_chart/core/visuals/jov_visual_scene_limits.h"
#include "jov_view_chart/visuals/jov_visual_renderer.h"
#include "jov_view_chart/visuals/jov_visual_table_layout.h"
#include "jov_view_chart/visuals/jov_visual_text_painter.h"

#include "jov_view_chart/visual_scene_fixtures.h"
#include "jov_view_chart/visuals/visual_render_fixture.h"

#include <QPainter>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace kw {
namespace {

using Limits = JovVisualSceneLimits;
using test::isBlank;
using test::node;
using Layer = JovVisualRenderLayer;

// The two values that no comparison or division tidies away: a test such as x < 0 is false for
// NaN, and infinity minus infinity gives NaN. They go into node values and frame fields below.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
// The greatest index is itself allowed, so the count is one more. The first pane index past the
// limit therefore equals kPanes.
constexpr int kPanes = Limits::kMaxIndicatorPaneIndex + 1;

JovVisualAnchor at(qint64 index) { return JovVisualAnchor::atIndex(index); }

// `count` items spread over the candles [0, spread), the last few far out
// at the anchor limit.
template <class Make>
auto itemsOf(qint64 count, qint64 spread, Make&& make) {
  // The element type is whatever make returns. decltype does not evaluate the call, so make runs
  // only in the loop, once for each item.
  std::vector<decltype(make(qint64(0), qint64(0)))> out;
  out.reserve(size_t(count));
  for (qint64 i = 0; i < count; ++i) {
    // With count 10 and spread 4, items 0 to 6 get the indices 0, 1, 2, 3, 0, 1, 2, and items 7, 8
    // and 9 get plus, minus and plus the anchor limit. A count of three or less puts each item far
    // out. The spread must not be 0 once count is above three, since it is a divisor.
    const qint64 index = i >= count - 3 ? (i % 2 ? Limits::kMaxAnchorIndex : -Limits::kMaxAnchorIndex) : i % spread;
    out.push_back(make(i, index));
  }
  return out;
}

// Whole phrases are appended until there are enough characters, then the excess is cut, so the
// result has exactly the length asked for. The seed shows only from the eighth character on: a
// length of 8 keeps its first digit, while 4 or 6 gives the same text for every seed.
QString longText(qint64 seed, qsizetype length) {
  QString text;
  while (text.size() < length) text += QStringLiteral("Signal %1 信号 ").arg(seed);
  return text.left(length);
}

// One node of every kind at its item limit (or the given share of it) on
// the given pane, with the largest sizes and widths the limits allow.
std::vector<JovVisualNodePtr> nodesAtLimits(const JovVisualPaneTarget& pane, qint64 spread, Layer layer,
                                            qint64 share = 1) {
  // Whole-number division: a share of 20 leaves a twentieth of the points, and 0 is not allowed.
  const qint64 points = Limits::kMaxPointsPerNode / share;
  // One common part serves several nodes, because node() takes it by value and writes the id into
  // its own copy.
  const JovVisualNodeCommon common{.layer = layer, .pane = pane};
  const double wide = Limits::kMaxWidth;
  std::vector<JovVisualNodePtr> nodes;
  for (const JovVisualPlotStyle style : {JovVisualPlotStyle::line, JovVisualPlotStyle::lineBreak,
                                         JovVisualPlotStyle::stepLine, JovVisualPlotStyle::area,
                                         JovVisualPlotStyle::histogram, JovVisualPlotStyle::columns,
                                         JovVisualPlotStyle::circles, JovVisualPlotStyle::cross}) {
    nodes.push_back(node("plot", JovVisualPlotNode{.style = style,
                                                   .points = itemsOf(points, spread,
                                                                     [](qint64 i, qint64 index) {
                                                                       // The value runs through -1e300, 0 and 1e300, so
                                                                       // neighbouring points lie at opposite ends of an
                                                                       // enormous range. The colour is opaque with i in its
                                                                       // low bits (item 5 is 0xFF000005), so no two
                                                                       // neighbouring points share one.
                                                                       return JovVisualValuePoint{at(index), 1e300 * (i % 3 - 1),
                                                                                                  quint32(0xFF000000 | i)};
                                                                     }),
                                                   .lineWidth = wide,
                                                   .histBase = -1e300,
                                                   .showLast = int(points),
                                                   .trackPrice = true},
                         common));
  }
  for (const bool gaps : {true, false}) {
    // The one flag sets both options, which gives one fill that bridges gaps and counts for the
    // bounds and one that does neither.
    nodes.push_back(node("fill",
                         JovVisualFillNode{.points = itemsOf(points, spread,
                                                             [](qint64 i, qint64 index) {
                                                               // One value stays near an ordinary scale while the
                                                               // other is close to the most negative double, so
                                                               // their distance is still finite but arithmetic that
                                                               // doubles it overflows.
                                                               return JovVisualFillPoint{at(index), double(i), -1e308};
                                                             }),
                                           .fillGaps = gaps,
                                           .affectsBounds = gaps},
                         common));
  }
  nodes.push_back(node("lines",
                       JovVisualLineNode{.lines = itemsOf(points, spread,
                                                          [&](qint64 i, qint64 index) {
                                                            // Each segment starts at the far left limit and
                                                            // climbs through 2e300 of value. Where index is
                                                            // itself the negative limit, both ends share an
                                                            // anchor and the segment is upright.
                                                            return JovVisualLineSegment{
                                                                at(-Limits::kMaxAnchorIndex), at(index), -1e300, 1e300,
                                                                0xFF38BDF8, wide,
                                                                JovVisualStrokeStyle(i % 3)};
                                                          }),
                                         .affectsBounds = false},
                       common));
  nodes.push_back(node("levels", JovVisualLevelNode{itemsOf(points, spread, [&](qint64 i, qint64 index) {
                         JovVisualLevelLine l;
                         l.value = 1e300 * double(i % 3 - 1);
                         l.start = at(-Limits::kMaxAnchorIndex);
                         l.end = at(index);
                         l.lineWidth = wide;
                         l.strokeStyle = JovVisualStrokeStyle(i % 3);
                         // Every tenth level has a label and every fiftieth a label of full
                         // length. As such an i is even, a labelled level is also a fullWidth one.
                         // Item 50 has the longest label without affecting the bounds; item 100
                         // has both.
                         if (i % 10 == 0) l.label = longText(i, i % 50 == 0 ? Limits::kMaxTextLength : 8);
                         l.fullWidth = i % 2 == 0;
                         l.affectsBounds = i % 4 == 0;
                         return l;
                       })},
                       common));
  nodes.push_back(node("boxes",
                       JovVisualBoxNode{.boxes = itemsOf(points, spread,
                                                         [&](qint64 i, qint64 index) {
                                                           JovVisualBoxItem b;
                                                           // Far boxes only at the end: a few thousand
                                                           // boxes over one another cost their blending.
                                                           b.left = at(index);
                                                           // Six boxes in seven end one candle after they
                                                           // start, and the seventh runs on to the far right
                                                           // limit. Without min, a box that starts at the limit
                                                           // would end one past it, and the scene would no
                                                           // longer be at its limits but beyond them. With it,
                                                           // that box has no width.
                                                           b.right = at(i % 7 ? std::min(index + 1, Limits::kMaxAnchorIndex)
                                                                              : Limits::kMaxAnchorIndex);
                                                           b.top = 1e300;
                                                           b.bottom = -1e300;
                                                           // A low alpha, so boxes that overlap have to be
                                                           // blended over one another rather than simply
                                                           // replaced.
                                                           b.fillColor = 0x10FFFFFF;
                                                           b.borderWidth = wide;
                                                           b.strokeStyle = JovVisualStrokeStyle(i % 3);
                                                           b.text = longText(i, i % 50 == 0 ? Limits::kMaxTextLength : 4);
                                                           return b;
                                                         }),
                                        .affectsBounds = false},
                       common));
  // Every shape, all on a few candles, the largest markers with long captions.
  nodes.push_back(node("shapes",
                       JovVisualTextShapeNode{.items = itemsOf(Limits::kMaxTextShapeItemsPerNode / share, 3,
                                                               [&](qint64 i, qint64 index) {
                                                                 // With a spread of 3, i % 3 is also the candle,
                                                                 // except for the last three items. Shapes 0, 3, 6
                                                                 // and 9 thus stand at the value 100, the other odd
                                                                 // ones at 1e300 and the other even ones at -1e300.
                                                                 JovVisualTextShapeItem t = test::markerAt(
                                                                     index, i % 3 == 0 ? 100 : (i % 2 ? 1e300 : -1e300),
                                                                     JovVisualTextShape(i % 12), 0xFFFFFFFF);
                                                                 t.icon = QStringLiteral("flag_sharp");
                                                                 t.size = Limits::kMaxMarkerSize;
                                                                 t.scaleWithBar = true;
                                                                 t.borderColor = 0xFF000000;
                                                                 t.borderWidth = wide;
                                                                 // Finite, but about 159,155 full turns.
                                                                 t.rotationRadians = 1e6;
                                                                 // The offset is 0 only where i divides by 4, and the
                                                                 // value is 100 only where it divides by 3, so every
                                                                 // twelfth item has both an ordinary value and no
                                                                 // offset. The longest captions, at multiples of 300,
                                                                 // fall on such items.
                                                                 t.yOffsetPx = i % 4 == 0 ? 0 : (i % 2 ? 1e12 : -1e12);
                                                                 t.barBodyPlacement = QStringLiteral("above");
                                                                 t.barBodyHorizontalPlacement = QStringLiteral("left");
                                                                 t.barBodyOutsideFraction = 1e9;
                                                                 t.text = longText(i, i % 300 == 0 ? Limits::kMaxTextLength : 6);
                                                                 return t;
                                                               })},
                       common));
  // The bar colours are given no common part, so they keep the default pane and layer whatever the
  // arguments are.
  nodes.push_back(node("bars", JovVisualBarColorNode{itemsOf(points, spread, [](qint64, qint64 index) {
                         return JovVisualBarColorPoint{at(index), JovVisualBarStyle{.bodyColor = 0xFF123456}};
                       })}));
  nodes.push_back(node("spans", JovVisualBackgroundNode{itemsOf(points, spread, [](qint64 i, qint64 index) {
                         // Most spans start and end on the same candle. Every seventh ends at the
                         // negative limit, which puts its end before its start.
                         return JovVisualBackgroundSpan{at(index), at(i % 7 ? index : -Limits::kMaxAnchorIndex),
                                                        0x01FFFFFF, i == 0};
                       })},
                       common));
  // Sixteen nodes in all: eight plots, two fills, and one each of lines, levels, boxes, shapes,
  // bars and spans. Callers add these up against the node limit.
  return nodes;
}

JovVisualTableNode tableAtLimits(JovVisualTablePlacement placement) {
  JovVisualTableNode table;
  table.placement = placement;
  table.title = longText(0, Limits::kMaxTextLength);
  for (qint64 r = 0; r < Limits::kMaxTableRows; ++r) {
    JovVisualTableRow row;
    for (qint64 c = 0; c < Limits::kMaxTableCellsPerRow; ++c) {
      // The seed tells cells apart by row and column: row 2, cell 3 has 203. Seeds stay distinct
      // while a row has no more than 100 cells.
      row.cells.push_back(JovVisualTableCell{.text = longText(r * 100 + c, Limits::kMaxTextLength),
                                             .backgroundColor = 0x20FFFFFF,
                                             .emphasize = c % 2 == 0});
    }
    table.rows.push_back(row);
  }
  return table;
}

class JovVisualBadInputTest : public test::VisualRenderTest {
 protected:
  // GoogleTest builds a new fixture for each test, so each starts with these 6000 candles. They
  // reach to the end of wideFrame's index range and match the spread of 6000 used below.
  JovVisualBadInputTest() { candles = makeCandles(6000); }

  // A chart 400 px wide on 2 px candles showing candles 5800 to 6000, with
  // every indicator pane the limits allow.
  JovVisualRenderFrame wideFrame() const {
    JovVisualRenderFrame f = frame();
    f.candleWidth = 2;
    f.scrollOffset = 5900;
    f.startIndex = 5900;
    f.endIndex = 6000;
    // Both lists are emptied first and then grow together, so that entry i of each describes the
    // same pane.
    f.paneRects.clear();
    f.paneBounds.clear();
    for (int i = 0; i < kPanes; ++i) {
      // Panes start 7 px apart, the even ones 6 px high and the odd ones with no height. Together
      // with the bounds, missing for every third pane, this gives each mix of room and bounds:
      // pane 0 has room only, pane 1 bounds only, pane 2 both, pane 3 neither.
      f.paneRects.push_back(QRectF(0, 100 + 7 * i, kWidth, i % 2 ? 0 : 6));
      if (i % 3) f.paneBounds.push_back(JovPriceBounds{double(i), 0});
      else f.paneBounds.push_back(std::nullopt);
    }
    f.volumeRect = QRectF(0, 160, kWidth, 0);
    f.maxVolume = 1e308;
    return f;
  }

  // Every pass, then every table; true when anything was drawn.
  bool paintsSomething(const JovVisualRenderFrame& f) {
    // The scene must have been set on the controller before this. Tables get a canvas of their
    // own, so true means that the passes or the tables drew something, not both, while false means
    // that both images stayed blank.
    const QImage image = render(f);
    QImage tables = test::blankCanvas(kWidth, kHeight);
    {
      // The inner block ends the painter before the image is read below.
      QPainter canvas(&tables);
      JovVisualTextPainter text;
      const JovVisualTableFrame tableFrame{.contentWidth = f.contentWidth,
                                           .contentHeight = f.contentHeight,
                                           .paneHeaderRects = f.paneRects,
                                           .height = kHeight};
      JovVisualTableLayout::paint(
          canvas,
          JovVisualTableLayout::build(controller.tables(), tableFrame, JovVisualStyle::standard(), QSizeF(kWidth, kHeight),
                                      text),
          JovVisualStyle::standard(), text);
    }
    return !isBlank(image) || !isBlank(tables);
  }
};

TEST_F(JovVisualBadInputTest, AnEmptySceneDrawsNothing) {
  // No scene has been set in this test yet; the second half sets one without nodes and uses the
  // ordinary frame.
  EXPECT_FALSE(paintsSomething(wideFrame()));
  show({});
  EXPECT_FALSE(paintsSomething(frame()));
}

TEST_F(JovVisualBadInputTest, ASceneAtEveryLimitPaints) {
  std::vector<JovVisualLayer> layers;
  std::vector<JovVisualNodePtr> all;
  for (const JovVisualPaneTarget& pane : {JovVisualPaneTarget::main(), JovVisualPaneTarget::chart(),
                                         JovVisualPaneTarget::indicator(Limits::kMaxIndicatorPaneIndex)}) {
    for (const Layer layer : {Layer::background, Layer::annotation}) {
      // Three panes by two layers by sixteen nodes makes 96, and the two tables bring it to 98
      // before the filling up starts.
      for (JovVisualNodePtr& n : nodesAtLimits(pane, 6000, layer)) all.push_back(std::move(n));
    }
  }
  for (const JovVisualTablePlacement placement :
       {JovVisualTablePlacement::topLeft, JovVisualTablePlacement::paneHeaderEnd}) {
    // In wideFrame pane 4 is one of those with both height and bounds.
    all.push_back(node("table", tableAtLimits(placement), {.pane = JovVisualPaneTarget::indicator(4)}));
  }
  // The rest of the node limit in layers of one node each, up to the layer limit.
  while (all.size() < size_t(Limits::kMaxNodes)) all.push_back(node("dot", test::plotAt({{5950, 100}})));
  // The condition stops one short of the layer limit, which leaves room for the "rest" layer.
  // Nodes are taken from the back, so the dots added last go first, and zIndex cycles from -3 to
  // 3.
  for (qint64 i = 0; i + 1 < Limits::kMaxLayers && !all.empty(); ++i) {
    layers.push_back(test::layer(QString::number(i), {all.back()}, int(i % 7) - 3));
    all.pop_back();
  }
  layers.push_back(test::layer("rest", all));
  // The capture has to exist before setScene, or messages logged while the scene is taken in would
  // be missed. Any captured line fails the check, not only one about limits.
  CapturedDiagnostics diagnostics;
  controller.setScene(test::scene(layers));
  EXPECT_EQ(diagnostics.lines().size(), 0) << diagnostics.joined().toStdString();  // nothing past a limit
  EXPECT_TRUE(paintsSomething(wideFrame()));
  EXPECT_TRUE(paintsSomething(frame()));
}

TEST_F(JovVisualBadInputTest, AScenePastEveryLimitPaintsWhatTheLimitsKeep) {
  std::vector<JovVisualNodePtr> nodes = nodesAtLimits(JovVisualPaneTarget::main(), 6000, Layer::overlay);
  // Past the caps: more points, values not finite, anchors past the limit,
  // a pane past the last, sizes and widths beyond theirs.
  std::vector<JovVisualValuePoint> past;
  for (qint64 i = 0; i < Limits::kMaxPointsPerNode + 500; ++i) {
    // The two faults overlap on purpose of the moduli: item 1 is sound, item 3 has only a far
    // anchor, item 5 only a NaN, item 10 only an infinity, and item 15 both a far anchor and a
    // NaN.
    past.push_back({at(i % 3 ? i : Limits::kMaxAnchorIndex * 2), i % 5 ? 100.0 : (i % 2 ? kNaN : kInf)});
  }
  nodes.push_back(node("past", JovVisualPlotNode{.points = past, .lineWidth = kInf, .histBase = kNaN}));
  nodes.push_back(node("pane", test::plotAt({{5950, 1}}),
                       {.pane = JovVisualPaneTarget::indicator(Limits::kMaxIndicatorPaneIndex + 1)}));
  JovVisualTextShapeItem huge = test::markerAt(5950, kNaN, JovVisualTextShape::icon, 0xFFFFFFFF);
  huge.size = 1e9;
  huge.borderWidth = kInf;
  // U+202E is an invisible control character that turns the text direction to right-to-left, here
  // repeated to four times the text limit.
  huge.text = QString(Limits::kMaxTextLength * 4, QChar(0x202E));
  // An ordinary flag shares the node with the oversized marker, so one node mixes items within and
  // beyond the limits.
  nodes.push_back(node("huge", JovVisualTextShapeNode{{huge, test::markerAt(5950, 100, JovVisualTextShape::flag, 0xFFFFFFFF)}}));
  JovVisualTableNode table = tableAtLimits(JovVisualTablePlacement::bottomRight);
  // The first row is copied before its extra cell is added. The table then has one row too many,
  // and only its first row has a cell too many.
  table.rows.push_back(table.rows.front());
  table.rows.front().cells.push_back(JovVisualTableCell{.text = longText(1, Limits::kMaxTextLength * 3)});
  nodes.push_back(node("table", table));
  std::vector<JovVisualLayer> layers{test::layer("main", nodes)};
  // With "main" in front this makes six layers more than allowed.
  for (qint64 i = 0; i < Limits::kMaxLayers + 5; ++i) layers.push_back(test::layer("more", {node("p", test::plotAt({{1, 1}}))}));
  CapturedDiagnostics diagnostics;
  controller.setScene(test::scene(layers));
  // Many limits are exceeded at once, yet exactly one message is expected for the whole scene.
  EXPECT_EQ(diagnostics.count(QStringLiteral("[chart][visual-scene] limits applied")), 1);
  EXPECT_TRUE(paintsSomething(wideFrame()));
}

TEST_F(JovVisualBadInputTest, PanesWithNoRoomAndFramesOutOfShapeDrawNothingOrStaySound) {
  std::vector<JovVisualNodePtr> nodes;
  for (const JovVisualPaneTarget& pane :
       {JovVisualPaneTarget::main(), JovVisualPaneTarget::chart(), JovVisualPaneTarget::volume(),
        JovVisualPaneTarget::indicator(0), JovVisualPaneTarget::indicator(1)}) {
    // A share of the limits: the frames here, not the item counts, are the bad input.
    for (JovVisualNodePtr& n : nodesAtLimits(pane, 200, Layer::overlay, 20)) nodes.push_back(std::move(n));
  }
  nodes.push_back(node("table", tableAtLimits(JovVisualTablePlacement::paneHeaderStart),
                       {.pane = JovVisualPaneTarget::indicator(0)}));
  show(nodes);

  JovVisualRenderFrame zero = frame();
  zero.mainRect = QRectF(0, 0, kWidth, 0);
  // One pane lacks height and the other lacks width; either alone must be enough to draw nothing.
  zero.paneRects = {QRectF(0, 0, kWidth, 0), QRectF(0, 0, 0, 40)};
  zero.volumeRect = QRectF(0, 0, kWidth, 0);
  zero.maxVolume = 10;
  zero.contentHeight = 0;
  zero.endIndex = 200;
  EXPECT_TRUE(isBlank(render(zero))) << "no pane has room";

  // There is no expectation here: a case passes when render returns without a crash or a sanitizer
  // report. Each call starts from a fresh frame, so changes don't pile up, and endIndex is set
  // first so that a case can override it.
  const auto soundWith = [&](auto change) {
    JovVisualRenderFrame f = frame();
    f.endIndex = 200;
    change(f);
    render(f);
  };
  soundWith([](JovVisualRenderFrame& f) { f.candleWidth = 0; });
  soundWith([](JovVisualRenderFrame& f) { f.candleWidth = kNaN; });
  soundWith([](JovVisualRenderFrame& f) { f.scrollOffset = kInf; });
  soundWith([](JovVisualRenderFrame& f) { f.plotLeft = kNaN; });
  // Equal bounds leave a range of 0, which a value-to-pixel scale would divide by.
  soundWith([](JovVisualRenderFrame& f) { f.mainBounds = {100, 100}; });
  soundWith([](JovVisualRenderFrame& f) { f.mainBounds = {kInf, -kInf}; });
  // Both ends are finite, but their difference, 2e308, is above the largest double (about 1.8e308)
  // and becomes infinite.
  soundWith([](JovVisualRenderFrame& f) { f.mainBounds = {-1e308, 1e308}; });
  soundWith([](JovVisualRenderFrame& f) { f.paneBounds = {JovPriceBounds{kNaN, 0}}; });
  soundWith([](JovVisualRenderFrame& f) { f.contentWidth = -50; f.contentHeight = kNaN; });
  soundWith([](JovVisualRenderFrame& f) { f.mainRect = QRectF(0, 0, kNaN, kInf); });
  // A range past the candles is cut to them; none at all paints nothing by candle.
  soundWith([](JovVisualRenderFrame& f) { f.startIndex = -100; f.endIndex = 1'000'000; });
  // The range ends before it starts, so a count taken as end minus start would be -140.
  soundWith([](JovVisualRenderFrame& f) { f.startIndex = 150; f.endIndex = 10; });
  // The index range still says 200 while there is no candle to read.
  soundWith([](JovVisualRenderFrame& f) { f.candles = {}; });

  // Tables on a chart with no room.
  JovVisualTextPainter text;
  for (const double width : {0.0, -10.0, kNaN, 1e9}) {
    const JovVisualTableFrame tableFrame{.contentWidth = width, .contentHeight = width, .paneHeaderRects = {QRectF()}};
    const auto panels =
        JovVisualTableLayout::build(controller.tables(), tableFrame, JovVisualStyle::standard(), QSizeF(0, 0), text);
    // The scene holds one table, and it must still yield its panel when the size is zero,
    // negative, NaN or huge. ASSERT stops the test here if it does not.
    ASSERT_EQ(panels.size(), 1u);
    QImage image = test::blankCanvas(10, 10);
    // Declared after the image, so it is destroyed first; a painter must not outlive the image it
    // paints on.
    QPainter canvas(&image);
    JovVisualTableLayout::paint(canvas, panels, JovVisualStyle::standard(), text);
  }
}

TEST_F(JovVisualBadInputTest, AnInactiveCanvasIsLeftAlone) {
  show({node("p", test::plotAt({{1, 100}}))});
  // This painter was never begun on a device. paintLayer must return without starting it, even
  // though the scene has a plot.
  QPainter idle;
  JovVisualRenderer renderer(controller, JovVisualStyle::standard(), frame());
  renderer.paintLayer(idle, Layer::overlay);
  EXPECT_FALSE(idle.isActive());
}

}  // namespace
}  // namespace kw
