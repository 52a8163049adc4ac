#include "common/utils/title_bar_double_click_tracker.h"

#include "foundation/scheduler.h"

#include <gtest/gtest.h>

namespace kw {
namespace {

struct SecondClick {
  const char* name;
  qint64 afterMs;
  QPointF offset;
  bool doubleClick;
};

void PrintTo(const SecondClick& c, std::ostream* os) { *os << c.name; }

class TitleBarDoubleClickTrackerTest : public ::testing::TestWithParam<SecondClick> {
 protected:
  ScopedManualTime time_;
  TitleBarDoubleClickTracker tracker_;
};

TEST_P(TitleBarDoubleClickTrackerTest, SecondPrimaryClick) {
  const SecondClick& c = GetParam();
  const QPointF first(100, 12);
  EXPECT_FALSE(tracker_.isDoubleClick(Qt::LeftButton, false, first));
  time_->advance(c.afterMs);
  EXPECT_EQ(tracker_.isDoubleClick(Qt::LeftButton, false, first + c.offset), c.doubleClick);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TitleBarDoubleClickTrackerTest,
    ::testing::Values(SecondClick{"quickAndClose", 400, QPointF(3, 4), true},
                      SecondClick{"atTheIntervalAndDistance", 420, QPointF(8, 0), true},
                      SecondClick{"tooSlow", 450, QPointF(0, 0), false},
                      SecondClick{"justTooSlow", 421, QPointF(0, 0), false},
                      SecondClick{"tooFar", 100, QPointF(9, 0), false},
                      SecondClick{"tooFarDiagonally", 100, QPointF(6, 6), false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TitleBarDoubleClickTrackerEdgeTest, AThirdQuickClickIsAFirstClickAgain) {
  ScopedManualTime time;
  TitleBarDoubleClickTracker tracker;
  EXPECT_FALSE(tracker.isDoubleClick(Qt::LeftButton, false, {10, 10}));
  time->advance(100);
  EXPECT_TRUE(tracker.isDoubleClick(Qt::LeftButton, false, {10, 10}));
  time->advance(100);
  EXPECT_FALSE(tracker.isDoubleClick(Qt::LeftButton, false, {10, 10}));
  time->advance(100);
  EXPECT_TRUE(tracker.isDoubleClick(Qt::LeftButton, false, {10, 10}));
}

TEST(TitleBarDoubleClickTrackerEdgeTest, ASlowSecondClickStartsTheNextPair) {
  ScopedManualTime time;
  TitleBarDoubleClickTracker tracker;
  EXPECT_FALSE(tracker.isDoubleClick(Qt::LeftButton, false, {10, 10}));
  time->advance(600);
  EXPECT_FALSE(tracker.isDoubleClick(Qt::LeftButton, false, {10, 10}));
  time->advance(300);
  EXPECT_TRUE(tracker.isDoubleClick(Qt::LeftButton, false, {10, 10}));
}

TEST(TitleBarDoubleClickTrackerEdgeTest, SecondaryPressesAndInteractiveAreasForgetTheLastClick) {
  ScopedManualTime time;
  TitleBarDoubleClickTracker tracker;
  EXPECT_FALSE(tracker.isDoubleClick(Qt::LeftButton, false, {10, 10}));
  EXPECT_FALSE(tracker.isDoubleClick(Qt::RightButton, false, {10, 10}));
  time->advance(50);
  EXPECT_FALSE(tracker.isDoubleClick(Qt::LeftButton, false, {10, 10}));  // a first click again

  time->advance(50);
  EXPECT_FALSE(tracker.isDoubleClick(Qt::LeftButton, true, {10, 10}));
  time->advance(50);
  EXPECT_FALSE(tracker.isDoubleClick(Qt::LeftButton, false, {10, 10}));

  // The primary button among others still counts.
  time->advance(50);
  EXPECT_TRUE(tracker.isDoubleClick(Qt::LeftButton | Qt::RightButton, false, {10, 10}));

  EXPECT_FALSE(tracker.isDoubleClick(Qt::LeftButton, false, {10, 10}));
  tracker.reset();
  EXPECT_FALSE(tracker.isDoubleClick(Qt::LeftButton, false, {10, 10}));
}

}  // namespace
}  // namespace kw
