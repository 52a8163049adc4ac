#include "kit/widgets/buttons/app_checkbox.h"
#include "kit/widgets/buttons/app_switch.h"
#include "kit/widgets/buttons/app_switch_multi.h"
#include "kit/widgets/buttons/app_toggle_switch.h"

#include "common/i18n/translation.h"
#include "foundation/scheduler.h"
#include "kit/style/kit_color.h"
#include "kit/style/kit_font.h"
#include "kit/widgets/kit_test_support.h"
#include "support/scoped_locale.h"

#include <QFontMetricsF>
#include <QTest>

#include <climits>
#include <cmath>
#include <memory>
#include <vector>

namespace kw {
namespace {

// Owners as the screens are: they keep the value and hand it back.
class SwitchesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Translation::ensureRegistered();
    window_.resize(400, 200);
    window_.show();
  }
  template <class W>
  W* shown(W* widget) {
    widget->setParent(&window_);
    widget->show();
    return widget;
  }

  test::ScopedLocale locale_{kLocaleEnUs};
  ScopedManualTime time_;
  QWidget window_;
};

TEST_F(SwitchesTest, AppSwitchTapsEitherHalfAlsoTheSelectedOneAndSlidesTheThumbOnTheOwnersValue) {
  std::vector<QString> taps;
  AppSwitchOptions options{.value = true,
                           .onLeftTap = [&] { taps.push_back(QStringLiteral("left")); },
                           .onRightTap = [&] { taps.push_back(QStringLiteral("right")); }};
  auto* pill = shown(new AppSwitch(options));
  EXPECT_EQ(pill->size(), QSize(126, 26));
  EXPECT_EQ(pill->innerArea(), QRectF(3, 3, 120, 20));

  QTest::mouseClick(pill, Qt::LeftButton, {}, QPoint(10, 13));   // the selected side
  QTest::mouseClick(pill, Qt::LeftButton, {}, QPoint(100, 2));   // the other half, in the padding row
  QTest::mouseClick(pill, Qt::RightButton, {}, QPoint(100, 13));  // not a tap
  EXPECT_EQ(taps, (std::vector<QString>{QStringLiteral("left"), QStringLiteral("right")}));
  EXPECT_EQ(pill->thumbLeft(), 0) << "the control keeps no value: nothing moves until the owner says so";

  options.value = false;
  pill->setOptions(options);
  time_->advance(90);
  EXPECT_GT(pill->thumbLeft(), 30) << "ease-out: past half-way at half the time";
  EXPECT_LT(pill->thumbLeft(), 60);
  time_->advance(96);
  EXPECT_EQ(pill->thumbLeft(), 60);
  time_->advance(KitAnimation::kFrameMs);
  EXPECT_EQ(time_->pendingCount(), 0u) << "a landed slide lets its frames go";
}

TEST_F(SwitchesTest, AppSwitchPressedOnOneHalfAndReleasedOnTheOtherTapsNothing) {
  int taps = 0;
  auto* pill = shown(new AppSwitch({.onLeftTap = [&] { ++taps; }, .onRightTap = [&] { ++taps; }}));
  QTest::mousePress(pill, Qt::LeftButton, {}, QPoint(10, 13));
  QTest::mouseRelease(pill, Qt::LeftButton, {}, QPoint(100, 13));
  EXPECT_EQ(taps, 0);
}

struct MultiIndexCase {
  int selected;
  int shown;
};

class AppSwitchMultiIndexTest : public SwitchesTest, public ::testing::WithParamInterface<MultiIndexCase> {};

TEST_P(AppSwitchMultiIndexTest, TheSelectedIndexIsKeptWithinTheItems) {
  auto* multi = shown(new AppSwitchMulti({.items = {QStringLiteral("buy"), QStringLiteral("sell"), QStringLiteral("x")},
                                          .selectedIndex = GetParam().selected}));
  multi->resize(306, 32);
  EXPECT_EQ(multi->shownIndex(), GetParam().shown);
  EXPECT_EQ(multi->thumbLeft(), 100.0 * GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(Indexes, AppSwitchMultiIndexTest,
                         ::testing::Values(MultiIndexCase{0, 0}, MultiIndexCase{2, 2}, MultiIndexCase{3, 2},
                                           MultiIndexCase{INT_MAX, 2}, MultiIndexCase{-1, 0},
                                           MultiIndexCase{INT_MIN, 0}));

TEST_F(SwitchesTest, AppSwitchMultiWithNoItemsTakesNoSpaceAndTapsNothing) {
  int taps = 0;
  auto* multi = shown(new AppSwitchMulti({.items = {}, .selectedIndex = 3, .onChanged = [&](int) { ++taps; }}));
  EXPECT_EQ(multi->sizeHint(), QSize(0, 0));
  EXPECT_EQ(multi->resizeGetHeight(300), 0);
  multi->resize(100, 32);  // a careless owner
  QTest::mouseClick(multi, Qt::LeftButton, {}, QPoint(50, 16));
  EXPECT_EQ(taps, 0);
  EXPECT_EQ(multi->shownIndex(), 0);
  EXPECT_EQ(testing::paintedPixels(testing::renderAt(*multi)), 0);
}

TEST_F(SwitchesTest, AppSwitchMultiSizesSegmentsToTheWidestLabelPlusPaddingButNeverBelowTheMinimum) {
  const QFontMetricsF metrics(kitFont(12, 600));
  const QString longKey = QStringLiteral("network_unavailable_retry_later");
  AppSwitchMulti wide({.items = {QStringLiteral("buy"), longKey}});
  EXPECT_DOUBLE_EQ(wide.resolveSegmentWidth(), metrics.horizontalAdvance(kw::tr(longKey)) + 20);
  EXPECT_EQ(wide.sizeHint().width(), kitPixels(wide.resolveSegmentWidth() * 2 + 6));
  EXPECT_EQ(wide.sizeHint().height(), 32);

  AppSwitchMulti narrow({.items = {QStringLiteral("A"), QStringLiteral("B")}});
  EXPECT_DOUBLE_EQ(narrow.resolveSegmentWidth(), 44);
  AppSwitchMulti broken({.items = {QStringLiteral("A")}, .labelPadding = std::numeric_limits<double>::quiet_NaN(),
                         .minSegmentWidth = -std::numeric_limits<double>::infinity()});
  EXPECT_DOUBLE_EQ(broken.resolveSegmentWidth(), metrics.horizontalAdvance(QStringLiteral("A")));
}

TEST_F(SwitchesTest, AppSwitchMultiSharesABoundedWidthAndReportsTheTappedSegmentAlsoTheSelectedOne) {
  std::vector<int> taps;
  AppSwitchMultiOptions options{.items = {QStringLiteral("buy"), QStringLiteral("sell")},
                                .selectedIndex = 1,
                                .onChanged = [&](int i) { taps.push_back(i); }};
  auto* multi = shown(new AppSwitchMulti(options));
  multi->resize(206, 32);
  EXPECT_EQ(multi->innerArea(), QRectF(3, 3, 200, 26));
  multi->resize(4, 32);
  EXPECT_EQ(multi->innerArea().width(), 0) << "never below 0";
  multi->resize(206, 32);

  QTest::mouseClick(multi, Qt::LeftButton, {}, QPoint(150, 16));
  QTest::mouseClick(multi, Qt::LeftButton, {}, QPoint(20, 16));
  QTest::mouseClick(multi, Qt::LeftButton, {}, QPoint(1, 16));  // the padding: no segment
  EXPECT_EQ(taps, (std::vector<int>{1, 0}));

  options.selectedIndex = 0;
  multi->setOptions(options);
  time_->advance(180);
  EXPECT_EQ(multi->thumbLeft(), 0);
  time_->advance(KitAnimation::kFrameMs);
  EXPECT_EQ(time_->pendingCount(), 0u);
}

TEST_F(SwitchesTest, AHiddenSwitchLeavesNoTimerMidSlide) {
  AppSwitchMultiOptions options{.items = {QStringLiteral("buy"), QStringLiteral("sell")}, .selectedIndex = 0};
  auto* multi = shown(new AppSwitchMulti(options));
  multi->resize(206, 32);
  options.selectedIndex = 1;
  multi->setOptions(options);
  EXPECT_GT(time_->pendingCount(), 0u);
  multi->hide();
  EXPECT_EQ(time_->pendingCount(), 0u);
  time_->advance(500);
  EXPECT_EQ(multi->thumbLeft(), 100) << "read from the clock: right at any moment";
}

TEST_F(SwitchesTest, AppToggleSwitchReportsTheOppositeValueOnlyOnItsHalfSizeSwitch) {
  std::vector<bool> changes;
  auto* toggle = shown(new AppToggleSwitch({.value = false, .onChanged = [&](bool v) { changes.push_back(v); }}));
  EXPECT_EQ(toggle->size(), QSize(59, 40));
  EXPECT_EQ(toggle->switchRect(), QRectF(0, 10, 29.5, 20)) << "centre-left";

  QTest::mouseClick(toggle, Qt::LeftButton, {}, QPoint(15, 20));
  QTest::mouseClick(toggle, Qt::LeftButton, {}, QPoint(50, 20));  // the full-size box only
  toggle->setFocus();
  QTest::keyClick(toggle, Qt::Key_Space);
  EXPECT_EQ(changes, (std::vector<bool>{true, true}));

  toggle->setOptions({.value = true, .onChanged = [&](bool v) { changes.push_back(v); }});
  time_->advance(200);
  EXPECT_EQ(toggle->position(), 1);
  QTest::mouseClick(toggle, Qt::LeftButton, {}, QPoint(15, 20));
  EXPECT_EQ(changes.back(), false);
}

TEST_F(SwitchesTest, AppToggleSwitchAlignmentPlacesTheHalfSizeSwitch) {
  const struct {
    Qt::Alignment alignment;
    QPointF topLeft;
  } cases[] = {{Qt::AlignLeft | Qt::AlignVCenter, {0, 10}},
               {Qt::AlignRight | Qt::AlignVCenter, {29.5, 10}},
               {Qt::AlignCenter, {14.75, 10}},
               {Qt::AlignRight | Qt::AlignTop, {29.5, 0}}};
  for (const auto& c : cases) {
    AppToggleSwitch toggle({.alignment = c.alignment});
    EXPECT_EQ(toggle.switchRect().topLeft(), c.topLeft) << c.alignment.toInt();
  }
}

TEST_F(SwitchesTest, AppToggleSwitchWithoutAnActionShowsItsValueAndCannotBeToggled) {
  auto* toggle = shown(new AppToggleSwitch({.value = true}));
  QTest::mouseClick(toggle, Qt::LeftButton, {}, QPoint(15, 20));
  QTest::keyClick(toggle, Qt::Key_Space);
  EXPECT_EQ(toggle->position(), 1);
  EXPECT_EQ(toggle->focusPolicy(), Qt::NoFocus);
}

// Most switches sit on raised rows: the off track must show there, not
// leave the thumb alone.
TEST_F(SwitchesTest, AnOffToggleSwitchShowsItsTrackOnARaisedRow) {
  AppToggleSwitch toggle({.value = false});
  const QColor ground = KitColor(KitColorRole::raised).resolve();
  QImage shot(toggle.size(), QImage::Format_ARGB32);
  shot.fill(ground);
  toggle.render(&shot, QPoint(), QRegion(), QWidget::DrawChildren);
  // The track's right end, clear of the thumb at the left.
  const QColor track = shot.pixelColor(20, 20);
  EXPECT_GT(std::abs(track.lightness() - ground.lightness()), 16) << track.name().toStdString();
  EXPECT_NE(shot.pixelColor(10, 20), track) << "the thumb stands apart from its track";
}

TEST_F(SwitchesTest, AppCheckboxTapsTheOppositeValueAndFadesTheCheckMark) {
  std::vector<bool> changes;
  AppCheckboxOptions options{.value = false, .onChanged = [&](bool v) { changes.push_back(v); },
                             .label = QStringLiteral("confirm")};
  auto* box = shown(new AppCheckbox(options));
  box->resize(box->sizeHint());
  QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(5, 5));
  box->setFocus();
  QTest::keyClick(box, Qt::Key_Space);
  EXPECT_EQ(changes, (std::vector<bool>{true, true})) << "no value of its own";

  options.value = true;
  box->setOptions(options);
  time_->advance(60);
  EXPECT_GT(box->checkedShare(), 0.5);
  EXPECT_LT(box->checkedShare(), 1);
  time_->advance(60);
  EXPECT_EQ(box->checkedShare(), 1);
  time_->advance(KitAnimation::kFrameMs);
  EXPECT_EQ(time_->pendingCount(), 0u);
  QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(5, 5));
  EXPECT_EQ(changes.back(), false);
}

TEST_F(SwitchesTest, ADisabledAppCheckboxIgnoresTapsAndIsDrawnAt55PercentOpacity) {
  int taps = 0;
  AppCheckboxOptions options{.value = true, .onChanged = [&](bool) { ++taps; }, .label = QStringLiteral("confirm")};
  auto* on = shown(new AppCheckbox(options));
  options.enabled = false;
  auto* off = shown(new AppCheckbox(options));
  on->resize(on->sizeHint());
  off->resize(off->sizeHint());
  QTest::mouseClick(off, Qt::LeftButton, {}, QPoint(5, 5));
  QTest::keyClick(off, Qt::Key_Space);
  EXPECT_EQ(taps, 0);

  const QPoint inBox = on->boxRect().topLeft().toPoint() + QPoint(3, 3);  // fill, clear of the mark
  const int full = qAlpha(testing::renderAt(*on).pixel(inBox));
  const int faded = qAlpha(testing::renderAt(*off).pixel(inBox));
  EXPECT_EQ(full, 255);
  EXPECT_NEAR(faded, 0.55 * 255, 2);
}

TEST_F(SwitchesTest, AppCheckboxWithALabelOfSpacesShowsNoLabelAndNoGap) {
  for (const QString& label : {QString(), QStringLiteral("   ")}) {
    AppCheckbox box({.label = label});
    EXPECT_FALSE(box.showsLabel());
    EXPECT_EQ(box.sizeHint(), QSize(14, 18)) << "the box and its padding of 2 above and below";
  }
  AppCheckbox labelled({.label = QStringLiteral("confirm")});
  EXPECT_GT(labelled.sizeHint().width(), 14 + 6);
  AppCheckbox broken({.boxSize = std::numeric_limits<double>::quiet_NaN(),
                      .gap = std::numeric_limits<double>::infinity(),
                      .padding = QMarginsF(-5, -5, -5, -5)});
  EXPECT_EQ(broken.sizeHint(), QSize(0, 0));
}

}  // namespace
}  // namespace kw
