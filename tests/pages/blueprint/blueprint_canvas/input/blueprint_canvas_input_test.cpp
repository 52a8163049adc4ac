/*
 * Checks how pointer, wheel, pinch, keyboard and drop events on the canvas body turn into editor
 * state. A table test calls the key resolver directly; the rest run on a fixture that shows a
 * document, sends synthetic Qt events to the body and reads the result back through the
 * controller. Two offsets matter throughout: the committed one in the controller's state, which
 * offset() reads, and the one in canvasOffsetNotifier, by which points are converted. Tests that
 * set an offset by hand reset both. Zoom results are read after nextFrame(), while plain wheel
 * panning is read at once.
 */
#include "pages/blueprint/blueprint_canvas/input/blueprint_canvas_input.h"

#include "pages/blueprint/blueprint_canvas/blueprint_canvas_fixture.h"
#include "pages/blueprint/blueprint_canvas/canvas_pan_cursor.h"

#include <QLineEdit>
#include <QMimeData>
#include <QNativeGestureEvent>
#include <QPointingDevice>
#include <QTest>
#include <QWheelEvent>

#include <cmath>

namespace kw::test {
namespace {

// Control and Meta both serve as the primary modifier, so rows use either one. While text is being
// edited, undo and redo still belong to the canvas, but delete, save, copy, paste and group mode
// pass on to the field.
TEST(BlueprintCanvasKeyTable, ActsOnTheTableKeysAndPassesTheRestOn) {
  using A = CanvasKeyAction;
  constexpr auto ctrl = Qt::ControlModifier;
  constexpr auto meta = Qt::MetaModifier;
  // An empty expected value means the key is not the canvas's and passes on. That differs from
  // A::swallow, which is an action of its own: a held Ctrl+S must not save again, yet it is not
  // handed on either.
  struct Case {
    const char* name;
    CanvasKeyInput in;
    std::optional<A> expected;
  };
  const Case cases[] = {
      {"space down", {.key = Qt::Key_Space}, A::panHotkey},
      {"space up", {.key = Qt::Key_Space, .isRelease = true}, A::panHotkey},
      {"delete", {.key = Qt::Key_Delete}, A::deleteSelection},
      {"backspace", {.key = Qt::Key_Backspace}, A::deleteSelection},
      {"delete while typing", {.key = Qt::Key_Delete, .textEditing = true}, std::nullopt},
      {"delete let go", {.key = Qt::Key_Delete, .isRelease = true}, std::nullopt},
      {"undo while typing", {.key = Qt::Key_Z, .modifiers = ctrl, .textEditing = true}, A::undo},
      {"redo with shift", {.key = Qt::Key_Z, .modifiers = ctrl | Qt::ShiftModifier}, A::redo},
      {"redo with meta y while typing", {.key = Qt::Key_Y, .modifiers = meta, .textEditing = true}, A::redo},
      {"save", {.key = Qt::Key_S, .modifiers = ctrl}, A::save},
      {"save held repeats nothing", {.key = Qt::Key_S, .modifiers = ctrl, .isAutoRepeat = true}, A::swallow},
      {"save while typing", {.key = Qt::Key_S, .modifiers = ctrl, .textEditing = true}, std::nullopt},
      {"copy with meta", {.key = Qt::Key_C, .modifiers = meta}, A::copy},
      {"copy while typing", {.key = Qt::Key_C, .modifiers = ctrl, .textEditing = true}, std::nullopt},
      {"paste", {.key = Qt::Key_V, .modifiers = ctrl}, A::paste},
      {"paste while typing", {.key = Qt::Key_V, .modifiers = ctrl, .textEditing = true}, std::nullopt},
      {"group mode", {.key = Qt::Key_G, .modifiers = ctrl}, A::toggleGroupCreate},
      {"group mode while typing", {.key = Qt::Key_G, .modifiers = ctrl, .textEditing = true}, std::nullopt},
      {"no cut key", {.key = Qt::Key_X, .modifiers = ctrl}, std::nullopt},
      {"plain c", {.key = Qt::Key_C}, std::nullopt},
      {"alt is no primary modifier", {.key = Qt::Key_Z, .modifiers = Qt::AltModifier}, std::nullopt},
      {"escape in group mode", {.key = Qt::Key_Escape, .groupCreateMode = true}, A::cancelGroupCreate},
      {"escape otherwise", {.key = Qt::Key_Escape}, std::nullopt},
  };
  // The row name is streamed into the failure text, since the compared enum values alone would not
  // tell which row broke.
  for (const Case& c : cases) EXPECT_EQ(resolveCanvasKeyAction(c.in), c.expected) << c.name;
}

class BlueprintCanvasInputTest : public BlueprintCanvasFixture {
 protected:
  // Activates the window, focuses the body and then processes events, so that activation and focus
  // changes are settled before a test sends keys. Otherwise a late focus event could fall in the
  // middle of a gesture.
  BlueprintCanvasBody& showNodes(BlueprintNodeList nodes, const Value& metadata = {}) {
    BlueprintCanvasBody& shown = showCanvas({editorDocument(QStringLiteral("bp"), std::move(nodes), {}, metadata)});
    shown.activateWindow();
    shown.setFocus();
    QApplication::processEvents();
    return shown;
  }

  // Keeps the document's node order, so comparisons with a list check order as well as membership.
  QStringList nodeIds() const {
    QStringList ids;
    for (const BlueprintNodePtr& node : activeDocument()->nodes()) ids.append(node->id());
    return ids;
  }

  // Moves through the midpoint before the end point, so the gesture sees a drag in progress and
  // not one jump. For (100,100) to (160,140) the moves are (130,120) and (160,140), a total of
  // (60,40).
  void drag(QPoint from, QPoint to) {
    QTest::mousePress(body.get(), Qt::LeftButton, {}, from);
    QTest::mouseMove(body.get(), (from + to) / 2);
    QTest::mouseMove(body.get(), to);
    QTest::mouseRelease(body.get(), Qt::LeftButton, {}, to);
  }

  void wheel(QPoint at, QPoint angle, QPoint pixels = {}, Qt::KeyboardModifiers modifiers = {}) {
    // The event constructor takes the pixel delta before the angle delta, the reverse of this
    // helper's parameters. Swapping them would still compile, as both are QPoint.
    QWheelEvent event(at, body->mapToGlobal(at), pixels, angle, Qt::NoButton, modifiers, Qt::NoScrollPhase, false);
    QApplication::sendEvent(body.get(), &event);
  }

  // Sends a two-finger native gesture with the same point as local and scene position. For a zoom
  // gesture, value is the change in scale and not the scale itself: 0.25 means a quarter larger.
  void gesture(Qt::NativeGestureType type, QPointF at, double value = 0) {
    QNativeGestureEvent event(type, QPointingDevice::primaryPointingDevice(), 2, at, at, body->mapToGlobal(at), value,
                              QPointF());
    QApplication::sendEvent(body.get(), &event);
  }

  // Reads the committed offset from the state, not the notifier's value.
  QPointF offset() const { return controller->state().canvasOffset.current(); }
  double zoom() const { return controller->state().zoom.current(); }
};

TEST_F(BlueprintCanvasInputTest, ATapOnEmptyCanvasClearsAndARubberBandSelectsWhatItCrosses) {
  showNodes({placedNode("a", "logic.compare", QPointF(300, 300)), placedNode("b", "logic.compare", QPointF(900, 600))});
  // Fills both selections first, so the click has something to clear. The wire id is written
  // straight into the state and needs no such wire in the document.
  controller->selectNode(QStringLiteral("b"));
  controller->state().selectedConnectionId.set(QStringLiteral("w1"));
  QTest::mouseClick(body.get(), Qt::LeftButton, {}, QPoint(50, 50));
  EXPECT_TRUE(controller->state().selectedNodeIds.current().isEmpty());
  EXPECT_EQ(controller->state().selectedConnectionId.current(), std::nullopt);  // cleared, not ""

  // A right click clears the wire selection and keeps the nodes; with no menu host no menu opens.
  controller->selectNode(QStringLiteral("b"));
  controller->state().selectedConnectionId.set(QStringLiteral("w1"));
  QTest::mouseClick(body.get(), Qt::RightButton, {}, QPoint(50, 50));
  EXPECT_EQ(controller->state().selectedConnectionId.current(), std::nullopt);
  EXPECT_EQ(controller->state().selectedNodeIds.current(), QSet<QString>{"b"});

  // The band runs from (250,250) to (400,380). Node a has its corner at (300,300), inside it,
  // while b starts at (900,600), well outside.
  QTest::mousePress(body.get(), Qt::LeftButton, {}, QPoint(250, 250));
  QTest::mouseMove(body.get(), QPoint(400, 380));
  // The rectangle exists only during the drag: it follows the pointer here and must be gone after
  // the release below.
  EXPECT_EQ(controller->state().selectionRect.current(), QRectF(QPointF(250, 250), QPointF(400, 380)));
  QTest::mouseRelease(body.get(), Qt::LeftButton, {}, QPoint(400, 380));
  EXPECT_EQ(controller->state().selectedNodeIds.current(), QSet<QString>{"a"});
  EXPECT_FALSE(controller->state().selectionRect.current());
}

TEST_F(BlueprintCanvasInputTest, APressBecomesAPanOnlyPastThreePixels) {
  showNodes({});
  // From x = 100, a move to 103 is exactly three pixels and still counts as a tap. The move to 104
  // is four and starts the rubber band, so the limit itself is excluded.
  QTest::mousePress(body.get(), Qt::LeftButton, {}, QPoint(100, 100));
  QTest::mouseMove(body.get(), QPoint(103, 100));
  EXPECT_FALSE(controller->state().selectionRect.current());
  QTest::mouseMove(body.get(), QPoint(104, 100));
  EXPECT_TRUE(controller->state().selectionRect.current());
  // The release went to another window: the next move without the button cancels.
  QMouseEvent lost(QEvent::MouseMove, QPointF(150, 150), body->mapToGlobal(QPointF(150, 150)), Qt::NoButton,
                   Qt::NoButton, Qt::NoModifier);
  // The event is built by hand so that its set of held buttons is empty, which is what tells the
  // canvas that the release was missed.
  QApplication::sendEvent(body.get(), &lost);
  EXPECT_FALSE(controller->state().selectionRect.current());
}

TEST_F(BlueprintCanvasInputTest, ATapOrADragOnEmptyCanvasEndsAWireInTheMaking) {
  const BlueprintConnection wire{QStringLiteral("w"),   QStringLiteral("num"), QStringLiteral("value"),
                                 QStringLiteral("add"), QStringLiteral("a"),   BlueprintFlowKind::data};
  showCanvas({editorDocument(
      QStringLiteral("bp"),
      {placedNode("num", "tool.cast_number", QPointF(0, 0)), placedNode("add", "tool.add", QPointF(400, 0))}, {wire})});
  controller->startConnectionFromPort(QStringLiteral("num"), QStringLiteral("value"));
  // Stops here if no wire is pending, because the check after the click would then pass without
  // proving anything.
  ASSERT_TRUE(controller->state().pendingConnection.current());
  QTest::mouseClick(body.get(), Qt::LeftButton, {}, QPoint(600, 600));
  EXPECT_FALSE(controller->state().pendingConnection.current());

  // Now the existing wire's target end is loose. A drag over empty canvas must move that end with
  // the pointer instead of drawing a rubber band, and the release must end the rewiring.
  controller->startRewireConnection(QStringLiteral("w"), BlueprintConnectionEndpoint::to);
  QTest::mousePress(body.get(), Qt::LeftButton, {}, QPoint(600, 600));
  QTest::mouseMove(body.get(), QPoint(640, 620));
  EXPECT_EQ(controller->state().rewirePointer.current(), QPointF(640, 620));
  QTest::mouseRelease(body.get(), Qt::LeftButton, {}, QPoint(640, 620));
  EXPECT_FALSE(controller->state().rewiringConnection.current());
  EXPECT_EQ(activeDocument()->connections().size(), 1u);  // no port there: the wire stays as it was
}

// The space key is never released here, so losing the focus has to end the pan by itself. The
// hotkey state comes from a free function and not from the controller, so a key left pressed would
// outlast this canvas.
TEST_F(BlueprintCanvasInputTest, LosingTheFocusWithSpaceHeldCommitsThePan) {
  showNodes({});
  QTest::keyPress(body.get(), Qt::Key_Space);
  ASSERT_TRUE(canvasPanHotkeyPressed().current());
  controller->panCanvas(QPointF(25, -5));
  // The event goes straight to the body, so the test does not depend on the window system moving
  // the focus.
  QFocusEvent out(QEvent::FocusOut, Qt::ActiveWindowFocusReason);
  QApplication::sendEvent(body.get(), &out);
  EXPECT_FALSE(canvasPanHotkeyPressed().current());
  EXPECT_EQ(offset(), QPointF(25, -5));
}

TEST_F(BlueprintCanvasInputTest, SpaceHeldShowsTheGrabCursorAndADragPansTheCanvas) {
  showNodes({});
  QTest::keyPress(body.get(), Qt::Key_Space);
  EXPECT_TRUE(canvasPanHotkeyPressed().current());
  EXPECT_EQ(body->cursor().shape(), Qt::OpenHandCursor);
  // Without the hotkey the drag below would be a rubber band, so the test stops here if the pan is
  // not armed.
  ASSERT_TRUE(isCanvasPanPressed());
  drag(QPoint(100, 100), QPoint(160, 140));
  // The view moves by the pointer's full travel: (160,140) minus (100,100) is (60,40).
  EXPECT_EQ(offset(), QPointF(60, 40));
  EXPECT_FALSE(controller->state().selectionRect.current());
  QTest::keyRelease(body.get(), Qt::Key_Space);
  EXPECT_FALSE(canvasPanHotkeyPressed().current());
  EXPECT_EQ(body->cursor().shape(), Qt::ArrowCursor);
}

TEST_F(BlueprintCanvasInputTest, TheZoomWheelKeepsThePointUnderThePointer) {
  struct Case {
    const char* name;
    QPoint angle;
    Qt::KeyboardModifiers modifiers;
    double factor;
  };
  // Alt may arrive with the wheel turned sideways, so the third row has its angle in x and must
  // zoom just as a vertical one does.
  const Case cases[] = {
      {"alt, down two steps", {0, -240}, Qt::AltModifier, std::exp(-0.35)},
      {"meta, up far", {0, 1000}, Qt::MetaModifier, std::exp(0.35)},
      {"alt turned horizontal by X11", {-120, 0}, Qt::AltModifier, std::exp(-0.35)},
      {"a small step", {0, 24}, Qt::AltModifier, std::exp(0.1)},
  };
  showNodes({});
  const QPoint pointer(300, 200);
  for (const Case& c : cases) {
    // Every row starts from zoom 1 and a zero offset in both places. Otherwise the factor of one
    // row would multiply into the next.
    controller->state().zoom.set(1.0);
    controller->state().canvasOffset.set(QPointF());
    controller->canvasOffsetNotifier().set(QPointF());
    // With zoom 1 and no offset, the canvas point under the pointer is the pointer itself,
    // (300,200).
    const QPointF before = screenToCanvas(controller->canvasOffsetNotifier().current(), pointer, zoom());
    wheel(pointer, c.angle, {}, c.modifiers);
    // The new zoom is read only after a frame has run.
    nextFrame();
    EXPECT_NEAR(zoom(), c.factor, 1e-9) << c.name;
    // The offset must shift to hold the point still. At a factor of exp(0.1) it becomes 300 - 300
    // * 1.10517, about -31.55, in x and about -21.03 in y, which maps the pointer back to
    // (300,200).
    const QPointF after = screenToCanvas(controller->canvasOffsetNotifier().current(), pointer, zoom());
    EXPECT_NEAR(after.x(), before.x(), 1e-6) << c.name;
    EXPECT_NEAR(after.y(), before.y(), 1e-6) << c.name;
  }
}

TEST_F(BlueprintCanvasInputTest, APlainWheelPansAtOnce) {
  struct Case {
    const char* name;
    QPoint angle;
    QPoint pixels;
    QPointF offset;
  };
  // Without pixel deltas the vertical angle pans one to one and a sideways angle does nothing.
  // When pixel deltas are present they win, in both axes: the touchpad row pans by (30,-40) and
  // not by its angle of (36,-48).
  const Case cases[] = {
      {"mouse wheel up", {0, 120}, {}, {0, 120}},
      {"mouse wheel sideways is ignored", {120, 0}, {}, {0, 0}},
      {"touchpad pans both ways", {36, -48}, {30, -40}, {30, -40}},
  };
  showNodes({});
  for (const Case& c : cases) {
    // Clears both offsets, since pans add up and a row expects its own delta alone.
    controller->state().canvasOffset.set(QPointF());
    controller->canvasOffsetNotifier().set(QPointF());
    wheel(QPoint(300, 200), c.angle, c.pixels);
    EXPECT_EQ(offset(), c.offset) << c.name;  // committed without waiting for a frame
    EXPECT_DOUBLE_EQ(zoom(), 1.0) << c.name;
  }
}

// The begin and end gestures bracket the pinch: the active flag is up between them. The scale
// grows by 1 + value.
TEST_F(BlueprintCanvasInputTest, APinchZoomsAboutItsPointAndIgnoresTinySteps) {
  showNodes({});
  const QPointF at(400, 300);
  gesture(Qt::BeginNativeGesture, at);
  EXPECT_TRUE(body->input().trackpadPanZoomActive());
  // A step of 0.0005 is too small to count and leaves the zoom at exactly 1, so the next step is
  // measured from there.
  gesture(Qt::ZoomNativeGesture, at, 0.0005);
  EXPECT_DOUBLE_EQ(zoom(), 1.0);
  gesture(Qt::ZoomNativeGesture, at, 0.25);
  nextFrame();
  EXPECT_NEAR(zoom(), 1.25, 1e-9);
  // At zoom 1.25 the point (400,300) stays fixed only if the offset becomes (400 - 500, 300 -
  // 375), that is (-100,-75).
  const QPointF fixed = screenToCanvas(controller->canvasOffsetNotifier().current(), at, zoom());
  EXPECT_NEAR(fixed.x(), 400, 1e-6);
  EXPECT_NEAR(fixed.y(), 300, 1e-6);
  gesture(Qt::EndNativeGesture, at);
  EXPECT_FALSE(body->input().trackpadPanZoomActive());
  // The recorded scale is back at 1 after the end, so nothing of this pinch carries into another.
  EXPECT_DOUBLE_EQ(body->input().lastPanZoomScale(), 1.0);
}

TEST_F(BlueprintCanvasInputTest, DeleteRemovesTheSelectionUnlessAFieldTakesTheKey) {
  showNodes({placedNode("a", "logic.compare", QPointF(100, 100)), placedNode("b", "logic.compare", QPointF(500, 100))});
  controller->selectNode(QStringLiteral("a"));
  // The field is a child of the body, which owns it. Qt passes a key event that a child does not
  // accept up to its parent, so this covers the case where the canvas could see a key meant for
  // the text.
  auto* field = new QLineEdit(body.get());
  field->setText(QStringLiteral("12"));
  field->show();
  field->setFocus();
  QTest::keyClick(field, Qt::Key_Delete);
  EXPECT_EQ(nodeIds(), (QStringList{"a", "b"}));

  // Node a is still selected; only the focus changes, and the same key now deletes it.
  body->setFocus();
  QTest::keyClick(body.get(), Qt::Key_Delete);
  EXPECT_EQ(nodeIds(), QStringList{"b"});
}

TEST_F(BlueprintCanvasInputTest, ThePrimaryModifierKeysCopyPasteUndoRedoAndToggleGroupMode) {
  showNodes({placedNode("a", "logic.compare", QPointF(100, 100))});
  controller->selectNode(QStringLiteral("a"));
  QTest::keyClick(body.get(), Qt::Key_C, Qt::ControlModifier);
  QTest::keyClick(body.get(), Qt::Key_V, Qt::ControlModifier);
  // The pasted node's id is not known beforehand, so the count is compared. Later steps rely on
  // there being two nodes.
  ASSERT_EQ(nodeIds().size(), 2);
  QTest::keyClick(body.get(), Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(nodeIds(), QStringList{"a"});
  QTest::keyClick(body.get(), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(nodeIds().size(), 2);
  // The same pair with Meta: Z takes the count from 2 to 1, and Y brings it back to 2.
  QTest::keyClick(body.get(), Qt::Key_Z, Qt::MetaModifier);
  QTest::keyClick(body.get(), Qt::Key_Y, Qt::MetaModifier);
  EXPECT_EQ(nodeIds().size(), 2);

  QTest::keyClick(body.get(), Qt::Key_G, Qt::ControlModifier);
  EXPECT_TRUE(controller->state().isCanvasGroupCreateMode.current());
  EXPECT_EQ(body->cursor().shape(), Qt::CrossCursor);
  // Escape goes straight to the input object, because its return value tells whether the key was
  // used. The first press leaves group mode and returns true.
  QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  EXPECT_TRUE(body->input().key(&escape));
  EXPECT_FALSE(controller->state().isCanvasGroupCreateMode.current());
  EXPECT_FALSE(body->input().key(&escape));  // outside the mode it passes on
}

// Screen points are divided by the zoom: at zoom 2, (100,100) becomes (50,50) and (300,260)
// becomes (150,130). The offset is zero here and adds nothing.
TEST_F(BlueprintCanvasInputTest, AGroupModeDragDrawsTheRectangleInCanvasUnits) {
  showNodes({});
  controller->state().zoom.set(2.0);
  controller->toggleCanvasGroupCreateMode();
  QTest::mousePress(body.get(), Qt::LeftButton, {}, QPoint(100, 100));
  QTest::mouseMove(body.get(), QPoint(300, 260));
  EXPECT_EQ(controller->state().canvasGroupCreateRect.current(), QRectF(QPointF(50, 50), QPointF(150, 130)));
  QTest::mouseRelease(body.get(), Qt::LeftButton, {}, QPoint(300, 260));
  EXPECT_FALSE(controller->state().canvasGroupCreateRect.current());
}

// The drop point is converted by (screen - offset) / zoom, and the node's top-left corner goes
// there: (400 - 100) / 2 = 150 and (300 - 50) / 2 = 125.
TEST_F(BlueprintCanvasInputTest, ADroppedNodeTypeLandsWithItsCornerAtThePointer) {
  struct Case {
    const char* name;
    Value metadata;
    bool added;
  };
  const Case cases[] = {
      {"an editable blueprint", Value(), true},
      {"a protected runtime package", Value::object({{"packageType", "runtime"}}), false},
  };
  for (const Case& c : cases) {
    showNodes({}, c.metadata);
    controller->state().zoom.set(2.0);
    // The offset is set on the notifier alone, and the drop must convert by that value.
    controller->canvasOffsetNotifier().set(QPointF(100, 50));
    // Taken before the drop, so that lines logged while showing the document do not count.
    const size_t logLines = controller->logRecords().size();
    // The events keep a plain pointer to the mime data, so it has to live until both have been
    // sent.
    QMimeData mime;
    mime.setData(QString::fromLatin1(kBlueprintNodeSchemaMimeType), QByteArrayLiteral("logic.compare"));
    QDragEnterEvent enter(QPoint(400, 300), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(body.get(), &enter);
    // The enter is accepted for the protected package too; the refusal comes at the drop.
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(400, 300), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(body.get(), &drop);
    const BlueprintNodeList& nodes = activeDocument()->nodes();
    // An assertion and not an expectation, because front() below must not run on an empty list.
    ASSERT_EQ(nodes.size(), c.added ? 1u : 0u) << c.name;
    if (c.added) {
      EXPECT_EQ(nodes.front()->schemaId(), "logic.compare");
      EXPECT_EQ(nodes.front()->position(), QPointF(150, 125));
    }
    if (!c.added) {
      EXPECT_EQ(controller->logRecords().size(), logLines) << "refused quietly";
    }
    // Destroys this row's body before the next row shows another document.
    body.reset();
  }
}

}  // namespace
}  // namespace kw::test
