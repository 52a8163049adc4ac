/*
 * Pins down the slider's contract with its owner: pointer positions become whole percents, a drag
 * is reported as start, changes, then end or cancel, and the shown value moves only when the owner
 * passes new options. The drag, hover and drawing tests put sliders in a shared window and drive
 * them with synthetic events, comparing the callbacks gathered in order in one log. The conversion
 * and label tests are tables that need no window.
 */
#include "kit/widgets/fields/quantity_slider_bar.h"

#include "foundation/scheduler.h"
#include "kit/widgets/kit_test_support.h"

#include <QTest>

#include <limits>
#include <string>
#include <vector>

namespace kw {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// An owner as the order window is: it records what the slider reports.
class QuantitySliderBarTest : public ::testing::Test {
 protected:
  // Overwrites the four callbacks in its own copy of the options, so a test's own handlers would
  // be lost. The default width of 211 leaves a 200-pixel track between the 5.5-pixel insets, two
  // pixels per percent. The window owns the slider, so tests never delete it.
  QuantitySliderBar* shown(QuantitySliderBarOptions options, QSize size = {211, 32}) {
    options.onChanged = [this](double p) { log_.push_back("changed " + std::to_string(static_cast<int>(p))); };
    options.onChangeStart = [this] { log_.push_back("start"); };
    options.onChangeEnd = [this] { log_.push_back("end"); };
    options.onChangeCancel = [this] { log_.push_back("cancel"); };
    auto* slider = new QuantitySliderBar(std::move(options), &window_);
    slider->setGeometry(QRect(QPoint(20, 40), size));
    window_.resize(400, 200);
    window_.show();
    return slider;
  }

  // Declared first and so destroyed last, after window_ has deleted its sliders.
  ScopedManualTime time_;
  QWidget window_;
  std::vector<std::string> log_;
};

TEST(QuantitySliderBarPercentTest, APositionBecomesAWholePercentWithTheTrackEnds5Point5PixelsInside) {
  const struct {
    double x, width;
    // Empty when the width is below the usable minimum or either input isn't finite. Otherwise (x
    // - 5.5) / (width - 11) is clamped and rounded: 56 of 211 gives 50.5 / 200, or 25. Widths of 1
    // and 10 leave no track, yet still expect 0 left of the inset and 100 right of it.
    std::optional<int> percent;
  } cases[] = {{5.5, 211, 0},     {0, 211, 0},      {-40, 211, 0},   {105.5, 211, 50},   {205.5, 211, 100},
               {400, 211, 100},   {56, 211, 25},    {55.75, 211, 25}, {0.5, 1, 0},       {5, 10, 0},   {7, 10, 100},
               {3, 0.5, {}},      {3, kInf, {}},    {3, kNaN, {}},   {kNaN, 211, {}}};
  for (const auto& c : cases) EXPECT_EQ(QuantitySliderBar::percentAt(c.x, c.width), c.percent) << c.x << " of " << c.width;
}

TEST_F(QuantitySliderBarTest, APressReportsStartThenThePercentEveryMoveThenTheEnd) {
  auto* slider = shown({.value = 10, .ticks = {0, 25, 50, 75, 100}});
  QTest::mousePress(slider, Qt::LeftButton, {}, QPoint(105, 10));
  QTest::mouseMove(slider, QPoint(106, 12));  // the same percent still reports
  QTest::mouseMove(slider, QPoint(300, 12));  // beyond the edge: 100
  QTest::mouseRelease(slider, Qt::LeftButton, {}, QPoint(300, 12));
  QTest::mouseMove(slider, QPoint(50, 12));  // no press: nothing
  EXPECT_EQ(log_, (std::vector<std::string>{"start", "changed 50", "changed 50", "changed 100", "end"}));
  EXPECT_EQ(slider->options().value, 10) << "the owner keeps the value";
}

TEST_F(QuantitySliderBarTest, ASliderHiddenMidDragCancelsAndLeavesNoBubble) {
  auto* slider = shown({.value = 40, .showValueLabel = true});
  EXPECT_TRUE(slider->isBubbleShown());
  QTest::mousePress(slider, Qt::LeftButton, {}, QPoint(50, 10));
  slider->hide();
  EXPECT_EQ(log_.back(), "cancel");
  EXPECT_FALSE(slider->isBubbleShown());
  // Hiding must also drop whatever the slider had scheduled, or a callback would still be waiting
  // here.
  EXPECT_EQ(time_->pendingCount(), 0u);
}

TEST_F(QuantitySliderBarTest, ThePressTakenAwayByTheSystemCancelsInsteadOfEnding) {
  auto* slider = shown({.value = 0});
  QTest::mousePress(slider, Qt::LeftButton, {}, QPoint(5, 10));
  QEvent ungrab(QEvent::UngrabMouse);
  // Once the grab is lost the drag is over, so the later move and release must add neither a
  // change nor an "end" after "cancel".
  QCoreApplication::sendEvent(slider, &ungrab);
  QTest::mouseMove(slider, QPoint(100, 10));
  QTest::mouseRelease(slider, Qt::LeftButton, {}, QPoint(100, 10));
  EXPECT_EQ(log_, (std::vector<std::string>{"start", "changed 0", "cancel"}));
}

TEST_F(QuantitySliderBarTest, TheBubbleFollowsTheOwnersValue) {
  QuantitySliderBarOptions options{.value = 10, .showValueLabel = true};
  auto* slider = shown(options);
  options.value = 80;
  // This options object has no callbacks, since shown() filled in a copy, so log_ can't be relied
  // on after this call.
  slider->setOptions(options);
  EXPECT_EQ(slider->bubbleText(), QStringLiteral("80%"));
  options.showValueLabel = false;
  slider->setOptions(options);
  EXPECT_FALSE(slider->isBubbleShown());
}

TEST_F(QuantitySliderBarTest, ASliderWithoutAUsableBoxIgnoresPresses) {
  // Each side is zero in turn, because percentAt() sees only the width and can't turn down a
  // slider without height.
  for (const QSize size : {QSize(0, 32), QSize(211, 0)}) {
    auto* slider = shown({.value = 40}, size);
    QTest::mousePress(slider, Qt::LeftButton, {}, QPoint(0, 0));
    QTest::mouseRelease(slider, Qt::LeftButton, {}, QPoint(0, 0));
  }
  EXPECT_TRUE(log_.empty());
}

TEST_F(QuantitySliderBarTest, HoveringShowsTheBubbleAboveTheThumbAndChangesNothingElse) {
  auto* slider = shown({.value = 100});
  EXPECT_FALSE(slider->isBubbleShown());
  QEvent enter(QEvent::HoverEnter);
  QCoreApplication::sendEvent(slider, &enter);
  ASSERT_TRUE(slider->isBubbleShown());
  // QRect::right() is left + width - 1, hence the added 1.
  EXPECT_EQ(slider->bubbleRect().right() + 1, slider->width()) << "at 100 % the right edges meet";
  // In the slider's own coordinates, so a negative top lies above its upper edge.
  EXPECT_EQ(slider->bubbleRect().top(), -13);
  QEvent leave(QEvent::HoverLeave);
  QCoreApplication::sendEvent(slider, &leave);
  EXPECT_FALSE(slider->isBubbleShown());
  EXPECT_TRUE(log_.empty());
}

TEST(QuantitySliderBarTextTest, TheBubbleAndTheScaleShowPercentsOrMappedValues) {
  const std::optional<int> none;
  const struct {
    double value;
    // Both bounds are needed to map: 50 between 1 and 125 gives 1 + 124 * 0.5 = 63. The value is
    // clamped to 0..100 first, so -3 shows the minimum.
    std::optional<int> min, max;
    // Replaces the percent sign, spacing included; mapped values without a unit show the bare
    // number.
    std::optional<QString> unit;
    // Affects the scale alone; the bubble maps whenever both bounds are set.
    bool mapTicks;
    const char* bubble;
    const char* scale;
  } cases[] = {
      {100, 1, 125, QStringLiteral("x"), true, "125x", "1 32 63 94 125"},
      {0, 1, 125, QStringLiteral("x"), true, "1x", "1 32 63 94 125"},
      {50, 1, 125, QStringLiteral("x"), false, "63x", "0 25 50 75 100"},
      {37.4, none, none, std::nullopt, true, "37%", "0 25 50 75 100"},
      {37.5, none, none, QStringLiteral(" USDT"), false, "38 USDT", "0 25 50 75 100"},
      {50, 1, none, std::nullopt, true, "50%", "0 25 50 75 100"},  // one bound alone maps nothing
      {250, none, none, std::nullopt, false, "100%", "0 25 50 75 100"},
      {-3, 1, 125, QStringLiteral("x"), false, "1x", "0 25 50 75 100"},
      {kNaN, none, none, std::nullopt, false, "0%", "0 25 50 75 100"},
      {kInf, none, none, std::nullopt, false, "100%", "0 25 50 75 100"},
      {-kInf, 1, 125, std::nullopt, false, "1", "0 25 50 75 100"},
  };
  for (const auto& c : cases) {
    QuantitySliderBar slider({.value = c.value, .minValue = c.min, .maxValue = c.max, .unit = c.unit,
                              .mapTickLabels = c.mapTicks});
    EXPECT_EQ(slider.bubbleText(), QString::fromLatin1(c.bubble)) << c.value;
    QStringList scale;
    for (int t : {0, 25, 50, 75, 100}) scale << slider.tickLabel(t);
    EXPECT_EQ(scale.join(u' '), QString::fromLatin1(c.scale)) << c.value;
  }
}

TEST_F(QuantitySliderBarTest, AnEmptyTickListDrawsNoMarksButTheDefaultScale) {
  // Both sliders stay at 0 to keep the thumb away from the pixels sampled at 50 %, where 5.5 + 100
  // falls in column 105.
  auto* bare = shown({.value = 0, .ticks = {}});
  auto* marked = shown({.value = 0, .ticks = {0, 25, 50, 75, 100}});
  const QImage bareLook = testing::renderAt(*bare);
  const QImage markedLook = testing::renderAt(*marked);
  // The 50 % mark sits on the track's line (y = 7), reaching up to y = 4; the scale's major tick under it.
  const QPoint mark(105, 7), majorTick(105, 12);
  EXPECT_GT(qAlpha(markedLook.pixel(mark.x(), mark.y() - 3)), 0);
  EXPECT_EQ(qAlpha(bareLook.pixel(mark.x(), mark.y() - 3)), 0);
  EXPECT_GT(qAlpha(bareLook.pixel(majorTick)), 0);
  EXPECT_GT(qAlpha(markedLook.pixel(majorTick)), 0);
}

}  // namespace
}  // namespace kw
