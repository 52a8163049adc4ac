/*
 * Follows a wire from the graph to the screen. buildConnectionLines picks the wires to draw and
 * flags them as highlighted, dimmed, dashed or animated; splitConnectionLines sorts the result
 * into animated, static, dragged and hit-test sets; the pen, path and dash functions and the
 * painter turn those into pixels. DashFlowTicker supplies the time that moves the dashes and is
 * driven here by a manual scheduler, so its ticks are exact. Graphs come from
 * handBuiltCanvasCache, and the painter tests fill the line sets of a frame directly.
 */
#include "pages/blueprint/blueprint_canvas/blueprint_canvas_test_support.h"
#include "foundation/scheduler.h"
#include "pages/blueprint/blueprint_canvas/frame/blueprint_connection_lines.h"
#include "pages/blueprint/blueprint_canvas/painting/blueprint_connection_painter.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

namespace kw::test {
namespace {

using Mode = BlueprintConnectionDisplayMode;

// The params carry inline constants such as "rightConst", which the colour test relies on.
BlueprintNodePtr compareNode(const QString& id, QPointF at = {}, const Value& params = {}) {
  return BlueprintNodeInstance::create(id, QStringLiteral("logic.compare"), at, {}, params);
}

// Wires leave from the "result" output and by default enter "left"; pass toKey to reach another
// input.
BlueprintConnection wire(const QString& id, const QString& from, const QString& to, BlueprintFlowKind kind,
                         const QString& toKey = QStringLiteral("left")) {
  return {id, from, QStringLiteral("result"), to, toKey, kind};
}

// A white wire from node a to node b.
CanvasConnectionLine wireLine(const QString& id, QPointF start, QPointF end) {
  CanvasConnectionLine line;
  line.id = id;
  line.start = start;
  line.end = end;
  line.fromNodeId = QStringLiteral("a");
  line.toNodeId = QStringLiteral("b");
  line.color = Qt::white;
  return line;
}

// Keeps the order of the lines, so comparing against a list checks the drawing order as well as
// the choice of wires.
QStringList idsOf(const std::vector<CanvasConnectionLine>& lines) {
  QStringList ids;
  for (const auto& line : lines) ids << line.id;
  return ids;
}

// The id must be among the lines, because the search result is dereferenced directly. The caller
// asserts the full id list first. The reference is valid as long as the vector is.
const CanvasConnectionLine& lineById(const std::vector<CanvasConnectionLine>& lines, const QString& id) {
  return *std::find_if(lines.begin(), lines.end(), [&](const auto& l) { return l.id == id; });
}

// a -data-> b, b -event-> c, a -ui-> c; every node on screen.
struct ThreeWires {
  BlueprintCanvasBodyCachePtr cache =
      handBuiltCanvasCache({compareNode("a"), compareNode("b"), compareNode("c")},
                           {wire("d", "a", "b", BlueprintFlowKind::data), wire("e", "b", "c", BlueprintFlowKind::event),
                            wire("u", "a", "c", BlueprintFlowKind::ui, QStringLiteral("right"))});
  // The inputs hold a bare pointer into this struct's cache, so the ThreeWires object has to
  // outlive them.
  CanvasConnectionLineInputs inputs(Mode mode) const {
    CanvasConnectionLineInputs in;
    in.cache = cache.get();
    in.renderedNodeIds = {"a", "b", "c"};
    in.displayMode = mode;
    return in;
  }
};

TEST(BlueprintCanvasConnectionLinesTest, DisplayModeAndSelectionDecideWhichWiresAreDrawn) {
  struct Case {
    Mode mode;
    QSet<QString> selection;
    std::optional<QString> selectedConnection;
    QSet<QString> errors;
    QStringList drawn;
  };
  // A selected wire or one with a compile error is drawn whatever the mode, even in hidden. Smart
  // mode with no node selected leaves out data wires; with nodes selected it draws the wires that
  // touch them, of whatever kind. Selecting "b" therefore brings in the data wire "d" and drops
  // the ui wire "u", which runs from "a" to "c". The expected ids follow the order of the wires in
  // the graph.
  const Case cases[] = {
      {Mode::hidden, {}, {}, {}, {}},
      {Mode::hidden, {}, {}, {"e"}, {"e"}},
      {Mode::hidden, {}, "d", {}, {"d"}},
      {Mode::smart, {}, {}, {}, {"e", "u"}},
      {Mode::smart, {"b"}, {}, {}, {"d", "e"}},
      {Mode::smart, {"c"}, "d", {}, {"d", "e", "u"}},
      {Mode::smart, {"a"}, {}, {"e"}, {"d", "e", "u"}},
      {Mode::eventOnly, {}, {}, {}, {"e", "u"}},
      {Mode::all, {}, {}, {}, {"d", "e", "u"}},
  };
  const ThreeWires graph;
  for (const Case& c : cases) {
    CanvasConnectionLineInputs in = graph.inputs(c.mode);
    in.selectionNodeIds = c.selection;
    in.selectedConnectionId = c.selectedConnection;
    in.compileErrorConnectionIds = c.errors;
    EXPECT_EQ(idsOf(buildConnectionLines(in)), c.drawn) << static_cast<int>(c.mode) << " " << c.selection.size();
  }
}

TEST(BlueprintCanvasConnectionLinesTest, SelectedNodesMakeTheirWiresFlowAndDimTheRest) {
  const ThreeWires graph;
  CanvasConnectionLineInputs in = graph.inputs(Mode::smart);
  in.selectionNodeIds = {"b"};
  // "u" does not touch "b", so smart mode would leave it out; the error brings it back, and it
  // then shows how an unrelated wire looks during a node selection.
  in.compileErrorConnectionIds = {"u"};
  const auto lines = buildConnectionLines(in);
  ASSERT_EQ(idsOf(lines), QStringList({"d", "e", "u"}));
  for (const QString id : {"d", "e"}) {
    const auto& line = lineById(lines, id);
    EXPECT_TRUE(line.highlighted && line.dashed && line.animated) << id.toStdString();
    EXPECT_FALSE(line.dimmed);
  }
  const auto& error = lineById(lines, "u");
  EXPECT_TRUE(error.isCompileError && error.dimmed);
  EXPECT_FALSE(error.dashed || error.highlighted);
}

TEST(BlueprintCanvasConnectionLinesTest, ASelectedWireInModeAllStandsOutSolidAndTheOthersDim) {
  const ThreeWires graph;
  CanvasConnectionLineInputs in = graph.inputs(Mode::all);
  // Selecting a wire, unlike selecting a node, highlights it without making it dash or flow.
  in.selectedConnectionId = QStringLiteral("e");
  const auto lines = buildConnectionLines(in);
  ASSERT_EQ(lines.size(), 3u);
  for (const auto& line : lines) {
    EXPECT_FALSE(line.dashed || line.animated);
    const CanvasLinePen pen = resolveConnectionLinePen(line, false);
    if (line.id == "e") {
      EXPECT_TRUE(line.highlighted);
      // The tolerance allows for the rounding of QColor, which does not store the opacity as the
      // exact double.
      EXPECT_NEAR(pen.color.alphaF(), 0.95, 0.01);
      EXPECT_DOUBLE_EQ(pen.width, 2.2);
    } else {
      EXPECT_TRUE(line.dimmed);
      EXPECT_NEAR(pen.color.alphaF(), 0.22, 0.01);
      EXPECT_DOUBLE_EQ(pen.width, 1.4);
    }
  }
}

TEST(BlueprintCanvasConnectionLinesTest, PenFollowsErrorPulseSelectionAndDimming) {
  struct Case {
    bool error, highlighted, dimmed, pulseOn;
    QRgb rgb;
    double opacity, width;
  };
  const QRgb blue = 0xFF32A5E4;
  const QRgb red = 0xFFED201D;
  // An error overrides the flow colour and the dimming. While the pulse is on its opacity is 0.98
  // and its width 3, or 2.4 without a highlight; while it is off, even a highlighted error falls
  // to 0.18 and 1.8. For other wires a highlight gives 0.95 and 2.2, dimming lowers the opacity to
  // 0.22, and the plain look is 0.72 at width 1.4.
  const Case cases[] = {
      {true, true, false, true, red, 0.98, 3},   {true, false, true, true, red, 0.98, 2.4},
      {true, true, false, false, red, 0.18, 1.8}, {false, false, true, true, blue, 0.22, 1.4},
      {false, true, false, false, blue, 0.95, 2.2}, {false, false, false, false, blue, 0.72, 1.4},
  };
  for (const Case& c : cases) {
    CanvasConnectionLine line;
    line.color = flowKindColor(BlueprintFlowKind::data);
    line.isCompileError = c.error;
    line.highlighted = c.highlighted;
    line.dimmed = c.dimmed;
    const CanvasLinePen pen = resolveConnectionLinePen(line, c.pulseOn);
    // rgb() reports the colour as opaque, so the expected values start with FF and the opacity is
    // checked apart.
    EXPECT_EQ(pen.color.rgb(), c.rgb);
    EXPECT_NEAR(pen.color.alphaF(), c.opacity, 0.01);
    EXPECT_DOUBLE_EQ(pen.width, c.width);
  }
}

TEST(BlueprintCanvasConnectionLinesTest, AWireIntoAFilledInlineConstantIsGrey) {
  struct Case {
    QString toKey;
    Value params;
    QRgb color;
  };
  const QRgb grey = 0xFF808080;
  const QRgb event = 0xFFFF5714;
  // The constant that counts is the one named after the wire's own input: "right" looks at
  // "rightConst". A value of blanks counts as not filled, and a wire into "left" is not affected
  // by "rightConst". In those cases the wire keeps its event colour.
  const Case cases[] = {
      {"right", Value::object({{"rightConst", "1.5"}}), grey},
      {"right", Value::object({{"rightConst", "   "}}), event},
      {"right", Value(), event},
      {"left", Value::object({{"rightConst", "1.5"}}), event},
  };
  for (const Case& c : cases) {
    const auto cache = handBuiltCanvasCache({compareNode("a"), compareNode("b", {}, c.params)},
                                            {wire("w", "a", "b", BlueprintFlowKind::event, c.toKey)});
    CanvasConnectionLineInputs in;
    in.cache = cache.get();
    in.renderedNodeIds = {"a", "b"};
    const auto lines = buildConnectionLines(in);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].color.rgba(), c.color) << c.toKey.toStdString();
  }
}

TEST(BlueprintCanvasConnectionLinesTest, RewiredHiddenAndRemovedWiresAreLeftOut) {
  const ThreeWires graph;
  CanvasConnectionLineInputs in = graph.inputs(Mode::all);
  // Two reasons together empty the list: "d" is being rewired, and "e" and "u" both end at the
  // hidden node "c".
  in.rewiringConnectionId = QStringLiteral("d");
  in.hiddenNodeIds = {"c"};
  EXPECT_TRUE(buildConnectionLines(in).empty());
  in = graph.inputs(Mode::all);
  // Now the scope leaves out "c" and with it "e" and "u", while "d" goes because the callback says
  // it no longer exists.
  in.scopeVisibleNodeIds = {"a", "b"};
  in.connectionExists = [](const QString& id) { return id != QStringLiteral("d"); };
  EXPECT_TRUE(buildConnectionLines(in).empty());
}

TEST(BlueprintCanvasConnectionLinesTest, OfSixtyFlowingWiresOnlyTheFirstFortyEightFlow) {
  BlueprintNodeList nodes{compareNode("hub")};
  BlueprintConnectionList wires;
  for (int i = 0; i < 60; ++i) {
    const QString id = QStringLiteral("t%1").arg(i);
    nodes.push_back(compareNode(id, QPointF(300, i * 80.0)));
    wires.push_back(wire(QStringLiteral("w%1").arg(i), "hub", id, BlueprintFlowKind::data));
  }
  const auto cache = handBuiltCanvasCache(nodes, wires);
  CanvasConnectionLineInputs in;
  in.cache = cache.get();
  in.selectionNodeIds = {"hub"};
  // The target nodes are not listed as rendered, yet their wires still have to be built, since the
  // hub end is.
  in.renderedNodeIds = {"hub"};
  // The lowest target is at y 59 * 80 = 4720 and the rect reaches down to 5500, so culling takes
  // none of the 60 wires.
  const QRectF cull(-500, -500, 2000, 6000);
  in.connectionCullRect = cull;
  const auto lines = buildConnectionLines(in);
  ASSERT_EQ(lines.size(), 60u);
  // The dragged node takes "w59" out of the count first. Of the 59 left, 48 flow and the other 11,
  // "w48" to "w58", go to the static set. Hit tests still get the whole 60, the dragged wire
  // included.
  const auto sets = splitConnectionLines(lines, cull, {"t59"});
  ASSERT_EQ(sets.animatedLines.size(), 48u);
  EXPECT_EQ(sets.animatedLines.front().id, "w0");
  EXPECT_EQ(sets.animatedLines.back().id, "w47");
  ASSERT_EQ(sets.staticLines.size(), 11u);
  EXPECT_TRUE(sets.staticLines.front().dashed);  // dashed, but still
  EXPECT_EQ(idsOf(sets.draggingLines), QStringList({"w59"}));
  EXPECT_EQ(sets.hitTestLines.size(), 60u);
}

TEST(BlueprintCanvasConnectionLinesTest, OffScreenWiresAreCulledUnlessSelectedAndHitTestsFallBackToAll) {
  const auto cache =
      handBuiltCanvasCache({compareNode("a", QPointF(5000, 5000)), compareNode("b", QPointF(5400, 5000))},
                           {wire("w", "a", "b", BlueprintFlowKind::data)});
  CanvasConnectionLineInputs in;
  in.cache = cache.get();
  // The nodes lie around (5000, 5000), far outside this rect even with the margins of
  // isLineVisible.
  in.connectionCullRect = QRectF(0, 0, 1000, 800);
  EXPECT_TRUE(buildConnectionLines(in).empty());
  in.selectedConnectionId = QStringLiteral("w");
  const auto lines = buildConnectionLines(in);
  ASSERT_EQ(lines.size(), 1u);
  // The selected wire is built but still lies outside the rect, so nothing goes to the static set.
  // With no visible line to offer, the hit-test set takes the whole list instead.
  const auto sets = splitConnectionLines(lines, in.connectionCullRect, {});
  EXPECT_TRUE(sets.staticLines.empty());
  EXPECT_EQ(idsOf(sets.hitTestLines), QStringList({"w"}));
}

TEST(BlueprintCanvasConnectionLinesTest, VisibilityGrowsTheEndsBy240AcrossAnd100Down) {
  // The grown box covers x -240 to 340 and y -100 to 100. A rect starting at 339 overlaps it by
  // one, while one starting at 340 merely touches it, which does not count.
  const CanvasConnectionLine line = wireLine("w", QPointF(0, 0), QPointF(100, 0));
  EXPECT_TRUE(isLineVisible(line, QRectF(339, 0, 10, 10)));
  EXPECT_FALSE(isLineVisible(line, QRectF(340, 0, 10, 10)));
  EXPECT_TRUE(isLineVisible(line, QRectF(0, 99, 10, 10)));
  EXPECT_FALSE(isLineVisible(line, QRectF(0, 100, 10, 10)));
}

// QPainterPath stores a cubic as three elements, two control points and the end. One curve
// therefore gives 4 points with the opening move, and two joined curves give 7.
std::vector<QPointF> pathPoints(const QPainterPath& path) {
  std::vector<QPointF> points;
  for (int i = 0; i < path.elementCount(); ++i) points.emplace_back(path.elementAt(i));
  return points;
}

TEST(BlueprintCanvasConnectionLinesTest, CurveShapeFollowsWhereTheTargetLies) {
  struct Case {
    const char* name;
    QPointF start, end;
    std::vector<QPointF> points;  // move, then the cubic control and end points
  };
  // The path starts 13 right of the output anchor and ends 13 left of the input anchor, so 215
  // becomes 228 and 413 becomes 400. A target behind needs two cubics. When it is exactly level
  // they meet out to the right at x 521; one pixel lower they meet halfway, at (256.5, 50.5). The
  // last two cases thus pin the switch between the two shapes.
  const Case cases[] = {
      // Output anchor of a node at x 0, input anchor of one at x 400: k = 72.
      {"right", {215, 47}, {413, 47}, {{228, 47}, {300, 47}, {328, 47}, {400, 47}}},
      {"level behind",
       {400, 50},
       {113, 50},
       {{413, 50}, {439, 50}, {521, 50}, {521, 50}, {461.6, 50}, {34, 50}, {100, 50}}},
      {"one lower behind",
       {400, 50},
       {113, 51},
       {{413, 50}, {461, 50}, {461, 34.3}, {256.5, 50.5}, {52, 66.7}, {52, 51}, {100, 51}}},
  };
  for (const Case& c : cases) {
    const auto points = pathPoints(buildBlueprintConnectionPath(c.start, c.end));
    // This has to stop the test on a mismatch, because the loop below indexes both lists by the
    // same count.
    ASSERT_EQ(points.size(), c.points.size()) << c.name;
    for (size_t i = 0; i < points.size(); ++i) {
      EXPECT_NEAR(points[i].x(), c.points[i].x(), 1e-9) << c.name << " point " << i;
      EXPECT_NEAR(points[i].y(), c.points[i].y(), 1e-9) << c.name << " point " << i;
    }
  }
}

// Pixels along a horizontal 60-long curve drawn dashed at `phase`.
std::vector<bool> dashPixels(double phase) {
  QImage image(64, 6, QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  {
    // The inner block ends the painter before the pixels are read back.
    QPainter painter(&image);
    painter.setPen(QPen(Qt::white, 2));
    QPainterPath path(QPointF(0, 3));
    path.lineTo(60, 3);
    drawConnectionCurve(painter, path, true, phase);
  }
  std::vector<bool> on;
  // The 2 wide pen centred on y 3 covers rows 2 and 3, so row 3 tells dash from gap.
  for (int x = 0; x < 60; ++x) on.push_back(qAlpha(image.pixel(x, 3)) > 128);
  return on;
}

TEST(BlueprintCanvasConnectionLinesTest, DashesAreSevenOnFiveOffShiftedByThePhase) {
  struct Case {
    double phase;
    std::vector<int> on, off;
  };
  // At phase 0 the dashes cover 0 to 7 and 12 to 19. Phase -3 moves them to 3 to 10 and 15 to 22.
  // Phase 24 is two whole periods of 12 and looks like 0, and a phase that is not a number is
  // drawn like 0 too.
  const Case cases[] = {
      {0, {1, 5, 13, 18}, {8, 10, 20, 22}},
      {-3, {4, 8, 16, 20}, {1, 11, 13, 23}},  // dashes moved 3 towards the end
      {24, {1, 5, 13, 18}, {8, 10, 20, 22}},
      {std::nan(""), {1, 5, 13, 18}, {8, 10, 20, 22}},
  };
  for (const Case& c : cases) {
    const auto pixels = dashPixels(c.phase);
    for (int x : c.on) EXPECT_TRUE(pixels[static_cast<size_t>(x)]) << c.phase << " at " << x;
    for (int x : c.off) EXPECT_FALSE(pixels[static_cast<size_t>(x)]) << c.phase << " at " << x;
  }
}

TEST(BlueprintCanvasConnectionLinesTest, DashTickerSlowsDownAsMoreWiresFlow) {
  // The pairs sit on both sides of the steps at 24, 60 and 120 wires, and the interval in
  // milliseconds grows with the count.
  const std::pair<int, qint64> cases[] = {{0, 33},  {23, 33}, {24, 40},  {59, 40},
                                          {60, 50}, {119, 50}, {120, 66}, {400, 66}};
  for (auto [count, interval] : cases) EXPECT_EQ(DashFlowTicker::intervalForCount(count), interval) << count;
}

TEST(BlueprintCanvasConnectionLinesTest, DashTickerTicksOnTheSchedulerAndResumesWhereItPaused) {
  ManualScheduler time;
  // The one manual object fills both arguments, so advance moves the time that is read and the
  // ticks together.
  DashFlowTicker ticker(time, time);
  Lifetime lifetime;
  int ticks = 0;
  ticker.ticks().subscribe([&] { ++ticks; }, lifetime);

  // Ten wires give 33 ms ticks, which fall at 33, 66 and 99 within the first 100 ms. The elapsed
  // time comes from the clock and not from the tick count, so it is 0.1 and not 0.099.
  ticker.setActive(true, 10);
  time.advance(100);
  EXPECT_EQ(ticks, 3);
  EXPECT_DOUBLE_EQ(ticker.elapsedSeconds(), 0.1);

  // The 500 ms spent paused must not enter the elapsed time, or the dashes would jump on resuming.
  ticker.setActive(false);
  time.advance(500);
  EXPECT_EQ(ticks, 3);
  EXPECT_DOUBLE_EQ(ticker.elapsedSeconds(), 0.1);

  ticker.setActive(true, 30);  // 40 ms ticks from here
  EXPECT_EQ(ticker.intervalMs(), 40);
  // Two more ticks, at 40 and 80 ms, and 0.08 s added to the 0.1 kept from before the pause.
  time.advance(80);
  EXPECT_EQ(ticks, 5);
  EXPECT_DOUBLE_EQ(ticker.elapsedSeconds(), 0.18);
}

TEST(BlueprintCanvasConnectionLinesTest, ARunningDashTickerStopsItsTimerWhenDestroyed) {
  // The ticker below is a temporary, destroyed at the end of its statement while its timer is
  // still running.
  ManualScheduler time;
  { DashFlowTicker(time, time).setActive(true, 1); }
  time.advance(200);  // the timer must not call into the gone ticker
  EXPECT_EQ(time.pendingCount(), 0u);
}

// ---- Painter -----------------------------------------------------------------

QImage paintLines(const BlueprintCanvasFrame& frame, BlueprintConnectionPainter& painter, QPointF dragOffset,
                  const QSet<QString>& dragIds, double elapsed) {
  // White wires on black let the tests read one colour channel to see whether a wire is there.
  QImage image(400, 200, QImage::Format_ARGB32);
  image.fill(Qt::black);
  QPainter p(&image);
  painter.paint(p, frame, dragOffset, dragIds, elapsed);
  return image;
}

TEST(BlueprintCanvasConnectionPainterTest, FlowingDashesMoveWithTheTickerTime) {
  BlueprintCanvasFrame frame;
  CanvasConnectionLine line = wireLine("w", QPointF(20, 100.5), QPointF(380, 100.5));
  line.highlighted = line.dashed = line.animated = true;
  frame.lineSets.animatedLines.push_back(line);
  BlueprintConnectionPainter painter;
  // The dashes travel 42 pixels a second: 3 / 42 s shifts them by 3 pixels, and 12 / 42 s by a
  // full period of 7 on and 5 off, which gives the same image. The one painter draws all three
  // images, so nothing it keeps from an earlier time may show in a later one.
  const QImage still = paintLines(frame, painter, {}, {}, 0);
  EXPECT_NE(paintLines(frame, painter, {}, {}, 3.0 / 42), still);
  EXPECT_EQ(paintLines(frame, painter, {}, {}, 12.0 / 42), still);  // one whole dash period later
}

TEST(BlueprintCanvasConnectionPainterTest, WiresOfDraggedNodesFollowTheDragOffset) {
  BlueprintCanvasFrame frame;
  frame.lineSets.draggingLines.push_back(wireLine("w", QPointF(20, 40.5), QPointF(380, 40.5)));
  CanvasConnectionLine still = wireLine("s", QPointF(20, 20.5), QPointF(380, 20.5));
  // Both ends are moved to a node that is not dragged at first, so the offset must leave this wire
  // alone.
  still.fromNodeId = still.toNodeId = QStringLiteral("c");
  frame.lineSets.staticLines.push_back(still);
  BlueprintConnectionPainter painter;
  auto lit = [](const QImage& image, int x, int y) { return qRed(image.pixel(x, y)) > 60; };
  const QImage before = paintLines(frame, painter, {}, {"a", "b"}, 0);
  EXPECT_TRUE(lit(before, 200, 40));
  EXPECT_TRUE(lit(before, 200, 20));
  // The frame is unchanged and still holds the old positions; the offset alone takes the wire from
  // y 40 to 140.
  const QImage moved = paintLines(frame, painter, QPointF(0, 100), {"a", "b"}, 0);
  EXPECT_FALSE(lit(moved, 200, 40));
  EXPECT_TRUE(lit(moved, 200, 140));
  EXPECT_TRUE(lit(moved, 200, 20));  // the wire between still nodes stays
  // A node of a still wire joins the drag before the frame is rebuilt: it moves too.
  const QImage joined = paintLines(frame, painter, QPointF(0, 100), {"a", "b", "c"}, 0);
  // The wire is still in the static set, so the painter has to compare its ends with the drag ids
  // at paint time and not rely on the set it was sorted into.
  EXPECT_FALSE(lit(joined, 200, 20));
  EXPECT_TRUE(lit(joined, 200, 120));
}

}  // namespace
}  // namespace kw::test
