// The node cards as drawn, their inline constant fields under real key
// events, and the overlay over a protected blueprint.
#include "pages/blueprint/blueprint_canvas/blueprint_canvas_fixture.h"

#include "pages/blueprint/blueprint_canvas/painting/blueprint_inline_const_fields.h"
#include "pages/blueprint/blueprint_canvas/frame/blueprint_node_card_build.h"
#include "pages/blueprint/blueprint_canvas/painting/blueprint_node_card_painter.h"
#include "pages/blueprint/blueprint_canvas/painting/blueprint_protected_overlay.h"
#include "kit/widgets/kit_test_support.h"
#include "support/golden_image.h"
#include "support/scoped_locale.h"

#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QTest>
#include <QTextDocument>
#include <QToolTip>

namespace kw::test {
namespace {

// Shows one compare card with an inline constant and gives the tests both ends of an edit: the
// line edit on the canvas and the parameter held by the controller's node.
class BlueprintNodeCardTest : public BlueprintCanvasFixture {
 protected:
  // The window is made active because a widget only reports keyboard focus inside the active
  // window, and the key tests depend on that. Non-empty metadata can turn the document into a
  // protected one.
  BlueprintCanvasBody& showCompare(const QString& constant = QStringLiteral("5"), const Value& metadata = {}) {
    BlueprintCanvasBody& shown = showCanvas({editorDocument(
        QStringLiteral("bp"), {placedNode("cmp", "logic.compare", {300, 0}, {}, Value::object({{"rightConst", constant}}))},
        {}, metadata)});
    shown.window()->activateWindow();
    QApplication::setActiveWindow(shown.window());
    settle();
    return shown;
  }
  // Lets the body rebuild and place its fields, as a frame would.
  void settle() {
    // The order matters: pending events first, then frame() to bring the frame up to date, then
    // the events that this update has caused. Tests call it after changing state and before
    // looking at a field.
    QApplication::processEvents();
    (void)body->frame();
    QApplication::processEvents();
  }
  // Looked up afresh on each call, since a rebuild may remove the field, and null when there is
  // none.
  QLineEdit* field() const { return body->inlineFields()->fieldFor("cmp", "rightConst"); }
  // Null both when the node is missing and when its constant has been cleared.
  Value stored() const {
    const BlueprintNodePtr node = controller->nodeById("cmp");
    return node ? node->params().value("rightConst") : Value();
  }

  // One test below compares an English message word for word.
  ScopedLocale locale{kLocaleEnUs};
};

TEST_F(BlueprintNodeCardTest, TheFieldSitsOnItsRowUnderPanAndZoom) {
  showCompare();
  ASSERT_TRUE(field());
  EXPECT_EQ(field()->text(), QStringLiteral("5"));
  EXPECT_EQ(field()->geometry(), QRect(369, 55, 40, 28));  // row 1 of a card at (300, 0)
  controller->state().zoom.set(2);
  controller->canvasOffsetNotifier().set(QPointF(-100, 10));
  // Geometry is the unzoomed rectangle times the zoom plus the offset: 369 * 2 - 100 = 638 and 55
  // * 2 + 10 = 120, with the size doubled as well.
  settle();
  ASSERT_TRUE(field());
  EXPECT_EQ(field()->geometry(), QRect(-100 + 738, 10 + 110, 80, 56));
}

// Text that is no finished number ("-", ".", "1.2.3") leaves the stored 3 alone. In "4a b" the
// letters and the space do not count, so 4 is stored.
TEST_F(BlueprintNodeCardTest, TypedTextIsSubmittedByTheRules) {
  struct Case {
    const char* typed;
    std::optional<QString> stored;  // none: the parameter is cleared
  };
  showCompare(QStringLiteral("3"));
  for (const Case& c : {Case{"-", "3"}, Case{".", "3"}, Case{"1.2.3", "3"}, Case{"-1.5", "-1.5"}, Case{"4a b", "4"},
                        Case{"12", "12"}}) {
    // Puts 3 back before each case, otherwise a rejected text would be compared with the result of
    // the case before.
    canvas->updateNodeParamValue("rightConst", "cmp", Value(QStringLiteral("3")));
    settle();
    QLineEdit* f = field();
    ASSERT_TRUE(f) << c.typed;
    f->setFocus();
    // The first key then replaces the old text in one step, without passing through the empty text
    // that would clear the parameter.
    f->selectAll();
    QTest::keyClicks(f, QString::fromLatin1(c.typed));
    QTest::keyClick(f, Qt::Key_Return);
    settle();
    EXPECT_EQ(stored().toString(), *c.stored) << c.typed;
  }
}

TEST_F(BlueprintNodeCardTest, DeletingTheWholeTextClearsAtOnceAndFocusLossSubmits) {
  showCompare(QStringLiteral("8"));
  QLineEdit* f = field();
  ASSERT_TRUE(f);
  f->setFocus();
  ASSERT_TRUE(f->hasFocus());
  f->selectAll();
  QTest::keyClick(f, Qt::Key_Backspace);
  // Emptying the field is the one edit that takes effect without Enter or loss of focus.
  EXPECT_TRUE(stored().isNull());  // before any Enter
  settle();
  EXPECT_TRUE(field()->text().isEmpty());

  QTest::keyClicks(field(), "2.5");
  // Ordinary typing stays in the field until it is submitted, so the parameter is still cleared
  // here.
  EXPECT_TRUE(stored().isNull());
  QTest::mouseClick(body.get(), Qt::LeftButton, {}, QPoint(900, 600));  // a press elsewhere takes the focus
  settle();
  EXPECT_EQ(stored().toString(), QStringLiteral("2.5"));
}

// Guards text in progress: a value that changes elsewhere must not overwrite what the user is
// typing, yet must appear once the field is left.
TEST_F(BlueprintNodeCardTest, TheFieldFollowsTheStoredValueOnlyWhileUnfocused) {
  showCompare(QStringLiteral("1"));
  field()->setFocus();
  field()->selectAll();
  QTest::keyClicks(field(), "-");
  ASSERT_TRUE(canvas->updateNodeParamValue("rightConst", "cmp", Value(QStringLiteral("9"))));
  settle();
  EXPECT_EQ(field()->text(), QStringLiteral("-"));  // being typed in
  // Leaving the field submits "-", which is no number, so the 9 set meanwhile survives.
  body->setFocus();
  controller->state().selectedNodeIds.set({"cmp"});  // the next rebuild
  settle();
  EXPECT_EQ(field()->text(), QStringLiteral("9"));  // "-" stored nothing; the value comes back
  // The cursor stands after the restored text, which is one character long.
  EXPECT_EQ(field()->cursorPosition(), 1);
}

TEST_F(BlueprintNodeCardTest, TheFieldGoesWithItsCard) {
  showCompare();
  // A QPointer turns null when its object is destroyed, so it can tell a deleted field from one
  // that is merely hidden or no longer listed.
  QPointer<QLineEdit> f = field();
  ASSERT_TRUE(f);
  // Moves the card far off the left edge, so it drops out of the frame. The live offset and the
  // stored one are set together to keep them in step.
  controller->canvasOffsetNotifier().set(QPointF(-20000, 0));
  controller->state().canvasOffset.set(QPointF(-20000, 0));
  settle();
  EXPECT_EQ(field(), nullptr);
  // An object released with deleteLater waits for this event, which the processEvents calls in
  // settle do not deliver, so it is sent by hand before the check.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(f.isNull());
}

TEST_F(BlueprintNodeCardTest, TheProtectedOverlayShowsItsMessageAsPlainTextAndTakesThePointer) {
  // The markup in the message must come out as typed, so the overlay has to treat it as plain
  // text.
  showCompare(QStringLiteral("5"),
              Value::object({{"sourceAvailable", false}, {"protectedMessage", "<b>Mine</b> & yours"}}));
  BlueprintProtectedOverlay* overlay = body->protectedOverlay();
  ASSERT_TRUE(overlay);
  EXPECT_TRUE(overlay->isVisible());
  EXPECT_EQ(overlay->geometry(), body->rect());
  EXPECT_EQ(overlay->shownMessage(), QStringLiteral("<b>Mine</b> & yours"));
  EXPECT_EQ(overlay->focusPolicy(), Qt::NoFocus);
  // A message of blanks counts as none and brings up the default sentence.
  overlay->setMessage(QStringLiteral("   "));
  EXPECT_EQ(overlay->shownMessage(), QStringLiteral("This blueprint is copyright protected and cannot be fully viewed"));
  QMouseEvent press(QEvent::MouseButtonPress, QPointF(50, 50), QPointF(50, 50), Qt::LeftButton, Qt::LeftButton, {});
  // A new mouse event starts out accepted. Clearing that first makes the later check prove that
  // the overlay itself took the press.
  press.ignore();
  QApplication::sendEvent(overlay, &press);
  EXPECT_TRUE(press.isAccepted());
  EXPECT_FALSE(testing::renderAt(*body).isNull());  // the blurred grab paints without recursing
}

// The tooltip is rich text, so the note's own markup has to be escaped. Reading the HTML back
// gives the typed characters again, with the outer blanks trimmed.
TEST_F(BlueprintNodeCardTest, TheNoteTooltipShowsTheWholeNoteEscaped) {
  showCanvas({editorDocument(QStringLiteral("bp"),
                             {placedNode("noted", "indicator.sma", {0, 0}, QStringLiteral("  <b>fast</b> & loud  ")),
                              placedNode("bare", "indicator.sma", {300, 0})})});
  // The scene points below are also used as widget points, which holds while the canvas has no pan
  // and zoom 1.
  const BlueprintCanvasFrame& f = body->frame();
  const QRectF line = noteLineRect(f.cards[0]);
  const QString shown = resolveNoteTooltipAt(f, line.center(), {}, {}).value_or(QString());
  EXPECT_TRUE(Qt::mightBeRichText(shown));
  QTextDocument read;
  read.setHtml(shown);
  EXPECT_EQ(read.toPlainText(), QStringLiteral("<b>fast</b> & loud"));  // shown as typed
  EXPECT_FALSE(resolveNoteTooltipAt(f, QPointF(line.center().x(), 8), {}, {}));  // the title
  EXPECT_FALSE(resolveNoteTooltipAt(f, QPointF(400, line.center().y()), {}, {}));  // a card without a note
  // The hit test counts the drag: moved 500 down, the card is no longer under the point.
  EXPECT_FALSE(resolveNoteTooltipAt(f, line.center(), QPointF(0, 500), {"noted"}));  // dragged away

  // The same text must arrive through the real event path, not just from the function.
  QHelpEvent help(QEvent::ToolTip, line.center().toPoint(), body->mapToGlobal(line.center().toPoint()));
  QApplication::sendEvent(body.get(), &help);
  EXPECT_EQ(QToolTip::text(), shown);
  // The tooltip is shared by the whole application, so it is taken down before another test runs.
  QToolTip::hideText();
}

// The pictures of one card, on the canvas background.
class BlueprintNodeCardGoldenTest : public BlueprintNodeCardTest {
 protected:
  // Cuts a single card out of a full frame. Working on a copy with the other cards removed keeps
  // neighbours out of the picture and leaves the body's own frame as it was.
  QImage picture(const BlueprintCanvasFrame& frame, const QString& nodeId) {
    BlueprintCanvasFrame one = frame;
    one.cards.clear();
    for (const BlueprintNodeCardModel& c : frame.cards) {
      if (c.node->id() == nodeId) one.cards.push_back(c);
    }
    EXPECT_EQ(one.cards.size(), 1u) << nodeId.toStdString();
    QImage image(280, 130, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor::fromRgba(0xFF262626));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // With an unknown id the expectation above reports the failure, and this fallback avoids
    // reading a card that is not there.
    const QPointF at = one.cards.empty() ? QPointF() : one.cards[0].box.topLeft();
    // Brings the card's top left to (26, 22) wherever it stands, so moving a node in the document
    // does not change its golden. A card at (300, 200) is shifted by (-274, -178).
    painter.translate(QPointF(26, 22) - at);
    BlueprintNodeCardPainter().paint(painter, one, {}, {});
    // Painting has to end before the image is handed out.
    painter.end();
    return image;
  }
};

TEST_F(BlueprintNodeCardGoldenTest, CardsWithAndWithoutANoteSelectedAndInTheErrorPulse) {
  showCanvas({editorDocument(
      QStringLiteral("bp"),
      {placedNode("plain", "logic.compare", {0, 0}, {}, Value::object({{"rightConst", "5"}})),
       placedNode("noted", "indicator.sma", {300, 0}, QStringLiteral("Fast average of the close")),
       placedNode("chosen", "indicator.sma", {0, 200}), placedNode("flagged", "risk.kill_switch", {300, 200})})});
  controller->state().selectedNodeIds.set({"chosen"});
  controller->state().compileErrorNodeIds.set({"flagged"});
  controller->state().compileErrorPulseOn.set(true);
  // The selection and error states are set directly, so the frame is marked stale to make the next
  // frame() call pick them up.
  body->markFrameDirty();
  const BlueprintCanvasFrame& f = body->frame();
  const QString folder = QStringLiteral("pages/blueprint/blueprint_canvas/golden");
  for (const char* id : {"plain", "noted", "chosen", "flagged"}) {
    EXPECT_TRUE(testing::matchesGoldenIn(picture(f, id), folder, QStringLiteral("node_card_") + id)) << id;
  }
  // The off half of the pulse has its own golden, so an error card must stay distinct from its
  // bright phase.
  controller->state().compileErrorPulseOn.set(false);
  body->markFrameDirty();
  EXPECT_TRUE(testing::matchesGoldenIn(picture(body->frame(), "flagged"), folder, "node_card_flagged_dim"));
}

TEST_F(BlueprintNodeCardGoldenTest, ADraggedCardMovesByTheDragOffset) {
  showCanvas({editorDocument(QStringLiteral("bp"), {placedNode("a", "indicator.sma", {0, 0}),
                                                    placedNode("b", "indicator.sma", {0, 100})})});
  const BlueprintCanvasFrame& f = body->frame();
  QImage image(600, 200, QImage::Format_ARGB32_Premultiplied);
  const QColor ground = QColor::fromRgba(0xFF262626);
  image.fill(ground);
  QPainter painter(&image);
  BlueprintNodeCardPainter cards;
  // The offset applies at paint time to the listed ids alone. The frame still holds a at (0, 0),
  // so no rebuild is needed during a drag.
  cards.paint(painter, f, QPointF(300, 0), {"a"});
  painter.end();
  EXPECT_EQ(image.pixelColor(100, 50), ground);   // where a stood
  EXPECT_NE(image.pixelColor(400, 50), ground);   // where it is dragged to
  EXPECT_NE(image.pixelColor(100, 150), ground);  // b stays
}

}  // namespace
}  // namespace kw::test
