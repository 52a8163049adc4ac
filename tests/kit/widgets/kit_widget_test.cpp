/*
 * Checks what kit controls share: repainting on a palette switch, retranslating on a locale
 * switch, height that follows width, clamped lengths, and animations on an injected clock. A small
 * swatch counts its paints and locale changes, while a text control shows the effect on text and
 * size. The animation tests also count pending timers, since a hidden, finished or deleted
 * animation must hold none.
 */
#include "kit/widgets/kit_widget.h"

#include "common/i18n/translation.h"
#include "foundation/scheduler.h"
#include "kit/widgets/kit_animation.h"
#include "kit/widgets/kit_test_support.h"
#include "kit/widgets/loaders/loading_spinner.h"
#include "kit/widgets/text_widget.h"
#include "support/scoped_locale.h"

#include <QPainter>
#include <QVBoxLayout>

#include <cmath>
#include <limits>

namespace kw {
namespace {

// A control that paints one palette colour and counts its paints.
class Swatch : public KitWidget {
 public:
  using KitWidget::KitWidget;
  int paints = 0;
  int localeChanges = 0;

 protected:
  void paintEvent(QPaintEvent*) override {
    ++paints;
    // The colour is looked up at each paint, so a palette switch needs only a repaint to show.
    QPainter(this).fillRect(rect(), color(KitColorRole::accent));
  }
  void kitChanged(KitChange change) override { localeChanges += change == KitChange::locale ? 1 : 0; }
};

class KitWidgetTest : public ::testing::Test {
 protected:
  void SetUp() override { Translation::ensureRegistered(); }
  test::ScopedLocale locale_{kLocaleEnUs};
};

TEST_F(KitWidgetTest, APaletteSwitchRepaintsShownControlsAndALanguageSwitchRetranslatesThem) {
  QWidget window;
  auto* column = new QVBoxLayout(&window);
  auto* swatch = new Swatch(&window);
  swatch->setFixedSize(20, 20);
  auto* text = new TextWidget(TextWidgetOptions{.text = QStringLiteral("close_label")}, &window);
  column->addWidget(swatch);
  column->addWidget(text);
  window.show();
  testing::pumpEvents();
  const int widthInEnglish = text->sizeHint().width();
  // The first paints were let through by the pump above; from zero, the count below can come only
  // from the palette switch.
  swatch->paints = 0;

  {
    testing::ScopedKitPalette light(testing::lightPalette());
    // Repaints are queued and need the event loop, whereas renderAt() paints directly. That is why
    // the check after this scope needs no pump.
    testing::pumpEvents();
    EXPECT_GT(swatch->paints, 0);
    EXPECT_EQ(testing::renderAt(*swatch).pixel(5, 5), testing::lightPalette()[KitColorRole::accent].rgba());
    EXPECT_EQ(text->textColor(), testing::lightPalette()[KitColorRole::bodyText]);
  }
  EXPECT_EQ(testing::renderAt(*swatch).pixel(5, 5), KitPalette::dark()[KitColorRole::accent].rgba());

  Translations::instance().setLocale(kLocaleZhCn);
  EXPECT_EQ(text->text(), QStringLiteral("关闭"));
  EXPECT_NE(text->sizeHint().width(), widthInEnglish) << "measured again";
  EXPECT_EQ(swatch->localeChanges, 1);
  Translations::instance().setLocale(kLocaleZhCn);
  EXPECT_EQ(swatch->localeChanges, 1) << "the same locale again is no change";

  // A hidden control shows the new language when it is shown again.
  text->hide();
  Translations::instance().setLocale(kLocaleEnUs);
  text->show();
  EXPECT_EQ(text->text(), QStringLiteral("Close"));
}

TEST_F(KitWidgetTest, HeightForWidthReachesQtLayouts) {
  QWidget window;
  auto* column = new QVBoxLayout(&window);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  auto* text = new TextWidget(TextWidgetOptions{.text = QString(40, QLatin1Char('w')) + QStringLiteral(" ") +
                                                        QString(40, QLatin1Char('w'))},
                              &window);
  column->addWidget(text);
  EXPECT_TRUE(text->hasHeightForWidth());
  const int oneLine = text->resizeGetHeight(10000);
  // Half the preferred width cannot hold both 40 letter words on one line, so the text has to
  // break at the space between them.
  EXPECT_GT(text->resizeGetHeight(text->sizeHint().width() / 2), oneLine) << "narrower wraps";
  EXPECT_EQ(text->heightForWidth(123), text->resizeGetHeight(123));

  text->resizeToWidth(60);
  EXPECT_EQ(text->size(), QSize(60, text->resizeGetHeight(60)));
}

struct ClampCase {
  double value, low, high, expected;
};

TEST(KitGeometryTest, ClampsGiveTheLowerBoundWhenTheBoundsCrossAndLengthsAreSafe) {
  // std::clamp is undefined when the low bound is above the high one, which happens when a box is
  // wider than its room. Here 5 between 8 and 2 gives 8.
  const ClampCase cases[] = {
      {5, 0, 10, 5}, {-3, 0, 10, 0}, {12, 0, 10, 10},
      {5, 8, 2, 8},  // a box wider than its room: at the lower bound
      {-1, 8, 2, 8},
  };
  for (const ClampCase& c : cases) EXPECT_EQ(kitClamp(c.value, c.low, c.high), c.expected) << c.value;

  EXPECT_EQ(kitExtent(std::nan("")), 0);
  EXPECT_EQ(kitExtent(-4), 0);
  EXPECT_EQ(kitExtent(std::numeric_limits<double>::infinity()), kMaxKitExtent);
  // Fractions round up, so content 10.2 wide gets 11 whole pixels and is not cut; a whole number
  // stays as it is.
  EXPECT_EQ(kitPixels(10.2), 11);
  EXPECT_EQ(kitPixels(24), 24);
}

class KitAnimationTest : public KitWidgetTest {
 protected:
  ScopedManualTime time_;
};

TEST_F(KitAnimationTest, RunsOnTheInjectedClockAndTicksOnlyWhileRunningAndShown) {
  // Declared before the animation, which is handed its address, so that it is destroyed after it.
  QWidget owner;
  int frames = 0;
  KitAnimation animation(&owner, [&] { ++frames; });
  owner.show();
  animation.start(0, 100, 200, QEasingCurve(QEasingCurve::OutCubic));
  EXPECT_TRUE(animation.isTicking());
  EXPECT_DOUBLE_EQ(animation.value(), 0);

  time_->advance(100);
  // 100 of 200 ms is progress 0.5, where OutCubic gives 1 - 0.5³ = 0.875, so the value is 87.5.
  EXPECT_DOUBLE_EQ(animation.value(), 100 * QEasingCurve(QEasingCurve::OutCubic).valueForProgress(0.5));
  EXPECT_GE(frames, 100 / KitAnimation::kFrameMs);

  // Hidden: no timer, yet the value keeps to the clock.
  owner.hide();
  EXPECT_EQ(time_->pendingCount(), 0u);
  time_->advance(50);
  // The 50 ms spent hidden count: 150 of 200 ms is progress 0.75, the same as if the owner had
  // stayed visible.
  EXPECT_DOUBLE_EQ(animation.value(), 100 * QEasingCurve(QEasingCurve::OutCubic).valueForProgress(0.75));
  owner.show();
  EXPECT_TRUE(animation.isTicking());

  time_->advance(60);
  // The clock now stands at 210 ms, past the 200 ms length, and the value stops at the end without
  // running over.
  EXPECT_DOUBLE_EQ(animation.value(), 100);
  EXPECT_FALSE(animation.isRunning());
  time_->advance(KitAnimation::kFrameMs);  // the frame that draws the end
  EXPECT_EQ(time_->pendingCount(), 0u) << "a finished animation holds no timer";

  // From where it stands to a new end.
  animation.animateTo(0, 100);
  time_->advance(50);
  // Half of 100 ms on the way from 100 to 0 gives 50. The OutCubic curve of the first run would
  // give 12.5, so it is not carried over.
  EXPECT_DOUBLE_EQ(animation.value(), 50);
}

TEST_F(KitAnimationTest, AnEndlessSpinnerTurnsWhileShownAndLeavesNoTimerHiddenOrRemoved) {
  QWidget window;
  auto* spinner = new LoadingSpinner(LoadingSpinnerOptions{}, &window);
  EXPECT_EQ(time_->pendingCount(), 0u) << "not shown yet";
  window.show();
  EXPECT_TRUE(spinner->animation().isTicking());
  time_->advance(LoadingSpinner::kTurnMs / 4);
  EXPECT_EQ(spinner->angle(), 90);
  time_->advance(LoadingSpinner::kTurnMs);
  // One and a quarter turns have passed, and the angle wraps round to 90 and does not grow to 450.
  EXPECT_EQ(spinner->angle(), 90) << "a whole turn later";

  window.hide();
  EXPECT_EQ(time_->pendingCount(), 0u);
  window.show();
  // Exactly one: showing the window again restarts the timer and does not add a second.
  EXPECT_EQ(time_->pendingCount(), 1u);
  // Deleting a child takes it out of its parent's list, so the window will not delete it again.
  delete spinner;
  EXPECT_EQ(time_->pendingCount(), 0u);
}

}  // namespace
}  // namespace kw
