/*
 * Drives the scene limits with hand-built scenes and compares what comes out with exact
 * expectations. A scene goes into Limits::apply, which answers with a scene and a trim record; the
 * tests read the surviving items from the one and the counts and report text from the other.
 * Several tests compare pointers too, since a scene, node or list that needs no change is expected
 * to come back as the same object. Two tests go through the controller instead, where the same
 * report text arrives as captured diagnostics. The report wording is matched word for word, so a
 * change to it must be made here as well.
 */
#include "jov_view_chart/core/visuals/jov_visual_scene_limits.h"

#include "foundation/diagnostics.h"
#include "jov_view_chart/core/visuals/jov_visual_controller.h"
#include "jov_view_chart/visual_scene_fixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

namespace kw {
namespace {

using Limits = JovVisualSceneLimits;
using test::layer;
using test::node;
using test::plotAt;
using test::scene;
using test::sceneOf;

// Opens both the text of trim.describe() and the diagnostics the controller sends, so one constant
// serves the two kinds of check.
const QString kPrefix = QStringLiteral("[chart][visual-scene] limits applied: ");
// NaN compares unequal even to itself, so the tests look at which items survive, or at the default
// put in its place, and don't compare a result with this value.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

JovVisualAnchor at(qint64 i) { return JovVisualAnchor::atIndex(i); }

// Calls make with 0 to n - 1 and turns the vector into a list on return. The number given to make
// is what a test later reads back to tell which items were kept, so make has to store it in the
// item.
template <class T, class Make>
JovVisualList<T> numbered(qint64 n, Make&& make) {
  std::vector<T> items;
  for (qint64 i = 0; i < n; ++i) items.push_back(make(i));
  return items;
}

// The first node of the first layer.
const JovVisualNode& firstNode(const JovVisualScene& s) { return *s.layers.at(0).nodes.at(0); }

// Kind must be the kind the first node was built with, as the pointer from as() is dereferenced
// unchecked. The reference points into the scene, so the scene has to outlive it.
template <class Kind>
const Kind& firstAs(const JovVisualScene& s) {
  return *firstNode(s).as<Kind>();
}

// Reads the index of each anchor without asking whether there is one, so it suits lists built from
// index anchors, not time anchors.
template <class T, class AnchorOf>
std::vector<qint64> anchorNumbers(const JovVisualList<T>& list, AnchorOf&& anchorOf) {
  std::vector<qint64> out;
  for (const T& item : list) out.push_back(*anchorOf(item).index);
  return out;
}

// Both ends are included: range(1, 3) gives 1, 2, 3. A range whose end lies before its start is
// empty.
std::vector<qint64> range(qint64 from, qint64 to) {
  std::vector<qint64> out;
  for (qint64 i = from; i <= to; ++i) out.push_back(i);
  return out;
}

// One row of the cap test: how to build a scene with a given number of entries, and how to read
// back the numbers of those that remain. Entries carry their number as an anchor index, a text or
// an id, whichever the kind offers.
struct CapCase {
  const char* what;
  qint64 cap;
  std::function<JovVisualScenePtr(qint64 count)> make;             // entries numbered 0 to count - 1
  std::function<std::vector<qint64>(const JovVisualScene&)> kept;  // the numbers left
  // Tells which end gives way past the cap. With cap + 1 entries, true expects number 0 to go and
  // false expects number cap to go.
  bool newestKept;
  // The part of the report between "dropped " and the count.
  QString dropped;
};

// A one-node scene whose item list holds the numbered items, by anchor index.
template <class Kind, class T>
CapCase listCase(const char* what, qint64 cap, JovVisualList<T> Kind::*list, std::function<T(qint64)> item,
                 std::function<const JovVisualAnchor&(const T&)> anchorOf, QString dropped) {
  // The lambdas are stored in the case and run after this function has returned, so they capture
  // by value. The list is a pointer to member, which lets one helper fill and read points, spans,
  // lines, levels or boxes alike.
  return {what,
          cap,
          [=](qint64 count) {
            Kind kind;
            kind.*list = numbered<T>(count, item);
            return sceneOf({node("n", kind)});
          },
          [=](const JovVisualScene& s) { return anchorNumbers(firstAs<Kind>(s).*list, anchorOf); },
          true,
          dropped};
}

// Checks both sides of each cap: exactly at it nothing may change, and one entry more must cost
// exactly one entry. Item lists give up their oldest entries, while rows, cells, nodes and layers
// give up their last ones.
TEST(JovVisualSceneLimitsTest, EveryCapKeepsItsLimitAndDropsPastIt) {
  // The caps are taken from the constants but the numbers in the report are written out, so
  // raising a limit makes these texts fail until they are updated too.
  const QString points = QStringLiteral("oldest points or spans past 6000 per node");
  const qint64 perNode = Limits::kMaxPointsPerNode;
  const CapCase cases[] = {
      listCase<JovVisualPlotNode, JovVisualValuePoint>(
          "plot points", perNode, &JovVisualPlotNode::points,
          [](qint64 i) {
            return JovVisualValuePoint{at(i), 1.0};
          },
          [](const auto& p) -> const JovVisualAnchor& { return p.anchor; }, points),
      listCase<JovVisualFillNode, JovVisualFillPoint>(
          "fill points", perNode, &JovVisualFillNode::points,
          [](qint64 i) {
            return JovVisualFillPoint{at(i), 2, 1};
          },
          [](const auto& p) -> const JovVisualAnchor& { return p.anchor; }, points),
      listCase<JovVisualBarColorNode, JovVisualBarColorPoint>(
          "bar colour points", perNode, &JovVisualBarColorNode::points,
          [](qint64 i) { return JovVisualBarColorPoint{at(i)}; },
          [](const auto& p) -> const JovVisualAnchor& { return p.anchor; }, points),
      listCase<JovVisualBackgroundNode, JovVisualBackgroundSpan>(
          "background spans", perNode, &JovVisualBackgroundNode::spans,
          [](qint64 i) {
            // Start and end share an index, so a span has one number, and the start is enough to
            // read it back.
            return JovVisualBackgroundSpan{at(i), at(i)};
          },
          [](const auto& s) -> const JovVisualAnchor& { return s.start; }, points),
      listCase<JovVisualLineNode, JovVisualLineSegment>(
          "line segments", perNode, &JovVisualLineNode::lines,
          [](qint64 i) { return JovVisualLineSegment{.start = at(i), .end = at(i)}; },
          [](const auto& s) -> const JovVisualAnchor& { return s.start; }, points),
      listCase<JovVisualLevelNode, JovVisualLevelLine>(
          "level lines", perNode, &JovVisualLevelNode::levels,
          [](qint64 i) { return JovVisualLevelLine{.start = at(i)}; },
          [](const auto& l) -> const JovVisualAnchor& { return *l.start; }, points),
      listCase<JovVisualBoxNode, JovVisualBoxItem>(
          "boxes", perNode, &JovVisualBoxNode::boxes,
          [](qint64 i) { return JovVisualBoxItem{.left = at(i), .right = at(i)}; },
          [](const auto& b) -> const JovVisualAnchor& { return b.left; }, points),
      listCase<JovVisualTextShapeNode, JovVisualTextShapeItem>(
          "text-shape items", Limits::kMaxTextShapeItemsPerNode, &JovVisualTextShapeNode::items,
          [](qint64 i) { return JovVisualTextShapeItem{at(i)}; },
          [](const auto& t) -> const JovVisualAnchor& { return t.anchor; },
          QStringLiteral("oldest text-shape items past 3000 per node")),
      {"table rows", Limits::kMaxTableRows,
       [](qint64 n) {
         JovVisualTableNode table;
         // Rows have no anchor, so the row number travels as the text of its single cell and is
         // parsed again when the kept rows are read.
         for (qint64 i = 0; i < n; ++i) table.rows.push_back({{{QString::number(i)}}});
         return sceneOf({node("n", table)});
       },
       [](const JovVisualScene& s) {
         std::vector<qint64> out;
         for (const auto& row : firstAs<JovVisualTableNode>(s).rows) out.push_back(row.cells.at(0).text.toLongLong());
         return out;
       },
       false, QStringLiteral("table rows past 12")},
      {"table cells", Limits::kMaxTableCellsPerRow,
       [](qint64 n) {
         JovVisualTableRow row;
         // All cells go in one row, because this cap holds per row; the row cap is not reached.
         for (qint64 i = 0; i < n; ++i) row.cells.push_back({QString::number(i)});
         return sceneOf({node("n", JovVisualTableNode{.rows = {row}})});
       },
       [](const JovVisualScene& s) {
         std::vector<qint64> out;
         for (const auto& cell : firstAs<JovVisualTableNode>(s).rows.at(0).cells) out.push_back(cell.text.toLongLong());
         return out;
       },
       false, QStringLiteral("table cells past 12 per row")},
      {"nodes over all layers", Limits::kMaxNodes,
       [](qint64 n) {
         // The first 100 nodes go in one layer and the rest in another, so a cap counted per layer
         // would fail here: with 301 nodes the layers hold 100 and 201, each below 300, and still
         // one node must go.
         std::vector<JovVisualNodePtr> first, second;
         for (qint64 i = 0; i < n; ++i)
           (i < 100 ? first : second).push_back(node(QString::number(i), plotAt({{i, 1.0}})));
         return scene({layer("a", first), layer("b", second)});
       },
       [](const JovVisualScene& s) {
         std::vector<qint64> out;
         for (const auto& l : s.layers) {
           for (const auto& n : l.nodes) out.push_back(n->id().toLongLong());
         }
         return out;
       },
       false, QStringLiteral("nodes past 300")},
      {"layers", Limits::kMaxLayers,
       [](qint64 n) {
         std::vector<JovVisualLayer> layers;
         // The layers hold no nodes at all, so it is the number of layers that is capped here,
         // whatever they contain.
         for (qint64 i = 0; i < n; ++i) layers.push_back(layer(QString::number(i), {}));
         return scene(std::move(layers));
       },
       [](const JovVisualScene& s) {
         std::vector<qint64> out;
         for (const auto& l : s.layers) out.push_back(l.id.toLongLong());
         return out;
       },
       false, QStringLiteral("layers past 300")},
  };
  for (const CapCase& c : cases) {
    // Kept in a variable so that the result can be compared with it by pointer: an untouched scene
    // is handed back, not an equal copy.
    const JovVisualScenePtr atCap = c.make(c.cap);
    const Limits::Result within = Limits::apply(atCap);
    EXPECT_EQ(within.scene, atCap) << c.what << ": a scene at the cap passes as it is";
    EXPECT_FALSE(within.trim.any()) << c.what;

    const Limits::Result past = Limits::apply(c.make(c.cap + 1));
    // For plot points 6001 items numbered 0 to 6000 must leave 1 to 6000; for table rows 13
    // numbered 0 to 12 must leave 0 to 11. Comparing the numbers also proves that the order is
    // kept.
    EXPECT_EQ(c.kept(*past.scene), c.newestKept ? range(1, c.cap) : range(0, c.cap - 1)) << c.what;
    // Comparing the whole text shows that the one cap is reported with a count of 1 and that no
    // other limit was reached along the way.
    EXPECT_EQ(past.trim.describe(), kPrefix + QStringLiteral("dropped ") + c.dropped + QStringLiteral(": 1")) << c.what;
  }
}

TEST(JovVisualSceneLimitsTest, DropsNonFiniteValuesAndFarAnchorsOnly) {
  // The limit itself is still allowed, on both sides of zero; one step further is too far.
  const qint64 far = Limits::kMaxAnchorIndex;
  // Each kind of item list gets at least one item that must go, mixed with good ones where the
  // neighbours matter. No item breaks both rules, so the two counts at the end can be added up by
  // hand.
  const JovVisualScenePtr s = sceneOf({
      node("plot", JovVisualPlotNode{.points = {{at(0), 1.0},
                                                {at(1), kNaN},
                                                {at(2), kInf},
                                                {at(3), 2.0},
                                                {at(far), 3.0},
                                                {at(far + 1), 4.0},
                                                {at(-far - 1), 5.0},
                                                {JovVisualAnchor::atTime(std::numeric_limits<qint64>::max()), 6.0}}}),
      node("line", JovVisualLineNode{.lines = {{.start = at(0), .end = at(1), .startValue = kNaN},
                                               {.start = at(0), .end = at(far + 1)},
                                               {.start = at(-far), .end = at(far)}}}),
      node("level",
           JovVisualLevelNode{.levels = {{.value = 1.0, .end = at(far + 1)}, {.value = -kInf}, {.value = 2.0}}}),
      node("fill", JovVisualFillNode{.points = {{at(0), 1.0, -kInf}, {at(1), 2.0, 1.0}}}),
      node("box", JovVisualBoxNode{.boxes = {{.left = at(0), .right = at(1), .top = kNaN}}}),
      node("text", JovVisualTextShapeNode{.items = {{.anchor = at(0), .value = kInf}, {.anchor = at(far + 1)}}}),
      node("bars", JovVisualBarColorNode{.points = {{at(-far - 1)}, {at(3)}}}),
      node("background", JovVisualBackgroundNode{.spans = {{at(0), at(far + 1)}}}),
  });
  const Limits::Result r = Limits::apply(s);
  // Nodes are read by position below. That works because a node that loses all its items stays in
  // its layer with an empty list.
  const auto& nodes = r.scene->layers.at(0).nodes;
  std::vector<double> plotValues;
  for (const auto& p : nodes[0]->as<JovVisualPlotNode>()->points) plotValues.push_back(p.value);
  // The point at the limit (3.0) stays. So does the point with the largest possible time (6.0), as
  // the distance rule is about candle indexes and not about times.
  EXPECT_EQ(plotValues, (std::vector<double>{1.0, 2.0, 3.0, 6.0}));
  ASSERT_EQ(nodes[1]->as<JovVisualLineNode>()->lines.size(), 1u);
  // The surviving line runs from -far to far, so both ends may sit on the limit. The other two
  // each had one bad end or value, which is enough to drop the whole segment.
  EXPECT_EQ(nodes[1]->as<JovVisualLineNode>()->lines[0].end, at(far));
  ASSERT_EQ(nodes[2]->as<JovVisualLevelNode>()->levels.size(), 1u);
  EXPECT_EQ(nodes[2]->as<JovVisualLevelNode>()->levels[0].value, 2.0);
  // A fill point with one finite and one infinite value is dropped as a whole, not kept with half
  // its band.
  EXPECT_EQ(nodes[3]->as<JovVisualFillNode>()->points.size(), 1u);
  EXPECT_TRUE(nodes[4]->as<JovVisualBoxNode>()->boxes.empty());
  EXPECT_TRUE(nodes[5]->as<JovVisualTextShapeNode>()->items.empty());
  EXPECT_EQ(nodes[6]->as<JovVisualBarColorNode>()->points.size(), 1u);
  EXPECT_TRUE(nodes[7]->as<JovVisualBackgroundNode>()->spans.empty());
  // Non-finite: two plot points and one line, level, fill point, box and text item make 7. Too
  // far: two plot points and one line, level, text item, bar colour and background span make 7.
  EXPECT_EQ(r.trim.describe(), kPrefix + QStringLiteral("dropped items with non-finite values: 7, items anchored past "
                                                        "100000000 candles: 7"));
}

// One set of numbers is tried both as a line width and as a marker size, since the two have
// different upper bounds and different defaults.
TEST(JovVisualSceneLimitsTest, ClampsWidthsAndMarkerSizesAndResetsNonFiniteStyleNumbers) {
  struct Case {
    double given;
    double width;  // as a line width
    double size;   // as a marker size
  };
  // Widths end at 20 and sizes at 64, so 20.5 is cut as a width but stands as a size. Negative
  // numbers become 0. NaN and infinity are not clamped to a bound but replaced by the default, 1
  // for a width and 10 for a size.
  const Case cases[] = {
      {-1.0, 0.0, 0.0},   {0.0, 0.0, 0.0},    {20.0, 20.0, 20.0}, {20.5, 20.0, 20.5},
      {64.0, 20.0, 64.0}, {64.5, 20.0, 64.0}, {kNaN, 1.0, 10.0},  {kInf, 1.0, 10.0},
  };
  for (const Case& c : cases) {
    const Limits::Result r = Limits::apply(sceneOf({
        node("line", JovVisualLineNode{.lines = {{.start = at(0), .end = at(1), .lineWidth = c.given}}}),
        node("text", JovVisualTextShapeNode{.items = {{.anchor = at(0), .size = c.given}}}),
    }));
    const auto& nodes = r.scene->layers.at(0).nodes;
    EXPECT_EQ(nodes[0]->as<JovVisualLineNode>()->lines[0].lineWidth, c.width) << c.given;
    EXPECT_EQ(nodes[1]->as<JovVisualTextShapeNode>()->items[0].size, c.size) << c.given;
  }

  // Covers the remaining style fields, one bad number in each. The plot node has no points, which
  // shows that a node's own fields are checked even when its item list is empty.
  const Limits::Result r = Limits::apply(sceneOf({
      node("plot", JovVisualPlotNode{.lineWidth = 25.0, .histBase = kNaN}),
      node("level", JovVisualLevelNode{.levels = {{.lineWidth = 25.0}}}),
      node("box", JovVisualBoxNode{.boxes = {{.left = at(0), .right = at(0), .borderWidth = 25.0}}}),
      node("text", JovVisualTextShapeNode{.items = {{.anchor = at(0),
                                                     .borderWidth = 25.0,
                                                     .barBodyOutsideFraction = kNaN,
                                                     .rotationRadians = kInf,
                                                     .yOffsetPx = -kInf}}}),
  }));
  const auto& nodes = r.scene->layers.at(0).nodes;
  EXPECT_EQ(nodes[0]->as<JovVisualPlotNode>()->lineWidth, 20.0);
  EXPECT_EQ(nodes[0]->as<JovVisualPlotNode>()->histBase, 0.0);
  EXPECT_EQ(nodes[1]->as<JovVisualLevelNode>()->levels[0].lineWidth, 20.0);
  EXPECT_EQ(nodes[2]->as<JovVisualBoxNode>()->boxes[0].borderWidth, 20.0);
  // A non-finite style number is reset and the item stays, unlike a non-finite value or price,
  // which costs the item.
  const JovVisualTextShapeItem& item = nodes[3]->as<JovVisualTextShapeNode>()->items[0];
  EXPECT_EQ(item.borderWidth, 20.0);
  EXPECT_EQ(item.barBodyOutsideFraction, 0.0);
  EXPECT_EQ(item.rotationRadians, 0.0);
  EXPECT_EQ(item.yOffsetPx, 0.0);
  // Four widths of 25 (plot line, level line, box border, text border) and four resets (histogram
  // base, outside fraction, rotation, vertical offset).
  EXPECT_EQ(r.trim.describe(),
            kPrefix + QStringLiteral("set widths to 0-20 px: 4, non-finite style numbers to their defaults: 4"));
}

// Goes through the controller, to show that what it stores and the pane count it reports both come
// from the limited scene.
TEST(JovVisualSceneLimitsTest, IndicatorPanesStopAtSeven) {
  JovVisualController controller;
  // Has to exist before setScene is called, as the report is sent during that call.
  CapturedDiagnostics captured;
  const auto on = [](std::optional<int> pane) {
    // The id is the pane number, so the kept nodes can be named in one list; a node without a pane
    // number gets the id -99.
    return node(QString::number(pane.value_or(-99)), JovVisualPlotNode{},
                {.pane = JovVisualPaneTarget::indicator(pane)});
  };
  controller.setScene(sceneOf({on(7), on(8), on(100), on(std::nullopt), on(-1)}));
  // Pane 7 is the last one allowed, so 8 and 100 go. A missing pane number and -1 are not past the
  // limit and stay, in their old order.
  EXPECT_EQ(test::idsOf(controller.scene()->layers[0].nodes), (QStringList{"7", "-99", "-1"}));
  // Panes are counted from 0, so pane 7 needs eight of them. Had the node on pane 100 been
  // counted, this would be 101.
  EXPECT_EQ(controller.requiredIndicatorPaneCount(), 8);
  EXPECT_EQ(captured.lines(), QStringList{kPrefix + QStringLiteral("dropped nodes on indicator panes past 7: 2")});
}

TEST(JovVisualSceneLimitsTest, PlainTextStripsControlAndBidiCharacters) {
  // Takes two of the 256 places, as the length is counted in UTF-16 units. Its front() is the
  // first half of the pair on its own.
  const QString emoji = QString::fromUtf8("\xF0\x9F\x9A\x80");  // one surrogate pair
  struct Case {
    QString given;
    QString expected;
  };
  // Newlines stay while tabs, carriage returns and the other control characters go. Removal comes
  // before the length cut: ten bidi characters and 256 letters leave all 256 letters. The cut must
  // not split a pair: 255 letters and the emoji make 257 units, so the emoji goes whole, while 254
  // letters and the emoji fit exactly. A lone first half is removed from the 256th place but left
  // alone at the 255th.
  const Case cases[] = {
      {QStringLiteral("Buy"), QStringLiteral("Buy")},
      {QString::fromUtf8("买入 信号"), QString::fromUtf8("买入 信号")},
      {QStringLiteral("two\nlines"), QStringLiteral("two\nlines")},
      {QStringLiteral("tab\there\r\n"), QStringLiteral("tabhere\n")},
      {QStringLiteral("nul") + QChar(0) + QStringLiteral(" del") + QChar(0x7F) + QStringLiteral(" c1") + QChar(0x85),
       QStringLiteral("nul del c1")},
      {QString::fromUtf16(u"\u202Egnp.exe\u202C"), QStringLiteral("gnp.exe")},
      {QString::fromUtf16(u"\u202A\u202B\u202D x \u2066\u2067\u2068\u2069"), QStringLiteral(" x ")},
      {QString::fromUtf16(u"\u200Emarks\u200F\u061C"), QStringLiteral("marks")},
      {QString(300, QLatin1Char('a')), QString(256, QLatin1Char('a'))},
      {QString(255, QLatin1Char('a')) + emoji, QString(255, QLatin1Char('a'))},
      {QString(254, QLatin1Char('a')) + emoji + QStringLiteral("b"), QString(254, QLatin1Char('a')) + emoji},
      {QString(255, QLatin1Char('a')) + emoji.front(), QString(255, QLatin1Char('a'))},
      {QString(254, QLatin1Char('a')) + emoji.front(), QString(254, QLatin1Char('a')) + emoji.front()},
      {QString(10, QChar(0x202E)) + QString(256, QLatin1Char('a')), QString(256, QLatin1Char('a'))},
  };
  for (const Case& c : cases) EXPECT_EQ(Limits::plainText(c.given), c.expected) << c.given.toStdString();
}

// Puts the same unclean text in each text field that is shown. A new text field on a node or layer
// needs a place here and one more in the count.
TEST(JovVisualSceneLimitsTest, EveryShownTextOfTheSceneIsMadePlain) {
  // Has a bidi override in front and a control character behind. Both go, yet it counts as one
  // text, since the report counts texts and not characters.
  const QString evil = QString::fromUtf16(u"\u202Etxe") + QChar(0x07);
  const QString plain = QStringLiteral("txe");
  JovVisualLayer labelled =
      layer("a", {
                     node("level", JovVisualLevelNode{.levels = {{.label = evil}}}),
                     node("box", JovVisualBoxNode{.boxes = {{.left = at(0), .right = at(0), .text = evil}}}),
                     node("text", JovVisualTextShapeNode{.items = {{.anchor = at(0), .icon = evil, .text = evil}}}),
                     node("table", JovVisualTableNode{.rows = {{{{evil}, {QStringLiteral("ok")}}}}, .title = evil}),
                 });
  labelled.label = evil;
  JovVisualLayer unlabelled = layer("b", {});
  // Consists of a single direction mark, so nothing is left after cleaning.
  unlabelled.label = QString::fromUtf16(u"\u200E");

  const Limits::Result r = Limits::apply(scene({labelled, unlabelled}));
  const JovVisualLayer& out = r.scene->layers[0];
  EXPECT_EQ(out.label, plain);
  EXPECT_EQ(r.scene->layers[1].label, std::nullopt) << "a label that cleans to nothing is absent";
  EXPECT_EQ(out.nodes[0]->as<JovVisualLevelNode>()->levels[0].label, plain);
  EXPECT_EQ(out.nodes[1]->as<JovVisualBoxNode>()->boxes[0].text, plain);
  const JovVisualTextShapeItem& item = out.nodes[2]->as<JovVisualTextShapeNode>()->items[0];
  EXPECT_EQ(item.icon, plain);
  EXPECT_EQ(item.text, plain);
  const JovVisualTableNode& table = *out.nodes[3]->as<JovVisualTableNode>();
  EXPECT_EQ(table.title, plain);
  EXPECT_EQ(table.rows[0].cells[0].text, plain);
  // The neighbour in the same row was plain already; it comes through unchanged and is not
  // counted.
  EXPECT_EQ(table.rows[0].cells[1].text, QStringLiteral("ok"));
  // Two layer labels, the level label, the box text, the icon and text of the shape, the table
  // title and one cell make 8.
  EXPECT_EQ(r.trim.describe(),
            kPrefix + QStringLiteral("texts made plain (control or bidi characters, longer than 256): 8"));
}

// A placement is matched against known words after trimming and lower-casing, so " Above " becomes
// "above". An unknown word such as "sideways" becomes no placement at all, and the item itself
// stays.
TEST(JovVisualSceneLimitsTest, PlacementTextsKeepOnlyTheirWordsTrimmedAndLowerCased) {
  const Limits::Result r = Limits::apply(
      sceneOf({node("text", JovVisualTextShapeNode{.items = {{.anchor = at(0),
                                                              .barBodyPlacement = QStringLiteral(" Above "),
                                                              .barBodyHorizontalPlacement = QStringLiteral("sideways"),
                                                              .barExtremaPlacement = QStringLiteral("below")}}})}));
  const JovVisualTextShapeItem& item = firstAs<JovVisualTextShapeNode>(*r.scene).items[0];
  EXPECT_EQ(item.barBodyPlacement, QStringLiteral("above"));
  EXPECT_EQ(item.barBodyHorizontalPlacement, std::nullopt);
  EXPECT_EQ(item.barExtremaPlacement, QStringLiteral("below"));
  // The item did change here, so an empty trim record does not mean that the scene came back
  // untouched; only the pointer comparison tells that.
  EXPECT_FALSE(r.trim.any()) << "normalising a placement is not a trim";
}

TEST(JovVisualSceneLimitsTest, UnchangedNodesAndListsKeepTheirIdentity) {
  const JovVisualNodePtr fine = node("fine", plotAt({{0, 1.0}, {1, 2.0}}));
  // Its width is past the limit of 20 while its points are fine, so just one field has to change.
  const JovVisualNodePtr wide = node("wide", JovVisualPlotNode{.points = {{at(0), 1.0}}, .lineWidth = 99.0});
  const Limits::Result r = Limits::apply(sceneOf({fine, wide}));
  const auto& nodes = r.scene->layers[0].nodes;
  EXPECT_EQ(nodes[0], fine);
  // The given node must not be edited in place, as other scenes may hold it; the change goes into
  // a new node.
  EXPECT_NE(nodes[1], wide);
  // The new node still carries the same point list, by identity and not just by content, so
  // clamping a width does not make the list look new.
  EXPECT_EQ(nodes[1]->as<JovVisualPlotNode>()->points.identity(), wide->as<JovVisualPlotNode>()->points.identity());
  EXPECT_EQ(nodes[1]->id(), QStringLiteral("wide"));
}

// A scene the limits change in one place, in its first, a middle or its last
// layer (a label cleaned, a node changed, a null node dropped), keeps every
// other layer and node as it was, in order; one they do not change is
// handed back itself.
TEST(JovVisualSceneLimitsTest, AChangeInOneLayerKeepsTheOthersAsTheyWere) {
  const JovVisualNodePtr fine = node("fine", plotAt({{0, 1.0}}));
  const JovVisualNodePtr other = node("other", plotAt({{1, 2.0}}));
  const JovVisualNodePtr wide = node("wide", JovVisualPlotNode{.points = {{at(0), 1.0}}, .lineWidth = 99.0});
  // none is the control case: the very same layers without a change must give back the scene that
  // went in.
  enum class Change { none, label, node, nullNode };
  for (const Change change : {Change::none, Change::label, Change::node, Change::nullNode}) {
    for (size_t changed = 0; changed < 3; ++changed) {
      SCOPED_TRACE(testing::Message() << int(change) << " in layer " << changed);
      std::vector<JovVisualLayer> layers;
      for (size_t i = 0; i < 3; ++i) {
        JovVisualLayer l = layer(QString::number(i), {fine, other}, int(i));
        l.label = QStringLiteral("label");
        if (i == changed && change == Change::label)
          l.label = QStringLiteral("lab") + QChar(0x07) + QStringLiteral("el");
        // Goes between the two good nodes, so that front() and back() below still name them and a
        // wrong order would show.
        if (i == changed && change == Change::node) l.nodes.insert(l.nodes.begin() + 1, wide);
        // A null node is allowed in the input and has to be gone from the result, leaving the two
        // good nodes.
        if (i == changed && change == Change::nullNode) l.nodes.insert(l.nodes.begin() + 1, nullptr);
        layers.push_back(std::move(l));
      }
      const JovVisualScenePtr given = scene(layers);
      const Limits::Result r = Limits::apply(given);
      if (change == Change::none) {
        EXPECT_EQ(r.scene, given);
        continue;
      }
      // Stops the test before the layers are read by position, where a missing one would be an
      // access past the end.
      ASSERT_EQ(r.scene->layers.size(), 3u);
      for (size_t i = 0; i < 3; ++i) {
        const JovVisualLayer& out = r.scene->layers[i];
        EXPECT_EQ(out.id, QString::number(i));
        EXPECT_EQ(out.zIndex, int(i));
        // Holds for the cleaned label too: without its control character it reads the same as the
        // others.
        EXPECT_EQ(out.label, QStringLiteral("label"));
        // Only the inserted wide node is still there afterwards, giving three nodes; the null node
        // was dropped, which leaves two.
        const bool widened = i == changed && change == Change::node;
        ASSERT_EQ(out.nodes.size(), widened ? 3u : 2u);
        EXPECT_EQ(out.nodes.front(), fine);
        EXPECT_EQ(out.nodes.back(), other);
        if (widened) {
          EXPECT_EQ(out.nodes[1]->as<JovVisualPlotNode>()->lineWidth, Limits::kMaxWidth);
        }
      }
    }
  }
}

// A node that passed once passes again without a walk; a node the limits
// change is changed (and counted) in every scene that holds it, and the
// node cap still counts the nodes that passed before.
TEST(JovVisualSceneLimitsTest, NodesThatPassedAreTakenAgainAndCapsStillHold) {
  const JovVisualNodePtr fine = node("fine", plotAt({{0, 1.0}, {1, 2.0}}));
  const JovVisualNodePtr wide = node("wide", JovVisualPlotNode{.points = {{at(0), 1.0}}, .lineWidth = 99.0});
  // Both rounds use the same two nodes in a new scene. The second must clamp and count the wide
  // node again, because the first left the given node as it was.
  for (int round = 0; round < 2; ++round) {
    const Limits::Result r = Limits::apply(sceneOf({fine, wide}));
    ASSERT_EQ(r.scene->layers[0].nodes.size(), 2u);
    EXPECT_EQ(r.scene->layers[0].nodes[0], fine) << round;
    EXPECT_EQ(r.scene->layers[0].nodes[1]->as<JovVisualPlotNode>()->lineWidth, Limits::kMaxWidth) << round;
    EXPECT_EQ(r.trim.widthsClamped, 1) << round;
  }
  // The same node 300 times fills the cap, as each place in a layer counts and not each distinct
  // node. The two added after it are past the cap.
  std::vector<JovVisualNodePtr> many(size_t(Limits::kMaxNodes), fine);
  many.push_back(wide);
  many.push_back(fine);
  const Limits::Result capped = Limits::apply(sceneOf(many));
  EXPECT_EQ(qint64(capped.scene->layers[0].nodes.size()), Limits::kMaxNodes);
  EXPECT_EQ(capped.trim.nodesDropped, 2);
  // The wide node was dropped by the cap, so its width is not reported as clamped as well.
  EXPECT_EQ(capped.trim.widthsClamped, 0);
}

// The node cap counts what the chart paints: a node with an empty item list
// (what a cut to the playback window leaves of a node whose items all lie
// outside it) is kept and not counted, but not on an indicator pane, which
// it keeps on the chart, and a table always counts.
TEST(JovVisualSceneLimitsTest, NodesThatDrawNothingAreKeptUncounted) {
  std::vector<JovVisualNodePtr> nodes;
  // One of each kind that has an item list, all on the default pane.
  const std::vector<JovVisualNodePtr> empty = {
      node("plot", JovVisualPlotNode{}),     node("fill", JovVisualFillNode{}),
      node("line", JovVisualLineNode{}),     node("level", JovVisualLevelNode{}),
      node("box", JovVisualBoxNode{}),       node("shape", JovVisualTextShapeNode{}),
      node("bars", JovVisualBarColorNode{}), node("background", JovVisualBackgroundNode{})};
  for (qint64 i = 0; i < Limits::kMaxNodes; ++i) {
    nodes.push_back(node(QString::number(i), plotAt({{i, 1.0}})));
    // Spread among the first drawing nodes, so 308 nodes are given with 300 that count. If the
    // empty ones counted, the cap would be reached early and nodes at the end would be lost.
    if (i < qint64(empty.size())) nodes.push_back(empty[size_t(i)]);
  }
  const Limits::Result within = Limits::apply(sceneOf(nodes));
  EXPECT_FALSE(within.trim.any());
  EXPECT_EQ(within.scene->layers[0].nodes.size(), nodes.size());

  struct Case {
    const char* what;
    JovVisualNodePtr past;
    qint64 dropped;
  };
  // Each is added once the cap is already full. An empty node on the main pane still gets in; the
  // other three would be number 301 and go.
  const Case cases[] = {
      {"an empty node on the main pane", node("p", JovVisualPlotNode{}), 0},
      {"an empty node on an indicator pane", node("p", JovVisualPlotNode{}, {.pane = JovVisualPaneTarget::indicator(0)}),
       1},
      {"a table without rows", node("t", JovVisualTableNode{}), 1},
      {"a node that draws", node("p", plotAt({{0, 1.0}})), 1},
  };
  for (const Case& c : cases) {
    std::vector<JovVisualNodePtr> over = nodes;
    over.push_back(c.past);
    const Limits::Result r = Limits::apply(sceneOf(over));
    EXPECT_EQ(r.trim.nodesDropped, c.dropped) << c.what;
    EXPECT_EQ(qint64(r.scene->layers[0].nodes.size()), qint64(over.size()) - c.dropped) << c.what;
  }
}

// A strategy's scenes come frame after frame: a limit is told the first
// time a scene reaches it, however its counts change in the frames after;
// a limit not reached before is told when first reached, and after a clear
// (the strategy stopped or restarted) every limit is told anew.
TEST(JovVisualSceneLimitsTest, SetSceneTellsEachLimitOnceUntilCleared) {
  JovVisualController controller;
  CapturedDiagnostics captured;
  // Makes one node more than asked for, with the wide one last. At 300 or more it is the one past
  // the cap, so a width is tested with a short frame in which it survives.
  const auto frame = [](qint64 nodes, double width) {
    std::vector<JovVisualNodePtr> all;
    for (qint64 i = 0; i < nodes; ++i) all.push_back(node(QString::number(i), plotAt({{i, 1.0}})));
    all.push_back(node("wide", JovVisualPlotNode{.points = {{at(0), 1.0}}, .lineWidth = width}));
    return sceneOf(all);
  };
  // Fifty frames drop 1 to 50 nodes, and only the first is told. A report keyed on its whole text
  // would be sent again with each new count.
  for (qint64 n = Limits::kMaxNodes; n < Limits::kMaxNodes + 50; ++n) controller.setScene(frame(n, 1.0));
  controller.setScene(frame(10, 1.0));
  // The frame before was within the limits, which does not make the cap news again.
  controller.setScene(frame(Limits::kMaxNodes + 60, 1.0));
  // The first width past the limit, so it is told although the node cap was told earlier; each
  // limit is remembered by itself.
  controller.setScene(frame(10, 30.0));
  controller.setScene(frame(Limits::kMaxNodes + 60, 40.0));
  controller.clear();
  // 301 nodes again, as in the very first frame, and after the clear the same line is expected
  // once more.
  controller.setScene(frame(Limits::kMaxNodes, 1.0));
  EXPECT_EQ(captured.lines(), (QStringList{kPrefix + QStringLiteral("dropped nodes past 300: 1"),
                                           kPrefix + QStringLiteral("set widths to 0-20 px: 1"),
                                           kPrefix + QStringLiteral("dropped nodes past 300: 1")}));
}

}  // namespace
}  // namespace kw
