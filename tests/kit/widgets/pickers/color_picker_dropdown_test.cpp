/*
 * Checks a colour picker from its plain rules up to the whole dropdown: first the palette, the
 * colour text, the size limits and the slider's arithmetic, then a panel alone, then a dropdown
 * that opens one. The panel holds a pending colour that starts from its options; a touched swatch
 * or slider reports it at once, and confirm hands over the result. Both fixtures append what they
 * are told to a log, so a test can compare the reports and their order. Button actions wait on a
 * manual clock, so a test clicks, runs the pending work and then looks.
 */
#include "kit/widgets/pickers/color_picker_dropdown.h"
#include "kit/widgets/pickers/color_picker_dropdown_alpha_slider.h"
#include "kit/widgets/pickers/color_picker_dropdown_color_box.h"
#include "kit/widgets/pickers/color_picker_dropdown_palette.h"
#include "kit/widgets/pickers/color_picker_dropdown_panel.h"
#include "kit/widgets/pickers/color_picker_dropdown_swatch.h"
#include "kit/widgets/pickers/color_picker_dropdown_swatch_picker.h"

#include "common/i18n/translation.h"
#include "foundation/scheduler.h"
#include "kit/widgets/app_tooltip.h"
#include "kit/widgets/buttons/button_widget.h"
#include "kit/widgets/kit_test_support.h"
#include "kit/widgets/text_widget.h"
#include "support/scoped_locale.h"

#include <QScrollArea>
#include <QTest>

#include <limits>
#include <memory>
#include <vector>

namespace kw {
namespace {

using detail::ColorPickerPalette;

// Keeps the alpha byte. QColor's own constructor from a QRgb ignores it and makes the colour
// opaque.
QColor argb(QRgb value) { return QColor::fromRgba(value); }

// The palette is one flat list in which a swatch's index is band * 12 + step, so index 12 is the
// first step of band 1. The panel tests tap swatches by this index.
TEST(ColorPickerPaletteTest, TenBandsOfTwelveOpaqueStepsDarkToLight) {
  const std::vector<QColor>& colors = ColorPickerPalette::colors();
  ASSERT_EQ(colors.size(), 120u);
  for (const QColor& c : colors) EXPECT_EQ(c.alpha(), 255);
  // Band 0 is grey: lightness 0.16 gives 0.16 * 255 = 40.8, rounded to 41 or 0x29, and 0.94 gives
  // 239.7, rounded to 240 or 0xF0.
  EXPECT_EQ(colors[0].rgba(), 0xFF292929u);
  EXPECT_EQ(colors[11].rgba(), 0xFFF0F0F0u);
  EXPECT_EQ(colors[12].rgba(), ColorPickerPalette::fromHsl(6, 0.86, 0.16).rgba());
  // Lightness climbs within a band and the hue is the band's.
  for (int band = 1; band < 10; ++band) {
    for (int step = 1; step < 12; ++step) {
      EXPECT_GT(colors[band * 12 + step].lightnessF(), colors[band * 12 + step - 1].lightnessF());
    }
    // Band 0 is left out because Qt reports the hue of a grey as -1. The two degrees of room are
    // for the rounding of each channel to a byte, which shifts the hue read back.
    EXPECT_NEAR(colors[band * 12 + 5].hslHueF() * 360, ColorPickerPalette::bands()[band].hue, 2.0) << band;
  }
}

// For hue 6, saturation 0.86 and lightness 0.16 the chroma is 0.32 * 0.86 = 0.2752, so red is
// 0.2976 * 255 = 75.9, rounded to 0x4C where cutting off would give 0x4B. A hue is an angle that
// wraps: 360 gives the red of 0, and -60 the magenta of 300.
TEST(ColorPickerPaletteTest, HslChannelsRoundToTheNearestByte) {
  const struct {
    double h, s, l;
    QRgb expected;
  } cases[] = {
      {0, 0, 0.16, 0xFF292929},   {0, 0, 0.94, 0xFFF0F0F0},  {0, 1, 0.5, 0xFFFF0000},  {120, 1, 0.5, 0xFF00FF00},
      {240, 1, 0.25, 0xFF000080}, {6, 0.86, 0.16, 0xFF4C0D06}, {360, 1, 0.5, 0xFFFF0000}, {-60, 1, 0.5, 0xFFFF00FF},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ColorPickerPalette::fromHsl(c.h, c.s, c.l).rgba(), c.expected) << c.h << " " << c.s << " " << c.l;
  }
}

// The index splits back into band and step: 57 is 4 * 12 + 9, the tenth step of band 4. An index
// outside 0 to 119 has an empty name.
TEST(ColorPickerPaletteTest, SwatchesAreNamedByTheirBandAndTwoDigitStep) {
  Translation::ensureRegistered();
  const struct {
    const Locale* locale;
    int index;
    const char16_t* name;
  } cases[] = {
      {&kLocaleEnUs, 12, u"Crimson 01"},   {&kLocaleEnUs, 11, u"Gray scale 12"}, {&kLocaleEnUs, 119, u"Violet pink 12"},
      {&kLocaleEnUs, 57, u"Yellow green 10"}, {&kLocaleZhCn, 12, u"绯红 01"},     {&kLocaleEnUs, 120, u""},
      {&kLocaleEnUs, -1, u""},
  };
  for (const auto& c : cases) {
    test::ScopedLocale locale(*c.locale);
    EXPECT_EQ(ColorPickerPalette::swatchName(c.index), QString::fromUtf16(c.name)) << c.index;
  }
}

// The touched colour is taken as it is unless both alphas are 0. Then its alpha becomes 255, since
// a swatch picked at opacity 0 would stay invisible. A current alpha of 1 is already enough to
// keep a touched alpha of 0.
TEST(ColorPickerValueTest, ATouchFromAFullyTransparentColourShowsOpaque) {
  const struct {
    QRgb current, touched, expected;
  } cases[] = {
      {0xFFFF5714, 0x80123456, 0x80123456}, {0x01000000, 0x00123456, 0x00123456}, {0x00000000, 0x00123456, 0xFF123456},
      {0x00FFFFFF, 0x40123456, 0x40123456}, {0x00000000, 0x00000000, 0xFF000000},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(resolveColorPickerDropdownValue(argb(c.current), argb(c.touched)).rgba(), c.expected) << std::hex << c.touched;
  }
}

// Alpha comes first and leading zeros stay. QColor::name with HexArgb has the same layout but
// writes lower-case letters.
TEST(ColorPickerValueTest, TheColourTextIsTheArgbValueInEightUpperCaseDigits) {
  EXPECT_EQ(ColorPickerPanel::colorText(argb(0xFFFF5714)), QStringLiteral("#FFFF5714"));
  EXPECT_EQ(ColorPickerPanel::colorText(argb(0x00000000)), QStringLiteral("#00000000"));
  EXPECT_EQ(ColorPickerPanel::colorText(argb(0x0A0b0c0d)), QStringLiteral("#0A0B0C0D"));
}

// In these rows the width stays within 240 to 320 and the height within 300 to 520. The lower
// limits win over the window: at 200 x 300 the panel may still be 240 wide.
TEST(ColorPickerValueTest, ThePanelsMostSizeFollowsTheWindow) {
  const struct {
    QSize window;
    QSize most;
  } cases[] = {{{1000, 800}, {320, 520}}, {{200, 300}, {240, 300}}, {{300, 600}, {276, 432}}, {{0, 0}, {240, 300}}};
  for (const auto& c : cases) EXPECT_EQ(ColorPickerPanel::maxSizeIn(c.window), c.most) << c.window.width();
}

// The track stops 7 pixels short of each end. At width 269 that leaves 255 pixels, one for each
// alpha step, so 134.5 gives 127.5, rounded to 128. A place off the track is held to its nearer
// end, but a width of 14 leaves no track and a NaN no place, and both give no alpha.
TEST(ColorPickerAlphaSliderTest, APlaceOnTheTrackIsAnAlpha) {
  constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
  const struct {
    double x, width;
    std::optional<int> alpha;
  } cases[] = {{7, 269, 0},   {-50, 269, 0}, {262, 269, 255}, {500, 269, 255}, {134.5, 269, 128},
               {3, 14, {}},   {3, 15, 0},  {kNaN, 269, {}}, {3, kNaN, {}}};
  for (const auto& c : cases) {
    EXPECT_EQ(detail::ColorPickerAlphaSlider::alphaAt(c.x, c.width), c.alpha) << c.x << " of " << c.width;
  }
}

// A panel shown in a window as the dropdown opens it, with what it reports.
class ColorPickerPanelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Translation::ensureRegistered();
    window_.resize(400, 600);
    window_.show();
  }
  ColorPickerPanel* shown(QColor color, QSize window = {400, 600}) {
    window_.resize(window);
    auto* panel = new ColorPickerPanel(
        {.color = color,
         .onCancel = [this] { log_.push_back(QStringLiteral("cancel")); },
         .onConfirm = [this](QColor c) { log_.push_back(QStringLiteral("confirm ") + ColorPickerPanel::colorText(c)); },
         .onColorChanged =
             [this](QColor c) { log_.push_back(QStringLiteral("touched ") + ColorPickerPanel::colorText(c)); }},
        &window_);
    // Nothing lays the panel out and Qt does not show a child added to a visible window by itself,
    // so size, place and show() are all given by hand.
    panel->fitTo(window);
    panel->move(8, 8);
    panel->show();
    testing::pumpEvents(3);
    return panel;
  }
  static void tapSwatch(ColorPickerPanel* panel, int index) {
    QTest::mouseClick(panel->picker()->swatches()[static_cast<size_t>(index)], Qt::LeftButton);
  }

  // A click on a button: its action runs once a focused field let go.
  void press(ButtonWidget* button) {
    QTest::mouseClick(button, Qt::LeftButton);
    time_->runPending();
  }

  test::ScopedLocale locale_{kLocaleEnUs};
  // Declared before window_, so it is destroyed after it: the clock is still there while window_
  // deletes its panels.
  ScopedManualTime time_;
  QWidget window_;
  std::vector<QString> log_;
};

TEST_F(ColorPickerPanelTest, TouchedSwatchesKeepTheOpacityAndGoOutOneByOneAndCancelConfirmsNothing) {
  auto* panel = shown(argb(0x80FF5714));
  EXPECT_EQ(panel->colorLabel()->text(), QStringLiteral("#80FF5714"));
  tapSwatch(panel, 12);
  tapSwatch(panel, 0);
  EXPECT_EQ(panel->draftColor().rgba(), 0x80292929u);
  EXPECT_EQ(panel->colorLabel()->text(), QStringLiteral("#80292929"));
  EXPECT_EQ(panel->picker()->selectedIndex(), 0);
  EXPECT_TRUE(panel->picker()->swatches()[0]->options().selected);
  EXPECT_FALSE(panel->picker()->swatches()[12]->options().selected);
  press(panel->cancelButton());
  // The palette colour is opaque, so its text is #FF4C0D06. Characters 1 and 2, just after the #,
  // are the alpha digits; putting 80 there gives the expected #804C0D06.
  const QString crimson = ColorPickerPanel::colorText(ColorPickerPalette::colors()[12]).replace(1, 2, QStringLiteral("80"));
  EXPECT_EQ(log_, (std::vector<QString>{QStringLiteral("touched ") + crimson, QStringLiteral("touched #80292929"),
                                        QStringLiteral("cancel")}));
}

// The press at the track's start reports alpha 0, kept because the colour before it was opaque.
// The move to the middle reports about 128, and the release at the same place adds nothing, hence
// two entries.
TEST_F(ColorPickerPanelTest, TheOpacitySliderReportsThePendingColourAtItsAlphaAndConfirmReportsThePending) {
  auto* panel = shown(argb(0xFF123456));
  auto* slider = panel->picker()->slider();
  EXPECT_EQ(panel->picker()->opacityText(), QStringLiteral("100%"));
  QTest::mousePress(slider, Qt::LeftButton, {}, QPoint(static_cast<int>(detail::ColorPickerAlphaSlider::kThumbRadius), 8));
  QTest::mouseMove(slider, QPoint(slider->width() / 2, 8));
  QTest::mouseRelease(slider, Qt::LeftButton, {}, QPoint(slider->width() / 2, 8));
  ASSERT_EQ(log_.size(), 2u);
  EXPECT_EQ(log_[0], QStringLiteral("touched #00123456"));
  // The red, green and blue survive the passage through alpha 0, so the pending colour cannot be
  // stored in a form that loses them there, such as premultiplied.
  EXPECT_EQ(panel->draftColor().rgb(), argb(0xFF123456).rgb());
  EXPECT_NEAR(panel->draftColor().alpha(), 128, 2);
  EXPECT_EQ(panel->picker()->slider()->options().color, panel->draftColor());
  press(panel->confirmButton());
  EXPECT_EQ(log_.back(), QStringLiteral("confirm ") + ColorPickerPanel::colorText(panel->draftColor()));
}

// Keeping the opacity would give #00F0F0F0 here. Both alphas are 0, so the swatch turns opaque,
// and the one report already has the final value.
TEST_F(ColorPickerPanelTest, FromAFullyTransparentColourATouchedSwatchTurnsOpaque) {
  auto* panel = shown(argb(0x00000000));
  EXPECT_EQ(panel->picker()->opacityText(), QStringLiteral("0%"));
  tapSwatch(panel, 11);
  EXPECT_EQ(panel->draftColor().rgba(), 0xFFF0F0F0u);
  EXPECT_EQ(panel->picker()->opacityText(), QStringLiteral("100%"));
  EXPECT_EQ(log_, (std::vector<QString>{QStringLiteral("touched #FFF0F0F0")}));
}

TEST_F(ColorPickerPanelTest, ANewColourStartsThePendingOneOverAndTheSameKeepsIt) {
  auto* panel = shown(argb(0xFF123456));
  tapSwatch(panel, 5);
  // The options still hold the colour the panel was opened with, as a tap changes only the pending
  // one. Handing them back counts as the same colour and must not undo the tap.
  ColorPickerPanelOptions next = panel->options();
  panel->setOptions(next);
  EXPECT_EQ(panel->draftColor(), ColorPickerPalette::colors()[5]);
  next.color = argb(0xFF654321);
  panel->setOptions(next);
  EXPECT_EQ(panel->draftColor().rgba(), 0xFF654321u);
  EXPECT_EQ(panel->picker()->selectedIndex(), -1);
}

TEST_F(ColorPickerPanelTest, AShortPanelScrollsItsPickerAndATallOneShowsItWhole) {
  auto* tall = shown(argb(0xFF123456), {1000, 800});
  EXPECT_EQ(tall->width(), 320);
  EXPECT_LE(tall->height(), 520);
  EXPECT_LE(tall->picker()->height(), tall->scrollArea()->viewport()->height());
  delete tall;
  auto* shortPanel = shown(argb(0xFF123456), {200, 300});
  // The lower limits decide here, so the panel is wider than its window. The picker runs past the
  // viewport downwards but must fit across it, or it would need sideways scrolling too.
  EXPECT_EQ(shortPanel->size(), QSize(240, 300));
  EXPECT_GT(shortPanel->picker()->height(), shortPanel->scrollArea()->viewport()->height());
  EXPECT_LE(shortPanel->picker()->width(), shortPanel->scrollArea()->viewport()->width());
}

TEST_F(ColorPickerPanelTest, SwatchNamesShowAsHoverTipsInTheCurrentLanguage) {
  auto* panel = shown(argb(0xFF123456));
  auto* crimson = panel->picker()->swatches()[12];
  ASSERT_NE(AppTooltip::of(crimson), nullptr);
  EXPECT_EQ(AppTooltip::of(crimson)->shownMessage(), QStringLiteral("Crimson 01"));
  // The same swatch is asked again without being rebuilt, so the tip has to follow the language of
  // the moment.
  Translations::instance().setLocale(kLocaleZhCn);
  EXPECT_EQ(AppTooltip::of(crimson)->shownMessage(), QStringLiteral("绯红 01"));
}

using testing::PressCounter;

// An owner as the settings rows are: it keeps the colour and records both
// callbacks.
class ColorPickerDropdownTest : public ::testing::Test {
 protected:
  void SetUp() override { Translation::ensureRegistered(); }

  ColorPickerDropdown* shown(QSize size, QPoint at = {20, 20}, QWidget* child = nullptr) {
    // Replaces the window of an earlier call and so deletes it with its dropdown.
    window_ = std::make_unique<QWidget>();
    window_->resize(size);
    beneath_ = new PressCounter(window_.get());
    beneath_->setGeometry(QRect(QPoint(), size));
    // The dropdown is a child of beneath_, a view that fills the window and counts its presses, so
    // a test can tell whether a press outside the panel went through.
    dropdown_ = new ColorPickerDropdown(options(child), beneath_);
    dropdown_->setGeometry(QRect(at, dropdown_->sizeHint()));
    window_->show();
    testing::pumpEvents(2);
    return dropdown_;
  }
  ColorPickerDropdownOptions options(QWidget* child = nullptr) {
    return {.color = color_,
            .onChanged =
                [this](QColor c) {
                  log_.push_back(QStringLiteral("changed ") + ColorPickerPanel::colorText(c));
                  // Stored first, because options() reads color_: the other way round the dropdown
                  // would be handed the old colour again. dropdown_ is read when the callback
                  // runs, so the options may be made before the dropdown exists.
                  color_ = c;
                  dropdown_->setOptions(options(dropdown_->options().child));
                },
            .onColorChanged = [this](QColor c) { log_.push_back(QStringLiteral("touched ") + ColorPickerPanel::colorText(c)); },
            .child = child};
  }
  void tap() { QTest::mouseClick(dropdown_, Qt::LeftButton); }
  void press(ButtonWidget* button) {
    QTest::mouseClick(button, Qt::LeftButton);
    time_->runPending();
  }

  test::ScopedLocale locale_{kLocaleEnUs};
  ScopedManualTime time_;
  std::unique_ptr<QWidget> window_;
  PressCounter* beneath_ = nullptr;
  ColorPickerDropdown* dropdown_ = nullptr;
  QColor color_ = argb(0xFFFF5714);
  std::vector<QString> log_;
};

TEST_F(ColorPickerDropdownTest, TheDefaultTriggerIsABoxOfTheColourAndAChildReplacesIt) {
  shown({400, 600});
  auto* box = qobject_cast<detail::ColorPickerColorBox*>(dropdown_->trigger());
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->shownColor().rgba(), 0xFFFF5714u);
  EXPECT_EQ(dropdown_->sizeHint(), QSize(18, 18));
  auto* custom = new TextWidget(TextWidgetOptions{.text = QStringLiteral("choose_color")});
  dropdown_->setOptions(options(custom));
  EXPECT_EQ(dropdown_->trigger(), custom);
  EXPECT_FALSE(box->isVisible());
  // No layout follows the new size hint, and the fixture gave the dropdown the box's 18 x 18, so
  // it is resized by hand before the tap.
  dropdown_->resize(dropdown_->sizeHint());
  tap();
  EXPECT_TRUE(dropdown_->isOpen()) << "a tap on the owner's trigger opens too";
}

// The panel's left edge is the trigger's centre less half its own width: 400 + 9 - 160 = 249, and
// its top is 20 + 18 + 8 = 46. At x 562 it would end at 731 in a window 600 wide, so it moves left
// to 600 - 8 - 320 = 272. Where it cannot fit at all, the left and top margins of 8 win.
TEST_F(ColorPickerDropdownTest, ThePanelHangsCentredUnderTheTriggerAndStays8PixelsInside) {
  const struct {
    const char* row;
    QSize window;
    QPoint trigger;
    QRect panel;  // a height of 0: whatever the content needs, up to the most
  } cases[] = {
      {"1000 x 800", {1000, 800}, {400, 20}, {249, 46, 320, 0}},
      {"200 x 300", {200, 300}, {20, 20}, {8, 8, 240, 300}},
      {"20 from the right edge", {600, 800}, {562, 20}, {272, 46, 320, 0}},
      {"near the bottom: pushed up over the trigger", {600, 800}, {300, 760}, {}},
  };
  for (const auto& c : cases) {
    shown(c.window, c.trigger);
    tap();
    ASSERT_TRUE(dropdown_->isOpen()) << c.row;
    const QRect got = dropdown_->panel()->geometry();
    EXPECT_LE(got.height(), ColorPickerPanel::maxSizeIn(c.window).height()) << c.row;
    EXPECT_EQ(got.height(), std::min(ColorPickerPanel::maxSizeIn(c.window).height(),
                                     dropdown_->panel()->resizeGetHeight(got.width())))
        << c.row;
    // Only the default rectangle of the last row is null, since QRect::isNull wants both width and
    // height 0. That row checks the bottom margin in place of a fixed corner.
    if (c.panel.isNull()) {
      EXPECT_EQ(got.bottom() + 1, c.window.height() - 8) << c.row;
      EXPECT_LT(got.top(), c.trigger.y()) << c.row;
      continue;
    }
    EXPECT_EQ(got.topLeft(), c.panel.topLeft()) << c.row;
    EXPECT_EQ(got.width(), c.panel.width()) << c.row;
    if (c.panel.height() > 0) {
      EXPECT_EQ(got.height(), c.panel.height()) << c.row;
    }
    // A window 200 wide cannot hold 240 pixels and two margins of 8, so the right margin is
    // checked only where there is room for it.
    if (c.window.width() >= got.width() + 16) {
      EXPECT_LE(got.right() + 1, c.window.width() - 8) << c.row;
    }
  }
}

TEST_F(ColorPickerDropdownTest, TouchedColoursGoOutAtOnceAndCancelLeavesTheColourUnchanged) {
  shown({400, 600});
  tap();
  QTest::mouseClick(dropdown_->panel()->picker()->swatches()[0], Qt::LeftButton);
  QTest::mouseClick(dropdown_->panel()->picker()->swatches()[11], Qt::LeftButton);
  press(dropdown_->panel()->cancelButton());
  EXPECT_FALSE(dropdown_->isOpen());
  EXPECT_EQ(log_, (std::vector<QString>{QStringLiteral("touched #FF292929"), QStringLiteral("touched #FFF0F0F0")}));
  EXPECT_EQ(dropdown_->options().color.rgba(), 0xFFFF5714u);
}

TEST_F(ColorPickerDropdownTest, ConfirmReportsThePendingColourAndCloses) {
  shown({400, 600});
  tap();
  QTest::mouseClick(dropdown_->panel()->picker()->swatches()[11], Qt::LeftButton);
  press(dropdown_->panel()->confirmButton());
  EXPECT_EQ(log_, (std::vector<QString>{QStringLiteral("touched #FFF0F0F0"), QStringLiteral("changed #FFF0F0F0")}));
  EXPECT_FALSE(dropdown_->isOpen());
  // The box shows the new colour because the owner's callback handed it back through setOptions.
  EXPECT_EQ(qobject_cast<detail::ColorPickerColorBox*>(dropdown_->trigger())->shownColor().rgba(), 0xFFF0F0F0u);
}

// The trigger needs care: its press closes the panel and the release then completes a tap, which
// must not open it again at once. The tap after that opens it as usual.
TEST_F(ColorPickerDropdownTest, PressesOutsideCloseAndReachTheViewBeneathAndOnTheTriggerOnlyClose) {
  shown({400, 600});
  tap();
  QTest::mouseClick(dropdown_->panel()->picker(), Qt::LeftButton, {}, QPoint(2, 2));  // inside: stays
  EXPECT_TRUE(dropdown_->isOpen());
  QTest::mouseClick(beneath_, Qt::LeftButton, {}, QPoint(390, 590));
  EXPECT_FALSE(dropdown_->isOpen());
  EXPECT_EQ(beneath_->pressed, 1);
  tap();
  EXPECT_TRUE(dropdown_->isOpen());
  tap();
  EXPECT_FALSE(dropdown_->isOpen()) << "the trigger's press closed it and its tap did not reopen it";
  tap();
  EXPECT_TRUE(dropdown_->isOpen());
  EXPECT_TRUE(log_.empty());
}

TEST_F(ColorPickerDropdownTest, BadInputGivesAClearState) {
  // Opacity 0 all along: a touched swatch shows opaque; confirmed so.
  color_ = argb(0x00000000);
  shown({400, 600});
  tap();
  QTest::mouseClick(dropdown_->panel()->picker()->swatches()[12], Qt::LeftButton);
  EXPECT_EQ(dropdown_->panel()->draftColor().alpha(), 255);
  press(dropdown_->panel()->confirmButton());
  EXPECT_EQ(color_.alpha(), 255);

  // An unknown colour name: fully transparent, and a touch shows opaque.
  color_ = QColor(QStringLiteral("no-such-colour"));
  // Qt still reports rgba 0xFF000000 for an invalid QColor, so the 0 expected below means that
  // validity is tested and the value not just read.
  ASSERT_FALSE(color_.isValid());
  dropdown_->setOptions(options());
  EXPECT_EQ(qobject_cast<detail::ColorPickerColorBox*>(dropdown_->trigger())->shownColor().rgba(), 0u);
  tap();
  EXPECT_EQ(dropdown_->panel()->colorLabel()->text(), QStringLiteral("#00000000"));
  QTest::mouseClick(dropdown_->panel()->picker()->swatches()[11], Qt::LeftButton);
  EXPECT_EQ(dropdown_->panel()->draftColor().rgba(), 0xFFF0F0F0u);
  press(dropdown_->panel()->cancelButton());

  // Not laid out: nothing opens.
  auto* unshown = new ColorPickerDropdown(options());
  // The dropdown has no parent and was never shown, so there is no place for a panel and the tap
  // has to be ignored.
  QTest::mouseClick(unshown, Qt::LeftButton);
  EXPECT_FALSE(unshown->isOpen());
  delete unshown;

  // The window closed under an open panel, then the dropdown deleted while
  // open, then the window deleted with it open: no report, nothing left.
  log_.clear();
  tap();
  window_->close();
  EXPECT_FALSE(dropdown_->isOpen());
  window_->show();
  tap();
  QPointer<ColorPickerPanel> panel = dropdown_->panel();
  delete dropdown_;
  dropdown_ = nullptr;
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(panel.isNull());
  shown({400, 600});
  tap();
  // The view and the dropdown go with the window while the panel is open, so dropdown_ and
  // beneath_ must not be used from here on. The pumped events let work left behind run, and it
  // must not report.
  window_.reset();
  testing::pumpEvents(2);
  EXPECT_TRUE(log_.empty());
}

}  // namespace
}  // namespace kw
