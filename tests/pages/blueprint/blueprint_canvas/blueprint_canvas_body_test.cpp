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
