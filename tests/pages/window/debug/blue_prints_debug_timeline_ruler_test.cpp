// The timeline ruler under real pointer events: hover, click, drag and a
// tap on a label move the controller's hover and cursor.
#include "pages/window/debug/view/blue_prints_debug_timeline_ruler.h"

#include "common/utils/general_utils.h"
#include "pages/window/debug/debug_page_view_fixture.h"
#include "support/golden_image.h"

#include <QApplication>
#include <QTest>

namespace kw {
namespace {

using Ruler = BluePrintsDebugTimelineRuler;

class BluePrintsDebugTimelineRulerTest : public test::DebugPageViewTest {
 protected:
  Ruler* ruler(int width = 800) { return shown(new Ruler(controller), {width, Ruler::kHeight}); }
  static QPoint onTrack(double x) { return {int(x), Ruler::kTrackTop + 10}; }
  static QPoint onLabels(double x) { return {int(x), Ruler::kLabelTop + 10}; }
  double hover() { return controller.timelineHoverRatio().current(); }
};

TEST_F(BluePrintsDebugTimelineRulerTest, AClickSeeksToTheNearestEntryAndTheReleaseClearsTheHover) {
  publishBars(11);
  Ruler* r = ruler();
  ASSERT_EQ(r->currentLayout().entries, 11);
  ASSERT_EQ(r->currentLayout().track.trackWidth, 800);
  QTest::mousePress(r, Qt::LeftButton, {}, onTrack(0.55 * 800));
  EXPECT_TRUE(controller.isTimelineDragging());
  EXPECT_DOUBLE_EQ(hover(), 0.55);
  EXPECT_EQ(controller.currentPlaybackOffset(), 6) << "round(5.5)";
  EXPECT_EQ(r->currentLayout().offset, 6);
  QTest::mouseRelease(r, Qt::LeftButton, {}, onTrack(0.55 * 800));
  EXPECT_FALSE(controller.isTimelineDragging());
  EXPECT_DOUBLE_EQ(hover(), 0.6) << "back on the cursor";
}

TEST_F(BluePrintsDebugTimelineRulerTest, ADragLeavingTheRulerKeepsSeekingAndKeepsTheHover) {
  publishBars(11);
  Ruler* r = ruler();
  QTest::mousePress(r, Qt::LeftButton, {}, onTrack(400));
  EXPECT_EQ(controller.currentPlaybackOffset(), 5);
  QTest::mouseMove(r, onTrack(720));
  EXPECT_EQ(controller.currentPlaybackOffset(), 9);
  QTest::mouseMove(r, QPoint(-60, Ruler::kHeight + 30));
  EXPECT_EQ(controller.currentPlaybackOffset(), 0);
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(r, &leave);
  EXPECT_DOUBLE_EQ(hover(), 0) << "leaving during a drag keeps the hover";
  QTest::mouseRelease(r, Qt::LeftButton, {}, QPoint(-60, Ruler::kHeight + 30));
  EXPECT_FALSE(controller.isTimelineDragging());
  EXPECT_EQ(controller.currentPlaybackOffset(), 0);
}

TEST_F(BluePrintsDebugTimelineRulerTest, HoverFollowsThePointerOverTheTrackOnly) {
  publishBars(11);
  Ruler* r = ruler();
  const double cursor = hover();
  QTest::mouseMove(r, onTrack(200));
  EXPECT_DOUBLE_EQ(hover(), 0.25);
  QTest::mouseMove(r, onLabels(200));
  EXPECT_DOUBLE_EQ(hover(), cursor) << "the label row is off the track";
  QTest::mouseMove(r, onTrack(600));
  EXPECT_DOUBLE_EQ(hover(), 0.75);
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(r, &leave);
  EXPECT_DOUBLE_EQ(hover(), cursor);
}

TEST_F(BluePrintsDebugTimelineRulerTest, TappingALabelSeeksToItsEntry) {
  publishBars(11);
  Ruler* r = ruler();
  const Ruler::Layout& layout = r->currentLayout();
  ASSERT_EQ(layout.ticks, (std::vector<qsizetype>{0, 2, 4, 6, 8, 10}));
  ASSERT_EQ(layout.labels.size(), 6u);
  EXPECT_NE(layout.labels.front(), QStringLiteral("--"));
  const auto& slot = layout.slots[2];
  QTest::mouseClick(r, Qt::LeftButton, {}, onLabels(slot.left + slot.width / 2));
  EXPECT_EQ(controller.currentPlaybackOffset(), 4);
  EXPECT_FALSE(controller.isTimelineDragging()) << "a label tap is no drag";
}

TEST_F(BluePrintsDebugTimelineRulerTest, OnlyTicksAtRecordedStepsAreLabelled) {
  publishBars(11);
  // The replay has recorded bars 0..4 of a series running to bar 10.
  host.frames[args().blueprintId].resize(5);
  controller.syncDebugFramesForTest(true);
  Ruler* r = ruler();
  ASSERT_EQ(r->currentLayout().ticks, (std::vector<qsizetype>{0, 2, 4, 6, 8, 10}));
  ASSERT_EQ(r->currentLayout().labels.size(), 3u);
  EXPECT_EQ(r->currentLayout().slots.size(), 3u);
  EXPECT_EQ(r->currentLayout().labels.back(),
            GeneralUtils::formatTimestamp(Value(static_cast<long long>(test::kDebugT0 + 4 * test::kDebugBarMs)),
                                          QStringLiteral("MM-dd HH:mm")));

  for (qint64 bar = 5; bar <= 8; ++bar) host.frames[args().blueprintId].push_back(test::debugFrame(bar));
  controller.syncDebugFramesForTest(false);
  EXPECT_EQ(r->currentLayout().labels.size(), 5u);
}

TEST_F(BluePrintsDebugTimelineRulerTest, AnEmptyOrOneEntryTimelineIgnoresThePointer) {
  for (const qint64 bars : {0, 1}) {
    SCOPED_TRACE(bars);
    if (bars > 0) publishBars(bars);
    Ruler* r = new Ruler(controller, &window);
    r->resize(800, Ruler::kHeight);
    EXPECT_EQ(r->currentLayout().entries, 1);
    EXPECT_EQ(r->currentLayout().ticks, std::vector<qsizetype>{0});
    EXPECT_EQ(r->currentLayout().labels.size(), size_t(bars));
    QTest::mousePress(r, Qt::LeftButton, {}, onTrack(500));
    EXPECT_FALSE(controller.isTimelineDragging());
    QTest::mouseRelease(r, Qt::LeftButton, {}, onTrack(500));
    delete r;
  }
}

TEST_F(BluePrintsDebugTimelineRulerTest, ACrowdedRulerLooksTheSame) {
  publishBars(3);
  controller.seekToPlaybackOffset(1);
  Ruler* r = ruler(300);
  ASSERT_EQ(r->currentLayout().slots.size(), 3u);
  EXPECT_LT(r->currentLayout().slots[2].left, r->currentLayout().slots[1].right()) << "the last two overlap";
  QImage image(r->size(), QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::black);
  r->render(&image);
  EXPECT_TRUE(testing::matchesGoldenIn(image, QStringLiteral("pages/window/debug/golden"),
                                       QStringLiteral("debug_timeline_ruler_crowded")));
}

}  // namespace
}  // namespace kw
