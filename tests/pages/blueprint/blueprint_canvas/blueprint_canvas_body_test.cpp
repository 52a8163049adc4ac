/*
 * Checks when the canvas body rebuilds its frame and whether its kept picture stays true to what
 * it shows. The tests open documents through showCanvas, change state through the controller or
 * the canvas controller, then read frame() or render the widget. A first frame() call settles the
 * cache, so that frameBuildCount() afterwards counts only what the change under test caused. Drag
 * changes are followed by nextFrame(), which runs the work left for the next frame.
 */
#include "blueprint_canvas_fixture.h"

namespace kw::test {
namespace {

using BlueprintCanvasBodyTest = BlueprintCanvasFixture;

TEST_F(BlueprintCanvasBodyTest, RebuildsItsFrameOnlyWhenTheStateItReadsChanges) {
  BlueprintCanvasBody& shown = showCanvas({editorDocument(QStringLiteral("bp"), {})});
  (void)shown.frame();
  const int builds = shown.frameBuildCount();
  controller->canvasOffsetNotifier().set(QPointF(40, 0));  // a live pan repaints only
  (void)shown.frame();
  EXPECT_EQ(shown.frameBuildCount(), builds);
  // Zoom is state the frame is built from, so one change must cost exactly one rebuild at the next
  // frame() call.
  controller->state().zoom.set(1.5);
  (void)shown.frame();
  EXPECT_EQ(shown.frameBuildCount(), builds + 1);
}

}  // namespace
}  // namespace kw::test

namespace kw::test {
namespace {

TEST_F(BlueprintCanvasBodyTest, AWireFollowingThePointerMovesItsPreviewWithoutARebuild) {
  BlueprintCanvasBody& shown = showCanvas({editorDocument(
      QStringLiteral("bp"), {placedNode(QStringLiteral("a"), QStringLiteral("logic.compare"), QPointF(0, 0)),
                             placedNode(QStringLiteral("b"), QStringLiteral("logic.boolean_not"), QPointF(400, 0))})});
  canvas->startConnectionFromInput(QStringLiteral("b"), QStringLiteral("value"));
  (void)shown.frame();
  // Taken after the connection has started, so a rebuild caused by the start itself is not counted
  // against the pointer moves.
  const int builds = shown.frameBuildCount();
  // Over the compare's output: the preview ends there and the port is marked.
  const QPointF output = resolvePortAnchor(*controller->nodeById(QStringLiteral("a")), 0, true);
  canvas->updatePendingConnectionPreview(output);
  const BlueprintCanvasFrame& frame = shown.frame();
  EXPECT_EQ(shown.frameBuildCount(), builds);
  ASSERT_TRUE(frame.previewLine);
  // The wire was pulled from an input, yet the pointer's end is the line's start, because a line
  // runs from output to input whichever end was grabbed first.
  EXPECT_EQ(frame.previewLine->start, output);
  ASSERT_TRUE(frame.hoveredOutput);
  EXPECT_EQ(frame.hoveredOutput->nodeId, QStringLiteral("a"));
  const auto card = std::find_if(frame.cards.begin(), frame.cards.end(),
                                 [](const BlueprintNodeCardModel& c) { return c.node->id() == QStringLiteral("a"); });
  ASSERT_NE(card, frame.cards.end());
  // The anchor was asked for output index 0, which belongs to the card's first row.
  EXPECT_TRUE(card->rows.front().outputHovered);
  // 200 pixels right and down is out of the port's reach, so the mark must go, again without a
  // rebuild.
  canvas->updatePendingConnectionPreview(output + QPointF(200, 200));
  EXPECT_FALSE(shown.frame().hoveredOutput);
  EXPECT_EQ(shown.frameBuildCount(), builds);
}

}  // namespace
}  // namespace kw::test

namespace kw::test {
namespace {

QImage renderedPicture(QWidget& widget) {
  QImage image(widget.size(), QImage::Format_ARGB32_Premultiplied);
  // A new QImage holds undefined bytes; without the fill, pixels the widget leaves unpainted could
  // differ between two pictures that should be equal.
  image.fill(Qt::transparent);
  widget.render(&image);
  return image;
}

// The body keeps what stands still as one picture between paints (drawn on
// the second paint of a key, copied in on later ones); after each change
// both of its next paints must equal the first paint of a new body, which
// draws every layer straight to the target.
TEST_F(BlueprintCanvasBodyTest, TheKeptStillPictureIsDrawnAnewWhenWhatItHoldsMoves) {
  BlueprintCanvasGroup group;
  group.id = QStringLiteral("g");
  group.title = QStringLiteral("Board");
  group.color = QStringLiteral("#2F80ED");
  group.nodeIds = {QStringLiteral("a")};
  group.frameLeft = -20;
  group.frameTop = -60;
  group.frameWidth = 300;
  group.frameHeight = 220;
  // Groups travel in the document's metadata as a list under "canvasGroups", so the board is there
  // as soon as the document opens.
  const Value metadata = Value::object({{"canvasGroups", Value(ValueList{group.toJson()})}});
  BlueprintCanvasBody& shown =
      showCanvas({editorDocument(QStringLiteral("bp"),
                                 {placedNode(QStringLiteral("a"), QStringLiteral("tool.cast_number"), QPointF(0, 0)),
                                  placedNode(QStringLiteral("b"), QStringLiteral("tool.add"), QPointF(420, 60)),
                                  placedNode(QStringLiteral("c"), QStringLiteral("tool.add"), QPointF(420, 300))},
                                 {{QStringLiteral("w1"), QStringLiteral("a"), QStringLiteral("value"),
                                   QStringLiteral("b"), QStringLiteral("a"), BlueprintFlowKind::data},
                                  {QStringLiteral("w2"), QStringLiteral("b"), QStringLiteral("value"),
                                   QStringLiteral("c"), QStringLiteral("b"), BlueprintFlowKind::data}},
                                 metadata)},
                 QSize(900, 600));
  controller->setCanvasOffset(QPointF(60, 120));
  nextFrame();
  struct Step {
    const char* name;
    std::function<void()> change;
  };
  // The steps build on each other and nothing is reset between them: the zoom, for example, is
  // applied to the canvas as panned in the second step. Moving or removing a step changes what the
  // later ones cover.
  const std::vector<Step> steps = {
      {"first paint", [] {}},
      {"a live pan", [&] { controller->canvasOffsetNotifier().set(QPointF(97, 133)); }},
      {"a board drag starts",
       [&] {
         canvas->startNodeDrag({QStringLiteral("a")}, QStringLiteral("g"));
         nextFrame();
       }},
      {"the board moves",
       [&] {
         canvas->updateNodeDragOffset(QPointF(35, 25));
         nextFrame();
       }},
      {"it moves on",
       [&] {
         canvas->updateNodeDragOffset(QPointF(-10, 40));
         nextFrame();
       }},
      {"the drag ends",
       [&] {
         // Cancelling drops the drag offset, so node and board return to where they stood, and a
         // picture kept from the drag must not survive.
         canvas->cancelNodeDrag();
         nextFrame();
       }},
      {"a zoom", [&] { controller->state().zoom.set(0.7); }},
      {"a wire selected", [&] { controller->state().selectedConnectionId.set(QStringLiteral("w2")); }},
      {"the error pulse",
       [&] {
         // Both values are set: the ids say which wires are in error and the flag says the pulse
         // is in its lit phase.
         controller->state().compileErrorConnectionIds.set({QStringLiteral("w1")});
         controller->state().compileErrorPulseOn.set(true);
       }},
  };
  for (const Step& step : steps) {
    step.change();
    const QImage first = renderedPicture(shown);
    const QImage second = renderedPicture(shown);
    // The new body reads the same canvas controller and ticker, so it sees the same state but has
    // no picture kept from earlier paints. It needs the same size too, as images of different
    // sizes never compare equal.
    BlueprintCanvasBody fresh(*canvas, *ticker, nullptr);
    fresh.resize(shown.size());
    const QImage drawn = renderedPicture(fresh);
    EXPECT_TRUE(first == drawn) << step.name;
    EXPECT_TRUE(second == drawn) << step.name;
  }
}

}  // namespace
}  // namespace kw::test
