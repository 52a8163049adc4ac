// The canvas geometry as pure tables: node boxes and anchors, the mapping,
// bounds and culling, the body cache and the group rectangles.
#include "pages/blueprint/blueprint_canvas/frame/blueprint_canvas_geometry.h"

#include <gtest/gtest.h>

namespace kw {
namespace {

// Ports are keyed in0, in1, out0 and so on, so the number in a key is also the index that the
// cache should report for it.
BlueprintNodeSchemaPtr schemaWith(int inputs, int outputs) {
  auto schema = std::make_shared<BlueprintNodeSchema>();
  schema->id = QStringLiteral("test.node");
  for (int i = 0; i < inputs; ++i) {
    schema->inputs.push_back(std::make_shared<BlueprintPortSchema>(BlueprintPortSchema{.key = QStringLiteral("in%1").arg(i)}));
  }
  for (int i = 0; i < outputs; ++i) {
    schema->outputs.push_back(
        std::make_shared<BlueprintPortSchema>(BlueprintPortSchema{.key = QStringLiteral("out%1").arg(i)}));
  }
  return schema;
}

// The stamp is fixed by default, so documents differ in it only where a test asks for that.
BlueprintDocumentPtr document(BlueprintNodeList nodes, BlueprintConnectionList connections = {},
                              qint64 updatedAtMs = 1000) {
  return BlueprintDocument::create({.id = QStringLiteral("doc"),
                                    .name = QStringLiteral("Doc"),
                                    .version = QStringLiteral("1.0.0"),
                                    .updatedAtMs = updatedAtMs,
                                    .nodes = std::move(nodes),
                                    .connections = std::move(connections)});
}

// Every node has two inputs and one output, except "ghost", which the
// catalog does not know.
CanvasSchemaLookup lookup() {
  // The schema is created once and captured by value as a shared pointer, so it lives as long as
  // the returned function does.
  const BlueprintNodeSchemaPtr schema = schemaWith(2, 1);
  return [schema](const BlueprintNodeInstance& node) {
    return node.id() == QLatin1String("ghost") ? nullptr : schema;
  };
}

BlueprintNodePtr node(const char* id, QPointF at, const QString& note = {}) {
  return BlueprintNodeInstance::create(QString::fromLatin1(id), QStringLiteral("test.node"), at, note);
}

// The height is the title of 36, a row of 22 for each port on the longer side, and 10 of padding.
// With 3 inputs and 5 outputs that is 36 + 5 * 22 + 10 = 156. A one-line note adds 15 to give 171,
// a blank one adds nothing, and without a schema 46 is left.
TEST(BlueprintCanvasGeometryTest, NodeBoxesAndAnchors) {
  const BlueprintNodeSchemaPtr threeByFive = schemaWith(3, 5);
  struct Case {
    const char* what;
    const BlueprintNodeSchema* schema;
    QString note;
    double height;
  };
  for (const Case& c : {Case{"no note", threeByFive.get(), {}, 156}, Case{"blank note", threeByFive.get(), "   ", 156},
                        Case{"one letter", threeByFive.get(), "a", 171}, Case{"no schema", nullptr, {}, 46}}) {
    const BlueprintNodePtr n = node("n", {40, 60}, c.note);
    EXPECT_DOUBLE_EQ(resolveNodeHeight(c.schema, *n), c.height) << c.what;
    EXPECT_EQ(resolveNodeBox(c.schema, *n), QRectF(40, 60, 228, c.height)) << c.what;
  }
  const BlueprintNodePtr n = node("n", {40, 60});
  // Ports are indexed from zero on each side. Output 4 is at 36 + 4 * 22 + 11 = 135, the middle of
  // the fifth row, and 13 in from the right edge. Inputs are 13 in from the left.
  EXPECT_EQ(resolvePortAnchor(*n, 4, true), QPointF(40 + 215, 60 + 135));
  EXPECT_EQ(resolvePortAnchor(*n, 0, false), QPointF(40 + 13, 60 + 47));
  // The note raises the title to 51, which pushes the ports down. An anchor therefore depends on
  // the node's note and not only on the port index.
  EXPECT_EQ(resolvePortAnchor(*node("m", {0, 0}, "x"), 1, false), QPointF(13, 51 + 22 + 11));
}

// A screen point is the offset plus the canvas point times the zoom: 100 + 10 * 2 = 120 and -50 +
// 20 * 2 = -10. The offset is thus in screen units, and the visible rectangle divides by the zoom:
// (0 - 100) / 2 = -50 on the left and 800 / 2 = 400 wide.
TEST(BlueprintCanvasGeometryTest, MappingAndVisibleRect) {
  const QPointF offset(100, -50);
  EXPECT_EQ(canvasToScreen(offset, {10, 20}, 2), QPointF(120, -10));
  EXPECT_EQ(screenToCanvas(offset, {120, -10}, 2), QPointF(10, 20));
  EXPECT_EQ(resolveVisibleCanvasRect(offset, {800, 600}, 2), QRectF(-50, 25, 400, 300));
}

// The node margins fit the viewport's longer side, taken as at least 900, divided by the zoom:
// 1600 / 0.5 = 3200 and 900 / 2 = 450. The wire margins fit the same quotient plus 160. At zoom 8
// that gives 112.5 and 272.5, so the lower limits of 220 and 300 apply.
TEST(BlueprintCanvasGeometryTest, CullingMargins) {
  struct Case {
    QSizeF size;
    double zoom;
    double node;
    double wire;
  };
  for (const Case& c : {Case{{1600, 900}, 0.5, 3200, 3360}, Case{{800, 600}, 1, 900, 1060},
                        Case{{300, 200}, 2, 450, 610}, Case{{100, 100}, 8, 220, 300}}) {
    EXPECT_DOUBLE_EQ(resolveNodeCullMargin(c.size, c.zoom), c.node) << c.zoom;
    EXPECT_DOUBLE_EQ(resolveConnectionCullMargin(c.size, c.zoom), c.wire) << c.zoom;
  }
}

// Rectangles that only share an edge do not overlap. Containment includes the left and top edges
// but not the right and bottom ones, so a point on the border of two neighbours belongs to one of
// them.
TEST(BlueprintCanvasGeometryTest, OverlapAndContainmentAtTheEdges) {
  const QRectF r(0, 0, 10, 10);
  EXPECT_TRUE(rectsOverlapStrictly(r, QRectF(9, 9, 5, 5)));
  EXPECT_FALSE(rectsOverlapStrictly(r, QRectF(10, 0, 5, 5)));  // touching only
  EXPECT_FALSE(rectsOverlapStrictly(r, QRectF(0, 10, 5, 5)));
  EXPECT_TRUE(rectContainsHalfOpen(r, {0, 0}));
  EXPECT_FALSE(rectContainsHalfOpen(r, {10, 5}));
  EXPECT_FALSE(rectContainsHalfOpen(r, {5, 10}));
}

TEST(BlueprintCanvasGeometryTest, BoundsOfAnEmptyAndAFilledDocument) {
  const QRectF visible(0, 0, 1200, 800);
  const BlueprintCanvasBodyCachePtr empty = buildCanvasBodyCache(*document({}), lookup());
  // Without nodes the bounds are a null rectangle. The world then falls back to the visible area
  // as it is, while the mini map adds its 120 margin even here.
  EXPECT_EQ(resolveNodeBounds(*empty), QRectF());
  EXPECT_EQ(resolveOriginShift(resolveNodeBounds(*empty)), QPointF(120, 120));
  EXPECT_EQ(resolveWorldBounds(*empty, visible), visible);
  EXPECT_EQ(resolveMiniMapBounds(*empty, visible), visible.adjusted(-120, -120, 120, 120));

  const BlueprintCanvasBodyCachePtr cache =
      buildCanvasBodyCache(*document({node("a", {-500, 100}), node("b", {2000, 40}), node("ghost", {-9000, 0})}), lookup());
  const QRectF nodes = resolveNodeBounds(*cache);
  // The right edge is 2000 + 228. The bottom belongs to the lower node, 100 plus a height of 36 +
  // 2 * 22 + 10 = 90.
  EXPECT_EQ(nodes, QRectF(QPointF(-500, 40), QPointF(2228, 100 + 90)));  // the unknown node has no box
  // The shift brings negative positions back into view with a margin: 500 + 120 = 620 across. The
  // top at 40 is already positive, so only the 120 is left.
  EXPECT_EQ(resolveOriginShift(nodes), QPointF(620, 120));
  // The world covers the nodes and the visible area together, but the mini map follows the nodes
  // alone once there are some.
  EXPECT_EQ(resolveWorldBounds(*cache, visible), nodes.united(visible).adjusted(-120, -120, 120, 120));
  EXPECT_EQ(resolveMiniMapBounds(*cache, visible), nodes.adjusted(-120, -120, 120, 120));
}

// Only w1 and w5 can be drawn. w2 names a port its node does not have, w3 starts at a node without
// a schema, and w4 ends at a node that is not in the document. w5 joins b to itself and is kept.
TEST(BlueprintCanvasGeometryTest, TheCacheIndexesPortsAndSkipsUndrawableWires) {
  const BlueprintConnectionList wires{
      {.id = "w1", .fromNodeId = "a", .fromPortKey = "out0", .toNodeId = "b", .toPortKey = "in1"},
      {.id = "w2", .fromNodeId = "a", .fromPortKey = "nope", .toNodeId = "b", .toPortKey = "in0"},
      {.id = "w3", .fromNodeId = "ghost", .fromPortKey = "out0", .toNodeId = "b", .toPortKey = "in0"},
      {.id = "w4", .fromNodeId = "a", .fromPortKey = "out0", .toNodeId = "missing", .toPortKey = "in0"},
      {.id = "w5", .fromNodeId = "b", .fromPortKey = "out0", .toNodeId = "b", .toPortKey = "in1",
       .flowKind = BlueprintFlowKind::event}};
  const BlueprintDocumentPtr doc = document({node("a", {0, 0}), node("b", {300, 0}), node("ghost", {0, 0})}, wires);
  const BlueprintCanvasBodyCachePtr cache = buildCanvasBodyCache(*doc, lookup());
  // The unknown node is still found by its id, but it has no schema, no rectangle and no port
  // indexes.
  EXPECT_EQ(cache->nodesById.size(), 3);
  EXPECT_EQ(cache->schemasByNodeId.size(), 2);
  ASSERT_EQ(cache->nodeRects.size(), 2u);
  EXPECT_EQ(cache->nodeRects[1].nodeId, QStringLiteral("b"));
  ASSERT_EQ(cache->connectionMetas.size(), 2u);
  EXPECT_EQ(cache->connectionMetas[0].connectionId, QStringLiteral("w1"));
  EXPECT_EQ(cache->connectionMetas[0].toPortIndex, 1);
  EXPECT_EQ(cache->connectionMetas[1].flowKind, BlueprintFlowKind::event);
  // w1 and w5 both end at in1, so the key appears once in this set while the incoming list below
  // holds two wires. in0 is absent because the wires that name it were skipped.
  EXPECT_EQ(cache->connectedInputKeysByNode.value("b"), QSet<QString>{QStringLiteral("in1")});
  EXPECT_EQ(cache->incomingByNodePort.value("b").value("in1").size(), 2u);
  // w4 leaves the same port but is skipped, so only w1 is counted.
  EXPECT_EQ(cache->outgoingByNodePort.value("a").value("out0").size(), 1u);
  EXPECT_EQ(cache->outputIndexByNode.value("a").value("out0"), 0);
  EXPECT_FALSE(cache->inputIndexByNode.contains("ghost"));
}

// Each call passes a newly made lookup, so the reuse depends on the document and not on the
// lookup.
TEST(BlueprintCanvasGeometryTest, TheSharedSlotIsReusedUntilTheDocumentMovesOn) {
  const BlueprintDocumentPtr doc = document({node("a", {0, 0})});
  const BlueprintCanvasBodyCachePtr first = resolveCanvasBodyCache(*doc, lookup());
  EXPECT_TRUE(first->isValidFor(*doc));
  EXPECT_EQ(resolveCanvasBodyCache(*doc, lookup()), first);

  struct Case {
    const char* what;
    BlueprintDocumentPtr next;
  };
  // Each row changes one thing about the first document: its stamp, its node list or its id. Any
  // one of them must be enough to make the old cache invalid.
  for (const Case& c : {Case{"new stamp", doc->copyWith({.updatedAtMs = 2000})},
                        Case{"another node", doc->copyWith({.nodes = BlueprintNodeList{node("a", {}), node("b", {})}})},
                        Case{"another id", doc->copyWith({.id = QStringLiteral("other")})}}) {
    EXPECT_FALSE(first->isValidFor(*c.next)) << c.what;
    const BlueprintCanvasBodyCachePtr rebuilt = resolveCanvasBodyCache(*c.next, lookup());
    EXPECT_NE(rebuilt, first) << c.what;
    EXPECT_TRUE(rebuilt->isValidFor(*c.next)) << c.what;
  }
}

TEST(BlueprintCanvasGeometryTest, GroupVisuals) {
  // Two members: (0,0)-(228,90) and (400,300)-(628,390).
  const BlueprintCanvasBodyCachePtr cache =
      buildCanvasBodyCache(*document({node("a", {0, 0}), node("b", {400, 300})}), lookup());
  const QRectF visible(0, 0, 1000, 800);
  // A group without a frame is sized from its members' boxes. With one, the given rectangle is
  // used and the members do not matter.
  auto group = [](const char* id, bool collapsed, std::optional<QRectF> frame) {
    BlueprintCanvasGroup g;
    g.id = QString::fromLatin1(id);
    g.nodeIds = {QStringLiteral("a"), QStringLiteral("b")};
    g.collapsed = collapsed;
    if (frame) {
      g.frameLeft = frame->left();
      g.frameTop = frame->top();
      g.frameWidth = frame->width();
      g.frameHeight = frame->height();
    }
    return g;
  };
  // The same two values mean different things in the rows below. For a framed group they are
  // positions, so the left edge moves to -40 and the bottom to 700. For an unframed group they are
  // padding around the members, so -40 pulls the left edge in to 40 and 700 puts the bottom at 390
  // + 700 = 1090.
  const QHash<QString, double> edges{{QStringLiteral("left"), -40}, {QStringLiteral("bottom"), 700}};
  struct Case {
    const char* what;
    BlueprintCanvasGroup group;
    std::optional<QString> resizing;
    // Empty when the group is outside the margin around the visible area or none of its members
    // has a box.
    std::optional<QRectF> rect;  // none: not drawn
  };
  BlueprintCanvasGroup strangers = group("strangers", false, std::nullopt);
  strangers.nodeIds = {QStringLiteral("nobody")};
  const QRectF members(0, 0, 628, 390);
  // Unframed groups get 20 of padding on three sides and 42 on top. A collapsed group is a 200 by
  // 60 box on the centre of its full rectangle: the members' centre is (314, 195), so the box
  // starts at (214, 165). The visible area ends at x = 1000, so a group starting at 1130 is kept
  // and one at 1200 is dropped.
  for (const Case& c : {
           Case{"framed", group("f", false, QRectF(10, 20, 300, 200)), {}, QRectF(10, 20, 300, 200)},
           Case{"framed, resized", group("f", false, QRectF(10, 20, 300, 200)), "f", QRectF(QPointF(-40, 20), QPointF(310, 700))},
           Case{"framed, another resized", group("f", false, QRectF(10, 20, 300, 200)), "x", QRectF(10, 20, 300, 200)},
           Case{"unframed", group("u", false, std::nullopt), {}, members.adjusted(-20, -42, 20, 20)},
           Case{"unframed, resized", group("u", false, std::nullopt), "u", members.adjusted(40, -42, 20, 700)},
           Case{"collapsed", group("c", true, std::nullopt), {}, QRectF(314 - 100, 195 - 30, 200, 60)},
           Case{"collapsed frame", group("c", true, QRectF(0, 0, 400, 300)), {}, QRectF(100, 120, 200, 60)},
           Case{"far away", group("far", false, QRectF(1200, 0, 100, 100)), {}, std::nullopt},
           Case{"just inside the margin", group("near", false, QRectF(1130, 0, 100, 100)), {}, QRectF(1130, 0, 100, 100)},
           Case{"no member boxes", strangers, {}, std::nullopt},
       }) {
    // The edge values are passed for every row, but they apply only when the resizing id is the
    // group's own, as the row with another id shows.
    const auto visuals = buildGroupVisuals(*cache, {c.group}, c.resizing, edges, visible);
    if (!c.rect) {
      EXPECT_TRUE(visuals.empty()) << c.what;
      continue;
    }
    ASSERT_EQ(visuals.size(), 1u) << c.what;
    EXPECT_EQ(visuals[0].rect, *c.rect) << c.what;
    EXPECT_EQ(visuals[0].group.id, c.group.id) << c.what;
  }
  EXPECT_TRUE(buildGroupVisuals(*cache, {}, std::nullopt, {}, visible).empty());
}

}  // namespace
}  // namespace kw
