/*
 * Checks which node, group, wire or port lies under a point, using small scenes built by hand so
 * that the expected distances can be worked out on paper. Node and port tests go through a frame
 * from twoNodeFrame, whose cache holds the nodes, schemas and rects, while group and wire tests
 * pass plain vectors. The order of those lists matters, because it settles overlaps and ties. The
 * case tables put points on both sides of a limit, so a changed radius or a flipped comparison
 * shows up.
 */
#include "pages/blueprint/blueprint_canvas/frame/blueprint_canvas_hit_tests.h"

#include <gtest/gtest.h>

namespace kw::test {
namespace {

BlueprintPortSchemaPtr port(const QString& key) {
  return std::make_shared<const BlueprintPortSchema>(BlueprintPortSchema{.key = key});
}

// The order of the keys sets the rows: for a node at y 0 the port test expects the first port of a
// side at y 47 and the second at y 69.
BlueprintNodeSchemaPtr twoByTwoSchema() {
  auto schema = std::make_shared<BlueprintNodeSchema>();
  schema->id = QStringLiteral("test.two");
  schema->inputs = {port("in1"), port("in2")};
  schema->outputs = {port("out1"), port("out2")};
  return schema;
}

CanvasGroupVisual visual(const QString& id, QRectF rect, bool collapsed = false) {
  CanvasGroupVisual v;
  v.group.id = id;
  v.group.collapsed = collapsed;
  v.rect = rect;
  return v;
}

CanvasConnectionLine line(const QString& id, QPointF start, QPointF end) {
  CanvasConnectionLine l;
  l.id = id;
  l.start = start;
  l.end = end;
  return l;
}

// Nodes "a" at the origin and "b" overlapping its lower right, both with the
// two-by-two schema, as the frame of one build holds them.
BlueprintCanvasFrame twoNodeFrame(double zoom = 1) {
  const BlueprintNodeList nodes = {BlueprintNodeInstance::create("a", "test.two", QPointF(0, 0)),
                                   BlueprintNodeInstance::create("b", "test.two", QPointF(100, 50))};
  BlueprintCanvasFrame frame;
  frame.document = BlueprintDocument::create({.id = "doc", .nodes = nodes});
  auto cache = std::make_shared<BlueprintCanvasBodyCache>();
  // The order of the node list carries over into nodeRects, so "b" comes after "a" and counts as
  // drawn later. The list and the id map get the same rect and must agree on where a node is.
  for (const BlueprintNodePtr& node : nodes) {
    cache->nodesById.insert(node->id(), node);
    cache->schemasByNodeId.insert(node->id(), twoByTwoSchema());
    const QRectF rect(node->position(), QSizeF(kCanvasNodeWidth, 100));
    cache->nodeRects.push_back({node->id(), rect});
    cache->nodeRectById.insert(node->id(), rect);
  }
  frame.cache = cache;
  frame.zoom = zoom;
  return frame;
}

TEST(BlueprintCanvasHitTests, NodesAreHalfOpenAndTheLastDrawnWins) {
  struct Case {
    const char* name;
    QPointF point;
    std::optional<QString> expected;
    QSet<QString> hidden = {};
    QSet<QString> scope = {};
  };
  // "a" covers x 0 to 228 and y 0 to 100, "b" x 100 to 328 and y 50 to 150. The point (150, 80)
  // lies in both, so "a" can win it only when "b" is hidden or out of scope.
  const Case cases[] = {
      {"top-left corner is inside", {0, 0}, "a"},
      {"the overlap goes to the later node", {150, 80}, "b"},
      {"right edge is outside", {228, 10}, std::nullopt},
      {"bottom edge is outside", {10, 100}, std::nullopt},
      {"a hidden node is passed over", {150, 80}, "a", {"b"}},
      {"a node outside the composite scope is passed over", {150, 80}, "a", {}, {"a"}},
  };
  for (const Case& c : cases) {
    BlueprintCanvasFrame frame = twoNodeFrame();
    frame.hiddenNodeIds = c.hidden;
    // An empty scope sets no limit: the cases that leave it empty still find nodes.
    frame.compositeScopeNodeIds = c.scope;
    EXPECT_EQ(hitTestNodeId(frame, c.point), c.expected) << c.name;
  }
}

TEST(BlueprintCanvasHitTests, GroupsTitlesAndEdges) {
  // The groups share the area x 200 to 300, y 100 to 200, where the later one wins. Their right
  // and bottom edges are outside, as with nodes.
  const std::vector<CanvasGroupVisual> visuals = {visual("g1", {0, 0, 300, 200}), visual("g2", {200, 100, 300, 200})};
  EXPECT_EQ(hitTestGroupVisual({250, 150}, visuals)->group.id, "g2");
  EXPECT_EQ(hitTestGroupVisual({0, 0}, visuals)->group.id, "g1");
  EXPECT_FALSE(hitTestGroupVisual({500, 150}, visuals));
  EXPECT_FALSE(hitTestGroupVisual({100, 200}, visuals));

  // The title strip is 32 high and half-open, so 31.9 is on it and 32 is not.
  EXPECT_TRUE(isPointOnCanvasGroupTitle({10, 31.9}, visuals[0]));
  EXPECT_FALSE(isPointOnCanvasGroupTitle({10, 32}, visuals[0]));
  // A group lower than the strip cuts it off at its own height, here 20.
  const CanvasGroupVisual flat = visual("flat", {0, 0, 300, 20});
  EXPECT_TRUE(isPointOnCanvasGroupTitle({10, 19.9}, flat));
  EXPECT_FALSE(isPointOnCanvasGroupTitle({10, 20}, flat));
}

TEST(BlueprintCanvasHitTests, ResizeEdgesReachEightInsideAndOutAndFourteenPastTheCorners) {
  const CanvasGroupVisual group = visual("g", {100, 100, 200, 150});
  struct Case {
    QPointF point;
    bool expected;
  };
  // The group spans x 100 to 300 and y 100 to 250. Both limits are inclusive: x 92 and 108 lie 8
  // either side of the left edge, and (100, 86) lies 14 above the top left corner.
  const Case cases[] = {
      {{92, 150}, true},   {{91.9, 150}, false}, {{108, 150}, true},    {{108.1, 150}, false},
      {{300, 150}, true},  {{100, 86}, true},    {{100, 85.9}, false},  {{200, 258}, true},
      {{200, 175}, false}, {{314, 92}, true},    {{314.1, 100}, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(isPointOnCanvasGroupResizeHotzone(c.point, group), c.expected) << c.point.x() << "," << c.point.y();
  // The point is on the left edge, which would hit if the group were not collapsed.
  EXPECT_FALSE(isPointOnCanvasGroupResizeHotzone({100, 150}, visual("c", {100, 100, 200, 60}, true)));
}

TEST(BlueprintCanvasHitTests, WiresWithinEightPixelsOnScreenTheNearestAndOnATieTheEarlier) {
  const std::vector<CanvasConnectionLine> lines = {line("a", {0, 0}, {400, 0}), line("b", {0, 10}, {400, 10})};
  struct Case {
    double zoom;
    QPointF point;
    std::optional<QString> expected;
  };
  // The reach in canvas units is 8 divided by the zoom: 4 at zoom 2 and 20 at zoom 0.4. At (200,
  // 5) both wires are 5 away and the earlier wins; at (200, 7) "b" is nearer, 3 against 7.
  const Case cases[] = {
      {1, {200, 5}, "a"},     {1, {200, 7}, "b"},
      {1, {200, -8}, "a"},    {1, {200, -8.5}, std::nullopt},
      {2, {200, -4}, "a"},    {2, {200, -4.5}, std::nullopt},
      {0.4, {200, -20}, "a"}, {0.4, {200, -20.5}, std::nullopt},
      // The wire leaves 13 right of its anchor, at the card's edge.
      {1, {5, 0}, "a"},       {1, {4.5, 0}, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(hitTestConnection(c.point, lines, c.zoom), c.expected)
        << c.zoom << " " << c.point.x() << "," << c.point.y();
  }
  EXPECT_DOUBLE_EQ(distanceToConnectionLine(line("z", {0, 50}, {400, 50}), {200, 53}), 3);
}

TEST(BlueprintCanvasHitTests, SegmentDistanceClampsToTheEnds) {
  struct Case {
    QPointF p, a, b;
    double expected;
  };
  // Beyond an end the distance runs to that end: (13, 4) is 3 past b and 4 above it, which gives
  // 5.
  const Case cases[] = {
      {{5, 3}, {0, 0}, {10, 0}, 3},
      {{-3, 4}, {0, 0}, {10, 0}, 5},
      {{13, 4}, {0, 0}, {10, 0}, 5},
      {{3, 4}, {0, 0}, {0.005, 0}, 5},  // too short to have a direction: the distance to a
  };
  // The tight tolerance matters for the last case, where measuring to b instead of a would give
  // about 4.997.
  for (const Case& c : cases) EXPECT_NEAR(distanceToSegment(c.p, c.a, c.b), c.expected, 1e-9);
}

TEST(BlueprintCanvasHitTests, PortsWithinTwelvePixelsOnScreenTheFirstFoundOnATie) {
  // Outputs of "a" at (215, 47) and (215, 69), its inputs at (13, 47) and (13, 69).
  const CanvasPortAccepts all = [](const QString&, const QString&) { return true; };
  struct Case {
    const char* name;
    double zoom;
    QPointF point;
    bool output;
    std::optional<CanvasPortHit> expected;
  };
  // The radius is 12 divided by the zoom, inclusive. (215, 58) is 11 from both outputs, so list
  // order decides. Node "b" sits at (100, 50), which puts its first input at (113, 97).
  const Case cases[] = {
      {"between two outputs: the first", 1, {215, 58}, true, CanvasPortHit{"a", "out1"}},
      {"nearest output", 1, {215, 66}, true, CanvasPortHit{"a", "out2"}},
      {"radius 6 at zoom 2", 2, {221, 47}, true, CanvasPortHit{"a", "out1"}},
      {"past 6 at zoom 2", 2, {221.5, 47}, true, std::nullopt},
      {"radius 30 at zoom 0.4", 0.4, {245, 47}, true, CanvasPortHit{"a", "out1"}},
      {"past 30 at zoom 0.4", 0.4, {245.5, 47}, true, std::nullopt},
      {"input twin", 1, {20, 47}, false, CanvasPortHit{"a", "in1"}},
      {"input of the later node", 1, {113, 97}, false, CanvasPortHit{"b", "in1"}},
  };
  for (const Case& c : cases) {
    const BlueprintCanvasFrame frame = twoNodeFrame(c.zoom);
    const auto hit = c.output ? hitTestOutputPort(c.point, frame, all) : hitTestInputPort(c.point, frame, all);
    EXPECT_EQ(hit, c.expected) << c.name;
  }
  // A refused port drops out before the nearest is chosen, so at (215, 58) "out2" wins from 11
  // away. At (215, 47) it is 22 away, out of reach, and nothing is hit.
  const CanvasPortAccepts notOut1 = [](const QString&, const QString& key) { return key != "out1"; };
  EXPECT_EQ(hitTestOutputPort({215, 58}, twoNodeFrame(), notOut1), (CanvasPortHit{"a", "out2"}));
  EXPECT_FALSE(hitTestOutputPort({215, 47}, twoNodeFrame(), notOut1));
}

}  // namespace
}  // namespace kw::test
