/*
 * Checks two loading indicators: the mug's painter as pure geometry with no widget, then the live
 * MugLoader and LoadingBar on a clock moved by hand. The painter tests pass in a progress value,
 * so a pose can be compared with exact numbers. The widget tests show a window, advance time_ and
 * read back the progress, the segment's place or the count of pending timers. That count has to be
 * zero once a loader is hidden or deleted, since a timer could otherwise outlive its widget.
 */
#include "common/i18n/translation.h"
#include "foundation/scheduler.h"
#include "kit/widgets/kit_test_support.h"
#include "kit/widgets/loaders/loading_bar.h"
#include "kit/widgets/loaders/mug_loader.h"

#include <QLabel>
#include <QVBoxLayout>

#include <cmath>
#include <limits>
#include <memory>

namespace kw {
namespace {

const QSizeF kMugArea(MugLoader::kWidth, MugLoader::kHeight);

class LoadersTest : public ::testing::Test {
 protected:
  void SetUp() override { Translation::ensureRegistered(); }
  // Time moves when a test calls advance, so an animation's progress depends on the test and not
  // on how fast the machine runs.
  ScopedManualTime time_;
};

struct SteamCase {
  double progress;
  std::array<double, 3> opacity;
  std::array<double, 3> rise;  // in mug heights, negative is up
};

TEST_F(LoadersTest, SteamRisesAndFadesInTwoLinearHalvesOfTheLoop) {
  const auto f = MugLoaderPainter::frame(kMugArea);
  // The bars rest with their tops 0.375 of the mug's height above its frame; c.rise is added to
  // this, so a negative rise moves a bar up.
  const double rest = f.top - 0.375 * f.height;
  // The values change linearly from 0 to 0.5 and again from 0.5 to 1. Progress 0.25 is half-way
  // through the first half, so bar 2 has opacity 0.3 + (0.5 - 0.3) / 2 = 0.4 and rise -0.075 / 2 =
  // -0.0375. NaN gives the values of progress 0, and 7 those of progress 1.
  for (const SteamCase& c : {
           SteamCase{0, {0, 0.3, 0}, {0, 0, 0}},
           SteamCase{0.25, {0.25, 0.4, 0.3}, {-0.0625, -0.0375, -0.025}},
           SteamCase{0.5, {0.5, 0.5, 0.6}, {-0.125, -0.075, -0.05}},
           SteamCase{1, {0, 0, 0}, {-0.2, -0.125, -0.125}},
           // Out of the loop, or not a number: its start or end, never a wild bar.
           SteamCase{std::nan(""), {0, 0.3, 0}, {0, 0, 0}},
           SteamCase{7, {0, 0, 0}, {-0.2, -0.125, -0.125}},
       }) {
    for (int bar = 0; bar < 3; ++bar) {
      const auto wisp = MugLoaderPainter::steam(bar, c.progress, kMugArea);
      SCOPED_TRACE(::testing::Message() << "progress " << c.progress << " bar " << bar + 1);
      EXPECT_NEAR(wisp.opacity, c.opacity[bar], 1e-9);
      EXPECT_NEAR(wisp.box.top(), rest + c.rise[bar] * f.height, 1e-9);
      EXPECT_NEAR(wisp.box.height(), f.height / 4, 1e-9);
      EXPECT_GE(wisp.box.width(), 1);
    }
  }
  // Bars stand left to right at their own offsets.
  EXPECT_NEAR(MugLoaderPainter::steam(1, 0, kMugArea).box.left(), 0.2292 * f.width + f.width / 4, 1e-9);
}

TEST_F(LoadersTest, WicksSwayInOppositeDirectionsAndBodiesStayPut) {
  const QRectF body = MugLoaderPainter::frame(kMugArea).body();
  const double ih = MugLoaderPainter::iconBox(body).height();
  for (int k = 0; k < 5; ++k) {
    SCOPED_TRACE(::testing::Message() << "candle " << k + 1);
    const auto rest = MugLoaderPainter::candle(k, 0, body);
    // The wick is back at its rest height at half a loop and at the end, so the loop joins up
    // without a jump; the quarter below is the displaced pose.
    for (double still : {0.5, 1.0}) {
      EXPECT_NEAR(MugLoaderPainter::candle(k, still, body).wickTop, rest.wickTop, 1e-9);
    }
    const auto swayed = MugLoaderPainter::candle(k, 0.25, body);
    const double down = k % 2 == 0 ? 1 : -1;  // candles 1, 3 and 5 move down
    EXPECT_NEAR(swayed.wickTop - rest.wickTop, down * 0.02 * ih, 1e-9);
    EXPECT_NEAR(swayed.wickBottom - rest.wickBottom, down * 0.02 * ih, 1e-9);
    EXPECT_EQ(swayed.body, rest.body);
    EXPECT_GE(rest.body.height(), 0.06 * ih);
    EXPECT_TRUE(MugLoaderPainter::iconBox(body).contains(rest.body));
  }
}

TEST_F(LoadersTest, TheMugRepaintsOnlyWhenItsFrameOrColoursChange) {
  MugLoaderPainter base{0.5, Qt::white, Qt::white, true, QColor(0xFFFF5714)};
  struct Case {
    const char* what;
    void (*change)(MugLoaderPainter&);
    bool repaint;
  };
  for (const Case& c : {
           Case{"nothing", [](MugLoaderPainter&) {}, false},
           Case{"enabled alone", [](MugLoaderPainter& p) { p.enabled = false; }, false},
           Case{"progress", [](MugLoaderPainter& p) { p.progress = 0.51; }, true},
           Case{"colour", [](MugLoaderPainter& p) { p.color = Qt::gray; }, true},
           Case{"secondary colour", [](MugLoaderPainter& p) { p.secondaryColor = Qt::gray; }, true},
           Case{"accent", [](MugLoaderPainter& p) { p.accentColor = Qt::red; }, true},
       }) {
    // A fresh copy for each case, so one field at most differs from base.
    MugLoaderPainter next = base;
    c.change(next);
    EXPECT_EQ(next.shouldRepaint(base), c.repaint) << c.what;
  }
}

TEST_F(LoadersTest, TheMugLoopsEverySecondWhileShownAndLeavesNoTimerHiddenOrRemoved) {
  QWidget window;
  auto* mug = new MugLoader({}, &window);
  EXPECT_EQ(mug->size(), QSize(36, 34));
  EXPECT_TRUE(mug->testAttribute(Qt::WA_TransparentForMouseEvents));
  EXPECT_EQ(time_->pendingCount(), 0u) << "not shown yet";
  window.show();
  time_->advance(250);
  EXPECT_NEAR(mug->painter().progress, 0.25, 0.02);
  // A whole loop more wraps round to the same value instead of growing to 1.25.
  time_->advance(MugLoader::kLoopMs);
  EXPECT_NEAR(mug->painter().progress, 0.25, 0.02) << "a whole loop later";

  window.hide();
  EXPECT_EQ(time_->pendingCount(), 0u);
  // Shown again so that the delete meets a running animation; after the hide the count was zero
  // already.
  window.show();
  delete mug;
  EXPECT_EQ(time_->pendingCount(), 0u);
}

// A window with a column: a label, the bar, a label.
struct Column {
  std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
  QLabel* above;
  LoadingBar* bar;
  QLabel* below;

  explicit Column(LoadingBarOptions options = {}) {
    auto* layout = new QVBoxLayout(window.get());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    above = new QLabel(QStringLiteral("above"));
    bar = new LoadingBar(std::move(options));
    below = new QLabel(QStringLiteral("below"));
    layout->addWidget(above);
    layout->addWidget(bar);
    layout->addWidget(below);
    window->resize(300, 80);
    window->show();
    testing::pumpEvents();
  }
};

TEST_F(LoadersTest, TheBarAddsNoHeightToItsColumnAndItsStripHangsOverWhatFollows) {
  Column column;
  EXPECT_EQ(column.bar->height(), 0);
  // QRect::bottom() is the last row inside the label, so the next widget starts one further down
  // if the bar takes no height.
  EXPECT_EQ(column.below->y(), column.above->geometry().bottom() + 1);
  ASSERT_NE(column.bar->strip(), nullptr);
  EXPECT_EQ(column.bar->strip()->geometry(), QRect(column.bar->pos(), QSize(300, 2)));
  EXPECT_TRUE(column.bar->strip()->isVisible());
  // Pointer input goes through the strip to the label beneath.
  EXPECT_EQ(column.window->childAt(column.bar->strip()->geometry().center()), column.below);

  column.bar->hide();
  EXPECT_FALSE(column.bar->strip()->isVisible());
  delete column.bar;
  EXPECT_EQ(column.window->findChildren<QWidget*>().size(), 2) << "the strip goes with its bar";
  EXPECT_EQ(time_->pendingCount(), 0u);
}

TEST_F(LoadersTest, TheSegmentEntersHiddenOnTheLeftAndLeavesHiddenOnTheRight) {
  Column column;
  // A segment 100 wide starts wholly left of a bar 300 wide and travels 400 to reach 300. Half of
  // the 2000 ms sweep puts it at -100 + 200 = 100, and 1999 ms at about 299.8.
  EXPECT_DOUBLE_EQ(column.bar->segmentLeft(), -100);
  time_->advance(1000);
  EXPECT_NEAR(column.bar->segmentLeft(), -100 + 0.5 * 400, 1);
  time_->advance(999);
  EXPECT_GE(column.bar->segmentLeft(), 299);

  // New options repaint but keep the sweep's pace and place.
  const double before = column.bar->segmentLeft();
  // A duration of 500 arrives at 1999 ms elapsed; a restarted or rescaled sweep would move the
  // segment, so place and elapsed time are both compared.
  column.bar->setOptions({.segmentWidth = 100, .color = KitColor(KitColorRole::strongText), .durationMs = 500});
  EXPECT_DOUBLE_EQ(column.bar->segmentLeft(), before);
  EXPECT_EQ(column.bar->animation().elapsedMs(), 1999);
}

TEST_F(LoadersTest, ABarWithNoWidthOfItsOwnSpansTheWindowAndBadSizesDrawNothingWild) {
  QWidget window;
  window.resize(420, 60);
  auto* bar = new LoadingBar({.height = std::numeric_limits<double>::infinity(), .segmentWidth = std::nan(""), .color = std::nullopt}, &window);
  bar->move(0, 10);
  window.show();
  testing::pumpEvents();
  // No layout sizes this bar, so its width is 0 and the strip takes the window's 420 instead.
  EXPECT_EQ(bar->width(), 0);
  EXPECT_EQ(bar->stripGeometry().width(), 420);
  EXPECT_LE(bar->stripGeometry().height(), kMaxKitExtent);
  // The NaN width counts as zero, so the start, minus the segment's width, is 0 and not NaN.
  EXPECT_DOUBLE_EQ(bar->segmentLeft(), 0) << "a segment of no width";
  window.resize(500, 60);
  testing::pumpEvents();
  EXPECT_EQ(bar->strip()->width(), 500);
  testing::renderAt(window);  // paints with no crash
}

}  // namespace
}  // namespace kw
