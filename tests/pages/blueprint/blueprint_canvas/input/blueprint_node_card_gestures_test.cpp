/*
 * Checks the gestures on canvas elements: node cards, ports, wire ends, group titles and resize
 * zones. The first tests call the geometry helpers directly: drop target, dragged bounds and wire
 * end hit test. The fixture then asks canvasElementTargetsAt for the handlers under a point and
 * calls them in the order a pointer would, so most gestures run without Qt mouse events; the last
 * test sends real ones through the body. Points are given in canvas units and converted by
 * pointer(). Frames matter, since the handlers leave work for the next one.
 */
#include "pages/blueprint/blueprint_canvas/blueprint_canvas_fixture.h"

#include "common/i18n/translation.h"
#include "pages/blueprint/blueprint_canvas/frame/blueprint_canvas_geometry.h"
#include "pages/blueprint/blueprint_canvas/input/blueprint_canvas_input.h"
#include "pages/blueprint/blueprint_canvas/input/blueprint_node_card_gestures.h"
#include "pages/blueprint/blueprint_canvas/canvas_pan_cursor.h"

#include <QTest>

namespace kw::test {
namespace {

// Spares the tables a QStringLiteral around each id; the text is read as Latin-1.
QString q(const char* text) { return QString::fromLatin1(text); }

// Sets just the id and the rectangle, which is what the drop target tests vary; other fields keep
// their defaults.
CanvasGroupVisual visual(const char* id, QRectF rect) {
  CanvasGroupVisual v;
  v.group.id = q(id);
  v.rect = rect;
  return v;
}

// The group that shares the largest area with the dragged bounds wins. Touching edges share no
// area and do not count, and an equal area does not displace an earlier group.
TEST(BlueprintCanvasDropTarget, TheGroupWithTheLargestOverlapTakesTheDrop) {
  // Covers x 100 to 300 and y 100 to 200. In "the larger overlap", g1 shares 50 x 100 = 5000 and
  // g2 100 x 100 = 10000. In the tie, g1 and g2 share 10000 each and g3, ending at x = 50,
  // nothing. In the nested row, outer shares the full 20000 and inner 2500.
  const QRectF dragged(100, 100, 200, 100);
  struct Case {
    const char* name;
    std::vector<CanvasGroupVisual> visuals;
    std::optional<QString> target;
  };
  const std::vector<Case> cases = {
      {"none", {}, std::nullopt},
      {"apart", {visual("g1", {400, 100, 100, 100})}, std::nullopt},
      {"touching the right edge", {visual("g1", {300, 0, 200, 400})}, std::nullopt},
      {"touching the top edge", {visual("g1", {0, 0, 400, 100})}, std::nullopt},
      {"one overlap", {visual("g1", {250, 0, 200, 400})}, q("g1")},
      {"the larger overlap", {visual("g1", {250, 0, 200, 400}), visual("g2", {0, 0, 200, 400})}, q("g2")},
      {"a tie goes to the first",
       {visual("g1", {200, 0, 300, 400}), visual("g2", {0, 0, 200, 400}), visual("g3", {0, 0, 50, 400})},
       q("g1")},
      {"the nested group drawn later, smaller", {visual("outer", {0, 0, 800, 800}), visual("inner", {150, 150, 50, 50})},
       q("outer")},
  };
  for (const Case& c : cases) EXPECT_EQ(resolveDropGroupIdForNodeBounds(c.visuals, dragged), c.target) << c.name;
}

TEST(BlueprintCanvasDropTarget, DraggedBoundsAreTheShiftedUnionOfTheCachedNodeRects) {
  BlueprintCanvasBodyCache cache;
  // Together the two rectangles span 0 to 528 in x and 0 to 302 in y. Shifted by (10,-5), that is
  // the second row's result.
  cache.nodeRectById.insert(q("a"), QRectF(0, 0, 228, 80));
  cache.nodeRectById.insert(q("b"), QRectF(300, 200, 228, 102));
  const QPointF offset(10, -5);
  struct Case {
    QSet<QString> ids;
    QRectF bounds;
  };
  // An id without a cached rectangle is skipped and does not stretch the union to the origin. If
  // no id is known, the result is a null rectangle, without the offset.
  const std::vector<Case> cases = {
      {{q("a")}, QRectF(10, -5, 228, 80)},
      {{q("a"), q("b")}, QRectF(10, -5, 528, 302)},
      {{q("b"), q("gone")}, QRectF(310, 195, 228, 102)},
      {{q("gone")}, QRectF()},
      {{}, QRectF()},
  };
  for (const Case& c : cases) EXPECT_EQ(resolveSpecificNodeBounds(cache, offset, c.ids), c.bounds) << c.ids.size();
}

// The reach is measured on screen, so in canvas units it is 18 / zoom. At zoom 1 a point 19 units
// away misses; at zoom 0.5 the reach is 36 units and the same point hits.
TEST(BlueprintCanvasNodeOwnedEndpoint, FindsAnEndOfTheConnectionWithinEighteenScreenPixels) {
  BlueprintNodeSchema schema;
  schema.id = q("tool.add");
  // The order of ports matters: anchors are found by index, so "b", where the wire ends, is input
  // 1.
  schema.inputs = {std::make_shared<BlueprintPortSchema>(BlueprintPortSchema{.key = q("a")}),
                   std::make_shared<BlueprintPortSchema>(BlueprintPortSchema{.key = q("b")})};
  schema.outputs = {std::make_shared<BlueprintPortSchema>(BlueprintPortSchema{.key = q("value")})};
  const BlueprintNodePtr from = BlueprintNodeInstance::create(q("n1"), q("tool.add"), {100, 100});
  const BlueprintNodePtr to = BlueprintNodeInstance::create(q("n2"), q("tool.add"), {600, 300});
  const BlueprintConnection wire{q("w"), q("n1"), q("value"), q("n2"), q("b")};
  const QPointF out = resolvePortAnchor(*from, 0, true);
  const QPointF in = resolvePortAnchor(*to, 1, false);
  using End = std::optional<BlueprintConnectionEndpoint>;
  struct Case {
    const char* name;
    QPointF point;
    // Not owning: the nodes are held by from and to above, which outlive the table.
    const BlueprintNodeInstance* node;
    double zoom;
    End end;
  };
  // A hit needs the end that belongs to the tested node and the very port the wire uses. The other
  // input of the same node gives no result.
  const std::vector<Case> cases = {
      {"on the source port", out, from.get(), 1, BlueprintConnectionEndpoint::from},
      {"17 away from the source", out + QPointF(17, 0), from.get(), 1, BlueprintConnectionEndpoint::from},
      {"19 away from the source", out + QPointF(19, 0), from.get(), 1, std::nullopt},
      {"19 units away at zoom 0.5", out + QPointF(19, 0), from.get(), 0.5, BlueprintConnectionEndpoint::from},
      {"on the target port", in + QPointF(0, 10), to.get(), 1, BlueprintConnectionEndpoint::to},
      {"the other input of the target", resolvePortAnchor(*to, 0, false), to.get(), 1, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(hitTestNodeOwnedConnectionEndpoint(c.point, *c.node, &schema, &wire, c.zoom), c.end) << c.name;
  }
  // A missing schema or a missing connection gives an empty result, even with the point exactly on
  // the port.
  EXPECT_EQ(hitTestNodeOwnedConnectionEndpoint(out, *from, nullptr, &wire, 1), End()) << "without a schema";
  EXPECT_EQ(hitTestNodeOwnedConnectionEndpoint(out, *from, &schema, nullptr, 1), End()) << "without a connection";
}

// Makes a data wire; ids and port keys must match the nodes that showGraph() places.
BlueprintConnection wire(const char* id, const char* from, const char* fromPort, const char* to, const char* toPort) {
  return {q(id), q(from), q(fromPort), q(to), q(toPort), BlueprintFlowKind::data};
}

// Gives the group an explicit frame, so that its place does not depend on its members. An empty
// member list is therefore fine.
BlueprintCanvasGroup board(const char* id, QStringList members, QRectF frame, bool composite = false) {
  BlueprintCanvasGroup group;
  group.id = q(id);
  group.title = QStringLiteral("Board ") + group.id;
  group.color = QStringLiteral("#2F80ED");
  group.nodeIds = std::move(members);
  group.composite = composite;
  group.frameLeft = frame.left();
  group.frameTop = frame.top();
  group.frameWidth = frame.width();
  group.frameHeight = frame.height();
  return group;
}

// Wraps the groups as document metadata, written by their own toJson, in the form showGraph()
// takes.
Value boards(const std::vector<BlueprintCanvasGroup>& groups) {
  ValueList list;
  for (const BlueprintCanvasGroup& group : groups) list.push_back(group.toJson());
  return Value::object({{"canvasGroups", Value(std::move(list))}});
}

using Handlers = CanvasGestureHandlers;

// The element gestures as the router hands them out: each gesture to the
// first target that takes it, raw events to all. Points in canvas units.
class BlueprintNodeCardGesturesTest : public BlueprintCanvasFixture {
 protected:
  // Translations are registered before the base fixture is set up, because one test compares a log
  // line with translated text.
  void SetUp() override {
    Translation::ensureRegistered();
    BlueprintCanvasFixture::SetUp();
  }

  // "num" and "int" casts, "add", "timer", a "plot" with a multi input and a
  // "cmp" compare holding a typed right constant.
  BlueprintCanvasBody& showGraph(BlueprintConnectionList connections = {}, Value metadata = {}) {
    Value cmpParams = Value::map();
    cmpParams.insert(q("rightConst"), Value(q("5")));
    BlueprintCanvasBody& shown = showCanvas({editorDocument(
        q("bp"),
        {placedNode(q("num"), q("tool.cast_number"), {40, 40}), placedNode(q("int"), q("tool.cast_integer"), {40, 240}),
         placedNode(q("add"), q("tool.add"), {420, 40}), placedNode(q("timer"), q("event.on_timer"), {420, 240}),
         placedNode(q("plot"), q("chart.plotchar"), {800, 40}),
         placedNode(q("cmp"), q("logic.compare"), {800, 300}, {}, cmpParams)},
        std::move(connections), metadata)});
    // Drops what was logged while the document was being shown, so lastLog() reports what the test
    // itself caused.
    controller->logRecords().clear();
    return shown;
  }

  // The cards and the hit tests they stand on are in place.
  CanvasPointer pointer(QPointF canvasPoint) {
    // Converts by the live offset and the current zoom, so a pointer must be made again after
    // either changes. The global position is rounded to whole pixels; the view and canvas
    // positions are not.
    const QPointF view = canvasToScreen(body->liveOffset(), canvasPoint, controller->state().zoom.current());
    return {view, canvasPoint, QPointF(body->mapToGlobal(view.toPoint()))};
  }
  // The index counts within the inputs or within the outputs, depending on the flag. The anchor is
  // worked out from the node's current position.
  QPointF port(const char* nodeId, int index, bool output) {
    return resolvePortAnchor(*controller->nodeById(q(nodeId)), index, output);
  }
  // Ten units below the top edge and centred, which lies on the card's title and away from the
  // ports at its sides.
  QPointF titleOf(const char* nodeId) {
    const QRectF box = controller->resolveCanvasNodeRect(*controller->nodeById(q(nodeId)));
    return {box.center().x(), box.top() + 10};
  }

  // Returns the first target that has this handler set, or null. The result points into the list
  // passed in, so that list has to stay alive while it is used.
  template <typename F>
  static const Handlers* taker(const CanvasGestureTargets& targets, F Handlers::*gesture) {
    for (const Handlers& h : targets) {
      if (h.*gesture) return &h;
    }
    return nullptr;
  }

  // ASSERT_TRUE in a helper leaves the helper and not the test, so a tap without a target is
  // reported and the test goes on.
  void tap(QPointF at) {
    const auto targets = canvasElementTargetsAt(*body, at);
    ASSERT_TRUE(taker(targets, &Handlers::tap));
    taker(targets, &Handlers::tap)->tap(pointer(at));
  }

  // A primary-button drag from `from` to `to`: pan start, one update, pan
  // end, then the raw pointer up and what it queued.
  void drag(QPointF from, QPointF to) {
    // The targets are looked up once, at the start point, and serve the whole gesture: what was
    // pressed keeps the drag even when the pointer moves over something else.
    const auto targets = canvasElementTargetsAt(*body, from);
    const Handlers* pan = taker(targets, &Handlers::panStart);
    ASSERT_TRUE(pan);
    pan->panStart(pointer(from));
    for (const Handlers& h : targets) {
      if (h.rawMove) h.rawMove(pointer(to));
    }
    const double zoom = controller->state().zoom.current();
    // The update carries the travel twice, first in screen pixels and then in canvas units. At
    // zoom 2, a move of (50,10) units is passed as (100,20) and (50,10).
    if (pan->panUpdate) pan->panUpdate(pointer(to), {(to - from) * zoom, to - from});
    // Runs a frame between the update and the end, so that movement left for the frame is applied
    // before the drop is worked out.
    nextFrame();
    if (pan->panEnd) pan->panEnd(pointer(to));
    for (const Handlers& h : targets) {
      if (h.rawUp) h.rawUp(pointer(to));
    }
    // Raw up comes after pan end, and what it queues runs in this frame. Checks made before it
    // would still see the drag.
    nextFrame();
  }

  // Compares both ends and ignores the id, because a wire drawn by a gesture gets an id that the
  // test does not know.
  bool hasWire(const char* from, const char* fromPort, const char* to, const char* toPort) {
    const auto& all = activeDocument()->connections();
    return std::any_of(all.begin(), all.end(), [&](const BlueprintConnection& c) {
      return c.fromNodeId == q(from) && c.fromPortKey == q(fromPort) && c.toNodeId == q(to) && c.toPortKey == q(toPort);
    });
  }
};

TEST_F(BlueprintNodeCardGesturesTest, DraggingFromAnOutputToAnInputDrawsAWireUnlessThePortRefusesIt) {
  showGraph();
  // Output 0 of "int" is its value, and input 0 of "add" is a.
  drag(port("int", 0, true), port("add", 0, false));
  EXPECT_TRUE(hasWire("int", "value", "add", "a"));
  EXPECT_FALSE(controller->state().pendingConnection.current());

  // A number does not go into the timer's integer: the drop finds no port.
  drag(port("num", 0, true), port("timer", 1, false));
  // The drag is dropped without a wire and must also leave nothing pending, or the next start
  // would find an old connection in the way.
  EXPECT_FALSE(hasWire("num", "value", "timer", "intervalSec"));
  EXPECT_FALSE(controller->state().pendingConnection.current());
  // A tap on the refused input while a wire is pending asks and is told why.
  controller->startConnectionFromPort(q("num"), q("value"));
  // Unlike the drop, a tap names this port directly, so the connection is tried, refused and
  // explained in the log with both value types.
  tap(port("timer", 1, false));
  EXPECT_FALSE(hasWire("num", "value", "timer", "intervalSec"));
  EXPECT_EQ(lastLog(), tr(q("blueprint_connection_failed_value_type_mismatch_log"),
                          {{q("fromType"), label(BlueprintValueType::number)},
                           {q("toType"), label(BlueprintValueType::integer)}}));
}

TEST_F(BlueprintNodeCardGesturesTest, DraggingTheInputEndOfTheSelectedWireRewiresIt) {
  showGraph({wire("w", "num", "value", "add", "a")});
  // The wire is selected first, so that dragging from its input moves the existing wire instead of
  // starting a new one.
  controller->focusConnection(q("w"));
  drag(port("add", 0, false), port("add", 1, false));
  // The wire now ends at b and no longer at a, so it was moved and not copied.
  EXPECT_TRUE(hasWire("num", "value", "add", "b"));
  EXPECT_FALSE(hasWire("num", "value", "add", "a"));
  EXPECT_FALSE(controller->state().rewiringConnection.current());
}

TEST_F(BlueprintNodeCardGesturesTest, AnInputWithTwoWiresStartsANewConnectionAndItsTapSelectsNoWire) {
  // Both wires end in the same input, "shape", which is input 3 of the plot. With two candidates
  // there is no single wire to select or to rewire.
  showGraph({wire("w1", "num", "value", "plot", "shape"), wire("w2", "int", "value", "plot", "shape")});
  tap(port("plot", 3, false));
  EXPECT_FALSE(controller->state().selectedConnectionId.current());

  const auto targets = canvasElementTargetsAt(*body, port("plot", 3, false));
  // The targets come from the port itself, but the pan starts 60 units to its left: the pressed
  // port decides, not the place where the pan is recognised.
  taker(targets, &Handlers::panStart)->panStart(pointer(port("plot", 3, false) - QPointF(60, 0)));
  const auto pending = controller->state().pendingConnection.current();
  ASSERT_TRUE(pending);
  // The pending connection starts from its input side, so the target is filled in and a source is
  // still to be found.
  EXPECT_EQ(pending->targetNodeId, q("plot"));
  EXPECT_EQ(pending->targetPortKey, q("shape"));
  EXPECT_FALSE(controller->state().rewiringConnection.current());
}

TEST_F(BlueprintNodeCardGesturesTest, TappingAnInputWithATypedConstantWhileAWireIsPendingReplacesTheConstant) {
  showGraph();
  controller->startConnectionFromPort(q("num"), q("value"));
  // Input 1 of the compare node is "right", the port whose typed constant showGraph() sets to 5.
  tap(port("cmp", 1, false));
  EXPECT_TRUE(hasWire("num", "value", "cmp", "right"));
  // The parameter stays in the map with a null value; it is not removed, so find() still returns
  // an entry.
  EXPECT_TRUE(controller->nodeById(q("cmp"))->params().find(q("rightConst"))->isNull());
}

TEST_F(BlueprintNodeCardGesturesTest, AdditiveClicksToggleTheSelection) {
  showGraph();
  for (const Qt::KeyboardModifier modifier : {Qt::ShiftModifier, Qt::ControlModifier, Qt::MetaModifier}) {
    // The modifiers are read from the keyboard, as the last input event left them.
    QTest::mousePress(body.get(), Qt::LeftButton, modifier, QPoint(5, 5));
    // The selection is set again for each modifier: tapping "add" then joins it, and tapping "num"
    // takes that one out and leaves "add".
    controller->selectNode(q("num"));
    tap(titleOf("add"));
    EXPECT_EQ(controller->state().selectedNodeIds.current(), (QSet<QString>{q("num"), q("add")})) << modifier;
    tap(titleOf("num"));
    EXPECT_EQ(controller->state().selectedNodeIds.current(), QSet<QString>{q("add")}) << modifier;
    // Releases without a modifier, so the plain tap after the loop is not taken for an additive
    // one.
    QTest::mouseRelease(body.get(), Qt::LeftButton, {}, QPoint(5, 5));
  }
  tap(titleOf("num"));
  EXPECT_EQ(controller->state().selectedNodeIds.current(), QSet<QString>{q("num")});
}

TEST_F(BlueprintNodeCardGesturesTest, ASingleDraggedNodeIsSelectedAndLandsInTheBoardUnderIt) {
  showGraph({}, boards({board("g1", {}, QRectF(1200, 0, 500, 500))}));
  // Two other nodes are selected. Dragging one that is not among them must select it alone and
  // leave the others where they are.
  controller->setSelectedNodes({q("num"), q("int")});
  const QPointF start = titleOf("add");
  drag(start, start + QPointF(900, 60));
  // The start (420,40) plus (900,60) is (1320,100), which is inside the board spanning x 1200 to
  // 1700 and y 0 to 500.
  EXPECT_EQ(controller->nodeById(q("add"))->position(), QPointF(1320, 100));
  EXPECT_EQ(controller->state().selectedNodeIds.current(), QSet<QString>{q("add")});
  EXPECT_EQ(controller->canvasGroupsForDocument(activeDocument())->front().nodeIds, QStringList{q("add")});
}

TEST_F(BlueprintNodeCardGesturesTest, ARawPointerUpLandsADragWhosePanEndNeverCameAndACancelDropsIt) {
  showGraph({}, boards({board("g1", {}, QRectF(1200, 0, 500, 500))}));
  // The cancelled round comes first because it puts the node back at (420,40), so the second round
  // starts from the same place.
  for (const bool cancelled : {true, false}) {
    const QPointF start = titleOf("add");
    const auto targets = canvasElementTargetsAt(*body, start);
    const Handlers* card = taker(targets, &Handlers::panStart);
    card->panStart(pointer(start));
    card->panUpdate(pointer(start + QPointF(900, 0)), {QPointF(900, 0), QPointF(900, 0)});
    nextFrame();
    // Pan end is left out in both rounds. The raw event alone must finish the drag: a cancel
    // restores the position and board membership, an up commits them.
    if (cancelled) {
      card->rawCancel();
    } else {
      card->rawUp(pointer(start + QPointF(900, 0)));
    }
    EXPECT_TRUE(controller->isNodeDragging()) << "only after the event's gesture callbacks";
    nextFrame();
    EXPECT_FALSE(controller->isNodeDragging());
    EXPECT_EQ(controller->nodeById(q("add"))->position(), cancelled ? QPointF(420, 40) : QPointF(1320, 40));
    EXPECT_EQ(controller->canvasGroupsForDocument(activeDocument())->front().nodeIds,
              cancelled ? QStringList() : QStringList{q("add")});
  }
}

TEST_F(BlueprintNodeCardGesturesTest, ASecondaryPressSelectsAnUnselectedNodeAndKeepsASelectionItIsIn) {
  showGraph();
  struct Case {
    QStringList selected;
    QSet<QString> after;
  };
  // Pressing "add" replaces a selection without it, but keeps one that already has it, so a menu
  // can act on several nodes.
  const std::vector<Case> cases = {{{q("num")}, {q("add")}}, {{q("num"), q("add")}, {q("num"), q("add")}}};
  for (const Case& c : cases) {
    controller->setSelectedNodes(c.selected);
    const auto targets = canvasElementTargetsAt(*body, titleOf("add"));
    // The selection changes on the press itself, before any release.
    taker(targets, &Handlers::secondaryTapDown)->secondaryTapDown(pointer(titleOf("add")));
    EXPECT_EQ(controller->state().selectedNodeIds.current(), c.after) << c.selected.join(',').toStdString();
  }
}

TEST_F(BlueprintNodeCardGesturesTest, AGroupTitleDragMovesOnlyTheMembersInsideItsFrame) {
  // "timer" is a member that was moved out of the frame.
  showGraph({}, boards({board("g1", {q("num"), q("int"), q("timer")}, QRectF(0, 0, 380, 420))}));
  // Lies in the title strip at the top of the frame, above the cards, which start at y = 40.
  const QPointF title(200, 16);
  drag(title, title + QPointF(30, 20));
  EXPECT_EQ(controller->nodeById(q("num"))->position(), QPointF(70, 60));
  EXPECT_EQ(controller->nodeById(q("int"))->position(), QPointF(70, 260));
  // At x = 420 the timer is beyond the frame's right edge at 380. It is a member but was not
  // inside when the drag began, so it stays put.
  EXPECT_EQ(controller->nodeById(q("timer"))->position(), QPointF(420, 240));
  EXPECT_EQ(controller->state().selectedCanvasGroupId.current(), q("g1"));
}

TEST_F(BlueprintNodeCardGesturesTest, OnlyACompositeGroupIsEnteredByADoubleTap) {
  showGraph({}, boards({board("plain", {}, QRectF(1200, 0, 400, 400)),
                        board("comp", {}, QRectF(1200, 600, 400, 400), true)}));
  const auto plain = canvasElementTargetsAt(*body, QPointF(1400, 200));
  ASSERT_TRUE(taker(plain, &Handlers::tap));
  // A plain board offers a tap but no double tap handler at all, so a double tap there cannot
  // enter it.
  EXPECT_FALSE(taker(plain, &Handlers::doubleTap));

  const auto comp = canvasElementTargetsAt(*body, QPointF(1400, 800));
  ASSERT_TRUE(taker(comp, &Handlers::doubleTap));
  taker(comp, &Handlers::doubleTap)->doubleTap(pointer(QPointF(1400, 800)));
  EXPECT_EQ(controller->state().canvasGroupScopeStack.current(), QStringList{q("comp")});
}

TEST_F(BlueprintNodeCardGesturesTest, AResizeZoneResizesItsGroupAndGroupsAreInertWhileNewOnesAreDrawn) {
  showGraph({}, boards({board("g1", {}, QRectF(1200, 0, 400, 400))}));
  // Seven units inside the board's lower right corner at (1600,400), within the zone that resizes
  // both sides.
  const QPointF corner(1593, 393);
  ASSERT_EQ(taker(canvasElementTargetsAt(*body, corner), &Handlers::panStart)->cursor, Qt::SizeFDiagCursor);
  drag(corner, corner + QPointF(40, 30));
  const BlueprintCanvasGroup resized = controller->canvasGroupsForDocument(activeDocument())->front();
  // The origin stays and the size grows by the drag: 400 + 40 and 400 + 30.
  EXPECT_EQ(QRectF(*resized.frameLeft, *resized.frameTop, *resized.frameWidth, *resized.frameHeight),
            QRectF(1200, 0, 440, 430));

  controller->toggleCanvasGroupCreateMode();
  // In group create mode neither the resize zone nor the title takes the pointer, so a new
  // rectangle can be started on top of an existing board.
  EXPECT_TRUE(canvasElementTargetsAt(*body, corner).empty());
  EXPECT_TRUE(canvasElementTargetsAt(*body, QPointF(1400, 16)).empty());
}

TEST_F(BlueprintNodeCardGesturesTest, ASpaceDragStartedOnACardPansTheViewByThePointerPixels) {
  showGraph();
  controller->state().zoom.set(2);
  // Installs the hook that tracks the space key, so that isCanvasPanPressed() can see the press
  // that follows.
  ensureCanvasPanKeyboardHookInstalled();
  QTest::keyPress(body.get(), Qt::Key_Space);
  ASSERT_TRUE(isCanvasPanPressed());
  // Read after the key press, as the base for the expected shift.
  const QPointF offset = controller->state().canvasOffset.current();
  drag(titleOf("num"), titleOf("num") + QPointF(50, 10));
  QTest::keyRelease(body.get(), Qt::Key_Space);
  // 50 x 10 canvas units at zoom 2: the view follows the pointer's 100 x 20 pixels.
  EXPECT_EQ(controller->state().canvasOffset.current(), offset + QPointF(100, 20));
  // The drag began on the card, yet the card keeps its place: space gives the whole gesture to the
  // view.
  EXPECT_EQ(controller->nodeById(q("num"))->position(), QPointF(40, 40));
  EXPECT_FALSE(controller->isNodeDragging());
}

// Real pointer events through the body's router: a wire, then a card into a board.
TEST_F(BlueprintNodeCardGesturesTest, RealPointerEventsDrawAWireAndDropACardIntoABoard) {
  showGraph({}, boards({board("g1", {}, QRectF(1200, 0, 500, 500))}));
  // Rounds to whole pixels, because the simulated mouse takes integer points.
  const auto view = [&](QPointF at) {
    return canvasToScreen(body->liveOffset(), at, controller->state().zoom.current()).toPoint();
  };
  // The router hands out the elements' cursors: the title strip's is the move cursor.
  ASSERT_EQ(body->input().cursorAt(view(QPointF(1400, 16))), Qt::SizeAllCursor);
  // One full mouse stroke with an intermediate move. A frame runs before the release so the drag
  // is up to date when it lands, and another after it for the work that the release queued.
  const auto stroke = [&](QPoint from, QPoint to) {
    QTest::mousePress(body.get(), Qt::LeftButton, {}, from);
    QTest::mouseMove(body.get(), (from + to) / 2);
    QTest::mouseMove(body.get(), to);
    nextFrame();
    QTest::mouseRelease(body.get(), Qt::LeftButton, {}, to);
    QApplication::processEvents();
    nextFrame();
  };
  stroke(view(port("int", 0, true)), view(port("add", 0, false)));
  EXPECT_TRUE(hasWire("int", "value", "add", "a"));

  stroke(view(titleOf("num")), view(titleOf("num") + QPointF(1300, 0)));
  // The start x of 40 plus 1300 is 1340, inside the board that begins at 1200, so the card also
  // becomes its member.
  EXPECT_EQ(controller->nodeById(q("num"))->position(), QPointF(1340, 40));
  EXPECT_EQ(controller->canvasGroupsForDocument(activeDocument())->front().nodeIds, QStringList{q("num")});
  EXPECT_EQ(controller->state().selectedNodeIds.current(), QSet<QString>{q("num")});
}

}  // namespace
}  // namespace kw::test
