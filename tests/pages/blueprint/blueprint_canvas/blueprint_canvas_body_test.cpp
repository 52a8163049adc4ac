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
  const int builds = shown.frameBuildCount();
  // Over the compare's output: the preview ends there and the port is marked.
  const QPointF output = resolvePortAnchor(*controller->nodeById(QStringLiteral("a")), 0, true);
  canvas->updatePendingConnectionPreview(output);
  const BlueprintCanvasFrame& frame = shown.frame();
  EXPECT_EQ(shown.frameBuildCount(), builds);
  ASSERT_TRUE(frame.previewLine);
  EXPECT_EQ(frame.previewLine->start, output);
  ASSERT_TRUE(frame.hoveredOutput);
  EXPECT_EQ(frame.hoveredOutput->nodeId, QStringLiteral("a"));
  const auto card = std::find_if(frame.cards.begin(), frame.cards.end(),
                                 [](const BlueprintNodeCardModel& c) { return c.node->id() == QStringLiteral("a"); });
  ASSERT_NE(card, frame.cards.end());
  EXPECT_TRUE(card->rows.front().outputHovered);
  canvas->updatePendingConnectionPreview(output + QPointF(200, 200));
  EXPECT_FALSE(shown.frame().hoveredOutput);
  EXPECT_EQ(shown.frameBuildCount(), builds);
}

}  // namespace
}  // namespace kw::test
