// One build of the canvas frame over the real editor: what it reads, the
// sets it derives, the layout pass and the card models.
#include "pages/blueprint/blueprint_canvas/blueprint_canvas_fixture.h"

#include "pages/blueprint/blueprint_canvas/frame/blueprint_canvas_frame.h"
#include "pages/blueprint/blueprint_canvas/frame/blueprint_node_card_build.h"

namespace kw::test {
namespace {

// Opaque colours as 0xAARRGGBB, read with fromRgba so that alpha is compared too. Green marks an
// input that can take the pending connection, red the risk ports, and grey an input that is wired
// and also holds a constant.
constexpr QRgb kGreen = 0xFF5ECC89;
constexpr QRgb kRed = 0xFFED201D;
constexpr QRgb kGrey = 0xFF808080;

// Builds one entry of the canvasGroups metadata. The members keep the order in which they are
// given.
Value group(const QString& id, const QStringList& members, bool collapsed) {
  ValueList ids;
  for (const QString& member : members) ids.push_back(member);
  return Value::object({{"id", id}, {"collapsed", collapsed}, {"nodeIds", Value(std::move(ids))}});
}

class BlueprintCanvasFrameTest : public BlueprintCanvasFixture {
 protected:
  // sma.value feeds cmp.right, which also holds the constant "5"; far lies
  // beyond the cull rectangle and ghost's type is unknown.
  BlueprintDocumentPtr graph(const Value& metadata = {}) {
    // The order of this list matters, because the rendered ids and the cards follow it: cmp is
    // third and therefore card 2.
    return editorDocument(
        QStringLiteral("bp"),
        {placedNode("sma", "indicator.sma", {0, 0}), placedNode("sma2", "indicator.sma", {0, 150}),
         placedNode("cmp", "logic.compare", {300, 0}, {}, Value::object({{"rightConst", "5"}})),
         placedNode("risk", "risk.kill_switch", {0, 300}), placedNode("entry", "strategy.entry", {300, 300}),
         placedNode("far", "indicator.sma", {9000, 9000}), placedNode("ghost", "nope.unknown", {600, 0})},
        {{.id = "w1", .fromNodeId = "sma", .fromPortKey = "value", .toNodeId = "cmp", .toPortKey = "right"}}, metadata);
  }

  // Marks the frame dirty first, so that state changed since the last build is read. The result is
  // a reference into the body, so treat it as good only until the next call.
  const BlueprintCanvasFrame& built() {
    body->markFrameDirty();
    return body->frame();
  }
  // A missing id records a failure and returns an empty card, which is static so that the
  // reference remains valid.
  static const BlueprintNodeCardModel& card(const BlueprintCanvasFrame& f, const QString& id) {
    for (const BlueprintNodeCardModel& c : f.cards) {
      if (c.node->id() == id) return c;
    }
    static const BlueprintNodeCardModel none;
    ADD_FAILURE() << "no card " << id.toStdString();
    return none;
  }
};

// Three sets narrow down here. ghost has no schema and drops out at once, far counts as visible in
// scope but is culled by position, and the other five nodes get cards.
TEST_F(BlueprintCanvasFrameTest, LaysOutTheRenderedCardsInDocumentOrder) {
  showCanvas({graph()});
  const BlueprintCanvasFrame& f = built();
  ASSERT_TRUE(f.document);
  EXPECT_EQ(f.renderedNodeIds, QStringList({"sma", "sma2", "cmp", "risk", "entry"}));
  EXPECT_TRUE(f.scopeVisibleNodeIds.contains("far"));
  EXPECT_FALSE(f.scopeVisibleNodeIds.contains("ghost"));  // no schema, no box
  EXPECT_EQ(f.visibleRect, QRectF(0, 0, 1200, 800));
  // The margin for this viewport at zoom 1 is 1200 on each side, so x runs from -1200 to 2400 and
  // y from -1200 to 2000. far at (9000, 9000) is well outside.
  EXPECT_EQ(f.nodeCullRect, QRectF(-1200, -1200, 3600, 3200));
  // No node lies left of or above zero, so the shift is just the 120 margin.
  EXPECT_EQ(f.originShift, QPointF(120, 120));
  ASSERT_EQ(f.cards.size(), 5u);
  EXPECT_EQ(f.cards[2].title, QStringLiteral("Compare"));
}

// In cmp the first input has neither a wire nor a constant and keeps the colour of its flow kind,
// while the second has both and turns grey.
TEST_F(BlueprintCanvasFrameTest, DotColoursOfTheCards) {
  showCanvas({graph()});
  const BlueprintCanvasFrame& f = built();
  const BlueprintNodeCardModel& cmp = card(f, "cmp");
  ASSERT_EQ(cmp.rows.size(), 2u);
  EXPECT_FALSE(cmp.rows[0].inlineConstParamKey);
  EXPECT_EQ(cmp.rows[0].inputDotColor, flowKindColor(BlueprintFlowKind::data));
  EXPECT_EQ(cmp.rows[1].inlineConstParamKey, QStringLiteral("rightConst"));
  EXPECT_EQ(cmp.rows[1].inlineConstText, QStringLiteral("5"));
  EXPECT_EQ(cmp.rows[1].inputDotColor, QColor::fromRgba(kGrey));  // wired and holding a constant
  ASSERT_TRUE(cmp.rows[1].singleInputConnection);
  EXPECT_EQ(cmp.rows[1].singleInputConnection->id, QStringLiteral("w1"));
  EXPECT_EQ(card(f, "risk").rows[0].outputDotColor, QColor::fromRgba(kRed));
  const BlueprintNodeCardModel& entry = card(f, "entry");
  // The row is found by its key, so the test does not depend on the order of the ports. A row may
  // have no input, hence the null test.
  const auto riskRow = std::find_if(entry.rows.begin(), entry.rows.end(), [](const CanvasPortRowModel& r) {
    return r.input && r.input->key == QLatin1String("riskInputs");
  });
  ASSERT_NE(riskRow, entry.rows.end());
  EXPECT_EQ(riskRow->inputDotColor, QColor::fromRgba(kRed));
  // The dot is not filled although w1 leaves this port. It is filled while the port is the source
  // of a pending connection, as a later test checks.
  EXPECT_FALSE(card(f, "sma").rows[0].outputDotFilled);
}

// The frame makes no card for a node without a schema, so the builder is called directly with a
// null one. The title falls back to the type id and there are no rows.
TEST_F(BlueprintCanvasFrameTest, AnUnknownTypeAndABlankNote) {
  showCanvas({graph()});
  const BlueprintCanvasFrame& f = built();
  const BlueprintNodeCardModel ghost =
      buildNodeCardModel(*canvas, f, placedNode("ghost", "nope.unknown", {600, 0}, "  note  "), nullptr);
  EXPECT_EQ(ghost.title, QStringLiteral("nope.unknown"));
  EXPECT_TRUE(ghost.rows.empty());
  EXPECT_EQ(ghost.note, QStringLiteral("note"));
  // The plain title bar is 36 high and a one-line note adds 15. The blank note below is trimmed to
  // nothing and leaves 36.
  EXPECT_DOUBLE_EQ(ghost.titleHeight, 51);
  EXPECT_EQ(resolveNodeTitleIcon(nullptr), QString());
  EXPECT_EQ(resolveNodeTitleGradientColor(nullptr), QColor(0xFF, 0x57, 0x14));
  const BlueprintNodeCardModel blank = buildNodeCardModel(
      *canvas, f, placedNode("b", "indicator.sma", {}, "   "), controller->schemaByNodeId(QStringLiteral("sma")));
  EXPECT_TRUE(blank.note.isEmpty());
  EXPECT_DOUBLE_EQ(blank.titleHeight, 36);
  // Title 36, one port row of 22 and 10 of padding make 68.
  EXPECT_EQ(blank.box.height(), 36 + 22 + 10);
}

// A card stays opaque if it owns the starting port or has an input that accepts the value. The
// rest drop to 0.5, which is a lighter fade than the 0.22 used outside a focus.
TEST_F(BlueprintCanvasFrameTest, APendingConnectionFadesWhatCannotTakeIt) {
  showCanvas({graph()});
  canvas->startConnectionFromOutput("sma", "value");
  canvas->updatePendingConnectionPreview({700, 400});
  const BlueprintCanvasFrame& f = built();
  EXPECT_DOUBLE_EQ(card(f, "sma").opacity, 1.0);   // owns the starting port
  EXPECT_DOUBLE_EQ(card(f, "cmp").opacity, 1.0);   // a number input takes it
  EXPECT_DOUBLE_EQ(card(f, "sma2").opacity, 0.5);  // a series input does not
  EXPECT_DOUBLE_EQ(card(f, "risk").opacity, 0.5);  // no inputs
  const BlueprintNodeCardModel& cmp = card(f, "cmp");
  EXPECT_TRUE(cmp.rows[0].inputConnectable);
  EXPECT_EQ(cmp.rows[0].inputDotColor, QColor::fromRgba(kGreen));
  EXPECT_TRUE(cmp.rows[0].inputDotFilled);
  EXPECT_TRUE(card(f, "sma").rows[0].outputPendingSource);
  EXPECT_TRUE(card(f, "sma").rows[0].outputDotFilled);
  ASSERT_TRUE(f.pendingLine);
  // The output anchor of sma at (0, 0): x is the node width 228 less 13, and y is the title 36
  // plus half a row, 11.
  EXPECT_EQ(f.pendingLine->start, QPointF(215, 47));
  EXPECT_EQ(f.pendingLine->end, QPointF(700, 400));
  EXPECT_EQ(f.previewLine, f.pendingLine);
}

// Only the end being rewired follows the pointer. The other end stays at sma's output anchor (215,
// 47), and the preview line is taken from the rewire.
TEST_F(BlueprintCanvasFrameTest, ARewireLineWinsOverThePendingLine) {
  showCanvas({graph()});
  canvas->startRewireConnection("w1", BlueprintConnectionEndpoint::to);
  canvas->updateRewireConnectionPreview({500, 500});
  const BlueprintCanvasFrame& f = built();
  ASSERT_TRUE(f.rewireLine);
  EXPECT_EQ(f.rewireLine->id, QStringLiteral("rewire"));
  EXPECT_EQ(f.rewireLine->start, QPointF(215, 47));
  EXPECT_EQ(f.rewireLine->end, QPointF(500, 500));
  EXPECT_EQ(f.previewLine, f.rewireLine);
}

// The focus holds the failing node alone. The selected sma2 is not part of it but still keeps full
// opacity, while sma, neither failing nor selected, fades even though it is wired to cmp.
TEST_F(BlueprintCanvasFrameTest, CompileErrorsFadeTheCardsOutsideTheirFocus) {
  showCanvas({graph()});
  BlueprintState& s = controller->state();
  s.compileErrorNodeIds.set({"cmp"});
  s.compileErrorPulseOn.set(true);
  s.selectedNodeIds.set({"sma2"});
  const BlueprintCanvasFrame& f = built();
  EXPECT_EQ(f.focusNodeIds, QSet<QString>{"cmp"});
  EXPECT_TRUE(card(f, "cmp").compileError);
  EXPECT_DOUBLE_EQ(card(f, "cmp").opacity, 1.0);
  EXPECT_DOUBLE_EQ(card(f, "sma2").opacity, 1.0);  // selected
  EXPECT_TRUE(card(f, "sma2").selected);
  EXPECT_DOUBLE_EQ(card(f, "sma").opacity, 0.22);
  EXPECT_TRUE(f.compileErrorPulseOn);
}

// A collapsed group hides its members but is still drawn itself, as a fixed 200 by 60 box. With no
// node selected, the selected group's members are the ones highlighted.
TEST_F(BlueprintCanvasFrameTest, HiddenHighlightedAndTheDisplayedGroup) {
  const Value groups = Value::object(
      {{"canvasGroups", Value(ValueList{group("shut", {"sma2"}, true), group("open", {"sma", "cmp"}, false)})}});
  showCanvas({graph(groups)});
  BlueprintState& s = controller->state();
  s.selectedCanvasGroupId.set(QStringLiteral("open"));
  {
    // The reference is confined to this block because the frame is built again below.
    const BlueprintCanvasFrame& f = built();
    EXPECT_EQ(f.visibleGroups.size(), 2u);
    EXPECT_EQ(f.hiddenNodeIds, QSet<QString>{"sma2"});
    EXPECT_FALSE(f.renderedNodeSet.contains("sma2"));
    EXPECT_EQ(f.highlightedNodeIds, QSet<QString>({"sma", "cmp"}));
    EXPECT_EQ(f.displayedGroupSelection, QStringLiteral("open"));
    ASSERT_EQ(f.groupVisuals.size(), 2u);
    EXPECT_EQ(f.groupVisuals[0].rect.size(), QSizeF(200, 60));
  }
  s.selectedNodeIds.set({"risk"});
  // No group has this id, so no group is displayed as selected and the highlight comes from the
  // selected node.
  s.selectedCanvasGroupId.set(QStringLiteral("gone"));
  const BlueprintCanvasFrame& f = built();
  EXPECT_EQ(f.highlightedNodeIds, QSet<QString>{"risk"});
  EXPECT_FALSE(f.displayedGroupSelection);
}

// The focus is a union: the error nodes, both ends of the selected wire, and each focused node
// with the far ends of its wires. For cmp that adds sma through w1, while entry has no wires and
// stays alone.
TEST_F(BlueprintCanvasFrameTest, SmartModeFocus) {
  const BlueprintDocumentPtr doc = graph();
  struct Case {
    const char* what;
    QSet<QString> errors;
    std::optional<QString> connection;
    QSet<QString> focus;
    QSet<QString> expected;
  };
  for (const Case& c : {Case{"nothing", {"risk"}, {}, {}, {"risk"}},
                        Case{"a node and its wire's ends", {}, {}, {"cmp"}, {"cmp", "sma"}},
                        Case{"the selected wire", {"risk"}, "w1", {}, {"risk", "sma", "cmp"}},
                        Case{"a node without wires", {}, {}, {"entry"}, {"entry"}}}) {
    EXPECT_EQ(resolveFocusedNodeIdsForSmartMode(c.errors, *doc, c.connection, c.focus), c.expected) << c.what;
  }
  showCanvas({doc});
  controller->setConnectionDisplayMode(BlueprintConnectionDisplayMode::smart);
  // The same rule through a whole frame: selecting sma brings in cmp, and risk fades as an
  // unrelated card.
  controller->state().selectedNodeIds.set({"sma"});
  const BlueprintCanvasFrame& f = built();
  EXPECT_EQ(f.focusNodeIds, QSet<QString>({"sma", "cmp"}));
  EXPECT_DOUBLE_EQ(card(f, "risk").opacity, 0.22);
}

// Selection and zoom do not change the document, so the same cache object must come back. Holding
// first keeps the old cache alive, so a rebuilt one cannot reuse its address and pass for it.
TEST_F(BlueprintCanvasFrameTest, TheCacheIsRebuiltOnlyForANewDocumentVersion) {
  showCanvas({graph()});
  const BlueprintCanvasBodyCachePtr first = built().cache;
  controller->state().selectedNodeIds.set({"sma"});
  controller->state().zoom.set(1.5);
  EXPECT_EQ(built().cache, first);
  // The clock is moved on so that the edit gets a later stamp, which is part of what decides
  // whether a cache is still valid.
  time->advance(5);
  ASSERT_TRUE(canvas->updateNodeParamValue("rightConst", "cmp", Value(QStringLiteral("7"))));
  const BlueprintCanvasFrame& f = built();
  EXPECT_NE(f.cache, first);
  EXPECT_EQ(card(f, "cmp").rows[1].inlineConstText, QStringLiteral("7"));
}

// Clearing the active id after the canvas is shown must empty the next frame, with no cards left
// from the earlier document.
TEST_F(BlueprintCanvasFrameTest, NoActiveBlueprintGivesAnEmptyFrame) {
  showCanvas({graph()});
  controller->state().activeBlueprintId.set(std::nullopt);
  const BlueprintCanvasFrame& f = built();
  EXPECT_FALSE(f.document);
  EXPECT_TRUE(f.cards.empty());
}

}  // namespace
}  // namespace kw::test
