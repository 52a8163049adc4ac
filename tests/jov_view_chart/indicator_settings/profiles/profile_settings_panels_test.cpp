/*
 * Drives the volume profile and market profile settings panels through the real settings dialog,
 * and first checks the number formatting those panels rely on. The fixture holds a window, one
 * renderer of each kind and a counter; open shows a dialog over one renderer and returns its
 * panel, and simulated keys and clicks then edit that same renderer. The tests share ownership of
 * the renderers, so they can prepare one before opening and read it back after each edit, beside
 * the field's text and the number of reported changes. One dialog is tracked at a time, so a test
 * that moves on to the other kind deletes the first dialog before it opens the next.
 */
#include "jov_view_chart/core/jov_chart_style.h"
#include "jov_view_chart/indicator_settings/indicator_settings_dialog.h"
#include "jov_view_chart/indicator_settings/profiles/market_profile_settings_panel.h"
#include "jov_view_chart/indicator_settings/profiles/profile_settings_rows.h"
#include "jov_view_chart/indicator_settings/profiles/volume_profile_settings_panel.h"
#include "jov_view_chart/indicator_settings/settings_panel_driving.h"
#include "jov_view_chart/kit/chart_button_widget.h"
#include "jov_view_chart/kit/chart_check_widget.h"
#include "jov_view_chart/kit/chart_color_palette_view.h"
#include "jov_view_chart/kit/chart_color_picker_dropdown.h"
#include "jov_view_chart/kit/chart_color_picker_panel.h"
#include "jov_view_chart/kit/chart_dropdown_menu.h"
#include "jov_view_chart/kit/chart_input_widget.h"
#include "jov_view_chart/kit/chart_select_widget.h"
#include "jov_view_chart/kit/chart_text_controller.h"
#include "jov_view_chart/kit/drawing_toolbar_dropdown.h"

#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

namespace kw {
namespace {

using VolumePanel = VolumeProfileSettingsPanel;
using MarketPanel = MarketProfileSettingsPanel;

TEST(ProfileSettingsRowsTest, FractionsShowAsWholeOrOneDecimalPercentages) {
  struct Case {
    double value;
    const char* percent;
    const char* number;
  };
  const Case cases[] = {
      {0.7, "70", "0.7"}, {0.725, "72.5", "0.7"}, {0.28, "28", "0.3"}, {0.05, "5", "0.1"},
      {12, "1200", "12"}, {12.5, "1250", "12.5"}, {1, "100", "1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(profile_rows::formatPercent(c.value), QString::fromLatin1(c.percent));
    EXPECT_EQ(profile_rows::formatNumber(c.value), QString::fromLatin1(c.number));
  }
  // The second argument scales both bounds: 0.05 and 0.45 times 100 read as 5-45. Without it the
  // bounds show as they are stored.
  EXPECT_EQ(profile_rows::rangeHint({0.05, 0.45}, 100), "5-45");
  EXPECT_EQ(profile_rows::rangeHint({8, 120}), "8-120");
}

// Holds one renderer of each kind for a test to prepare, open and read back. The renderers outlive
// the dialogs, so values set through one dialog stay readable after it is deleted.
class ProfileSettingsPanelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Tall enough that the dialog holds every row without scrolling.
    window_.resize(900, 1400);
    // Qt reports a child of a hidden window as not visible, so the isVisible checks need the
    // window shown first. Typing needs keyboard focus, which goes with the active window.
    window_.show();
    QApplication::setActiveWindow(&window_);
  }
  void TearDown() override {
    // The QPointer turns null when the dialog is destroyed elsewhere, so a test may delete it
    // first. Deleting here, before the members go, ends the dialog while the counter its callback
    // writes to still exists.
    if (dialog_) delete dialog_.data();
  }

  // Returns null when the dialog holds a panel of another type, so callers assert the result
  // before using it. It overwrites dialog_ without deleting an earlier dialog; the caller must do
  // that first.
  template <typename Panel>
  Panel* open(IndicatorRendererPtr renderer, std::shared_ptr<const JovChartStyle> style = nullptr) {
    dialog_ = showIndicatorSettingsDialog(
        &window_, IndicatorInstance::fromRenderer(std::move(renderer)), [this] { ++changes_; }, std::move(style));
    return dynamic_cast<Panel*>(dialog_->panel());
  }
  // Picks an entry by its zero-based place in the list, with the same two clicks a user makes: one
  // on the select to open its menu, one at the centre of the entry.
  template <typename T>
  static void choose(ChartSelectWidget<T>* select, int index) {
    test::clickCentre(select);
    ChartDropdownMenu* menu = select->menu();
    // A failed ASSERT returns from this helper alone and the calling test goes on. It also
    // requires a function that returns void.
    ASSERT_NE(menu, nullptr);
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->itemRect(index).center());
  }
  static QString text(ChartInputWidget* input) { return input->effectiveController()->text(); }

  QWidget window_;
  QPointer<IndicatorSettingsDialog> dialog_;
  int changes_ = 0;
  // Blue and yellow differ from the up and down colours that reset sets, so a reset that kept the
  // constructor's colours would fail the test.
  std::shared_ptr<VolumeProfileRenderer> volume_ = std::make_shared<VolumeProfileRenderer>(Qt::blue, Qt::yellow);
  std::shared_ptr<MarketProfileRenderer> market_ = std::make_shared<MarketProfileRenderer>(Qt::blue, Qt::yellow);
};

TEST_F(ProfileSettingsPanelTest, EachKindOpensItsOwnPanelWithItsFieldsFormatted) {
  // These three values differ from what reset gives, so the texts below must come from the
  // renderer and not from fixed defaults. As percentages, 0.725 shows as 72.5 and 0.3 as 30; the
  // cell size is not scaled.
  volume_->valueAreaPercent = 0.725;
  market_->cellSize = 12.5;
  market_->maxWidthRatio = 0.3;
  VolumePanel* volume = open<VolumePanel>(volume_);
  ASSERT_NE(volume, nullptr);
  EXPECT_TRUE(dialog_->resetButton()->isButtonEnabled());
  // The row count shows as stored, the other four as percentages of a stored fraction: 28 stands
  // for 0.28.
  const std::pair<VolumePanel::Field, const char*> volumeTexts[] = {{VolumePanel::rows, "100"},
                                                                    {VolumePanel::valueArea, "72.5"},
                                                                    {VolumePanel::maxWidth, "28"},
                                                                    {VolumePanel::barHeight, "72"},
                                                                    {VolumePanel::opacity, "46"}};
  for (const auto& [field, shown] : volumeTexts) EXPECT_EQ(text(volume->input(field)), shown);
  // This has to come before the next open, which replaces the pointer; TearDown could then no
  // longer reach the first dialog.
  delete dialog_.data();

  MarketPanel* market = open<MarketPanel>(market_);
  ASSERT_NE(market, nullptr);
  EXPECT_TRUE(dialog_->resetButton()->isButtonEnabled());
  const std::pair<MarketPanel::Field, const char*> marketTexts[] = {
      {MarketPanel::rows, "32"},     {MarketPanel::periodSize, "1"},  {MarketPanel::valueArea, "70"},
      {MarketPanel::maxWidth, "30"}, {MarketPanel::cellSize, "12.5"}, {MarketPanel::opacity, "88"}};
  for (const auto& [field, shown] : marketTexts) EXPECT_EQ(text(market->input(field)), shown);
  // The counter runs across both dialogs, so this covers opening either kind.
  EXPECT_EQ(changes_, 0) << "opening applies nothing";
}

// Typed values go in at once, clamped into the field's range; text that
// does not read as a number changes nothing. The field keeps what was typed.
TEST_F(ProfileSettingsPanelTest, TypedNumbersApplyClampedAndTheTextStaysAsTyped) {
  struct TypedCase {
    bool market;
    // Held as an int because one table serves two enums; it is cast back to the panel's own Field
    // where the input is looked up.
    int field;
    const char* text;
    // In the renderer's unit, not the field's: 70.5 typed as a percentage is stored as 0.705.
    double stored;
    bool applied;  // some keystroke gave a value
  };
  // The cases run in order on the same two renderers, so an ignored text expects what an earlier
  // case left: "abc" expects 120 because "150" was clamped to it. Moving or removing a case can
  // change what later ones should store. The volume cases must all stand before the market ones.
  const TypedCase cases[] = {
      {false, VolumePanel::rows, "50", 50, true},
      {false, VolumePanel::rows, "150", 120, true},
      {false, VolumePanel::rows, "abc", 120, false},
      {false, VolumePanel::rows, "", 120, false},
      {false, VolumePanel::rows, "-3", 120, false},
      {false, VolumePanel::rows, "9", 9, true},
      {false, VolumePanel::rows, "5001", 120, true},  // "500" and 5001 clamp to the most rows
      {false, VolumePanel::valueArea, "70.5", 0.705, true},
      {false, VolumePanel::valueArea, "1e3", 0.1, true},  // "1" is 1 %, clamped
      {false, VolumePanel::maxWidth, "60", 0.45, true},
      {false, VolumePanel::barHeight, "0x10", 0.72, false},
      {false, VolumePanel::opacity, "2", 0.05, true},
      {false, VolumePanel::opacity, " 55 ", 0.55, true},
      {true, MarketPanel::rows, "150", 80, true},
      {true, MarketPanel::periodSize, "200", 96, true},
      {true, MarketPanel::periodSize, "4", 4, true},
      {true, MarketPanel::periodSize, "0", 4, false},
      {true, MarketPanel::maxWidth, "55.5", 0.55, true},
      {true, MarketPanel::cellSize, "12.5", 12.5, true},
      {true, MarketPanel::cellSize, "30", 24, true},
      {true, MarketPanel::cellSize, "3", 6, true},
      {true, MarketPanel::cellSize, "nan", 6, false},
      {true, MarketPanel::valueArea, "72.5", 0.725, true},
  };
  VolumePanel* volume = open<VolumePanel>(volume_);
  ASSERT_NE(volume, nullptr);
  // Reads the renderer afresh on each call and lays its values out by Field, so a table entry can
  // pick its value by number. A field added to the enum but not here would read as 0.
  const auto volumeValue = [this](int field) {
    double values[VolumePanel::fieldCount] = {};
    values[VolumePanel::rows] = volume_->rows;
    values[VolumePanel::valueArea] = volume_->valueAreaPercent;
    values[VolumePanel::maxWidth] = volume_->maxWidthRatio;
    values[VolumePanel::barHeight] = volume_->barHeightRatio;
    values[VolumePanel::opacity] = volume_->opacity;
    return values[field];
  };
  const auto marketValue = [this](int field) {
    double values[MarketPanel::fieldCount] = {};
    values[MarketPanel::rows] = market_->rows;
    values[MarketPanel::periodSize] = market_->periodSize;
    values[MarketPanel::valueArea] = market_->valueAreaPercent;
    values[MarketPanel::maxWidth] = market_->maxWidthRatio;
    values[MarketPanel::cellSize] = market_->cellSize;
    values[MarketPanel::opacity] = market_->opacity;
    return values[field];
  };
  MarketPanel* market = nullptr;
  for (const TypedCase& c : cases) {
    SCOPED_TRACE(c.text);
    // The first market case swaps the dialogs, and the non-null pointer keeps later ones from
    // doing so again. From here on the volume pointer refers to a deleted panel, which is why no
    // volume case may follow.
    if (c.market && !market) {
      delete dialog_.data();
      market = open<MarketPanel>(market_);
      ASSERT_NE(market, nullptr);
    }
    ChartInputWidget* input =
        c.market ? market->input(MarketPanel::Field(c.field)) : volume->input(VolumePanel::Field(c.field));
    // Taken afresh for each case because the counter is never set back. The check below asks for
    // more than before, not for an exact count, since one text can report several times, once for
    // each prefix that applies.
    const int before = changes_;
    test::typeInto(input, QString::fromLatin1(c.text));
    // The comparison allows for rounding, since a typed percentage reaches the renderer as a
    // binary fraction.
    EXPECT_DOUBLE_EQ(c.market ? marketValue(c.field) : volumeValue(c.field), c.stored);
    // Clamping touches the stored value alone: after "150" the renderer holds 120 and the field
    // still reads 150.
    EXPECT_EQ(text(input), QString::fromLatin1(c.text));
    EXPECT_EQ(changes_ > before, c.applied) << "a change is reported after each applied value";
  }
}

TEST_F(ProfileSettingsPanelTest, VolumeChoicesTheCheckAndTheColoursApplyAtOnce) {
  VolumePanel* panel = open<VolumePanel>(volume_);
  ASSERT_NE(panel, nullptr);
  choose(panel->graphStyleSelect(), 2);
  EXPECT_EQ(volume_->graphStyle, VolumeProfileGraphStyle::barsAndArea);
  // The select has to show the new choice as well, not just pass it on to the renderer.
  EXPECT_EQ(panel->graphStyleSelect()->value(), VolumeProfileGraphStyle::barsAndArea);
  choose(panel->heightModeSelect(), 1);
  EXPECT_EQ(volume_->heightMode, VolumeProfileHeightMode::priceScale);
  choose(panel->positionSelect(), 1);
  EXPECT_FALSE(volume_->alignRight);
  choose(panel->displayModeSelect(), 1);
  EXPECT_FALSE(volume_->splitBullBear);
  test::clickCentre(panel->valueAreaCheck());
  EXPECT_TRUE(volume_->showValueArea);
  // Four list choices and one check, each reported exactly once.
  EXPECT_EQ(changes_, 5);
  // Opening the picker, taking a colour and confirming it adds a single report, so the count goes
  // from 5 to 6.
  test::pickFirstColor(panel->swatch(VolumePanel::areaSwatch));
  EXPECT_EQ(volume_->areaColor.rgba(), test::kFirstPaletteColor);
  EXPECT_EQ(volume_->upColor, QColor(Qt::blue)) << "only the chosen colour changes";
  EXPECT_EQ(changes_, 6);
}

// The colour section follows the style and the colour mode; the choices
// go into the renderer as they are made.
TEST_F(ProfileSettingsPanelTest, TheMarketPanelChangesShapeWithTheStyleAndTheColourMode) {
  MarketPanel* panel = open<MarketPanel>(market_);
  ASSERT_NE(panel, nullptr);
  // One user action and what must be visible after it. The steps build on each other, since they
  // all act on the same panel.
  struct ShapeCase {
    const char* step;
    std::function<void()> act;
    bool colorMode, up, down, cell;
  };
  // Blocks first show the up and down swatches, as the renderer starts out split. Single colour
  // replaces both with the cell swatch. Letters hide all three, and going back to blocks brings up
  // the cell swatch again, because the colour mode outlives the change of style.
  const ShapeCase cases[] = {
      {"letters", [] {}, false, false, false, false},
      {"blocks", [&] { choose(panel->tpoStyleSelect(), 1); }, true, true, true, false},
      {"single colour", [&] { choose(panel->colorModeSelect(), 1); }, true, false, false, true},
      {"letters again", [&] { choose(panel->tpoStyleSelect(), 0); }, false, false, false, false},
      {"blocks keep the mode", [&] { choose(panel->tpoStyleSelect(), 1); }, true, false, false, true},
  };
  for (const ShapeCase& c : cases) {
    SCOPED_TRACE(c.step);
    c.act();
    EXPECT_EQ(panel->showsColorMode(), c.colorMode);
    // The panel's own answer and the real visibility of the select are checked apart, so the two
    // cannot drift from each other.
    EXPECT_EQ(panel->colorModeSelect()->isVisible(), c.colorMode);
    const std::pair<MarketPanel::Swatch, bool> swatches[] = {{MarketPanel::upSwatch, c.up},
                                                             {MarketPanel::downSwatch, c.down},
                                                             {MarketPanel::cellSwatch, c.cell},
                                                             {MarketPanel::valueAreaSwatch, true}};
    for (const auto& [swatch, shown] : swatches) EXPECT_EQ(panel->swatch(swatch)->isVisible(), shown) << swatch;
  }
  // The last step leaves blocks in a single colour, the state in which the cell swatch is visible
  // and can be clicked below.
  EXPECT_EQ(market_->tpoStyle, MarketProfileTpoStyle::blocks);
  EXPECT_FALSE(market_->splitBullBear);
  test::pickFirstColor(panel->swatch(MarketPanel::cellSwatch));
  EXPECT_EQ(market_->cellColor.rgba(), test::kFirstPaletteColor);
  choose(panel->heightModeSelect(), 1);
  EXPECT_EQ(market_->heightMode, MarketProfileHeightMode::priceScale);
  choose(panel->positionSelect(), 1);
  EXPECT_FALSE(market_->alignRight);
  test::clickCentre(panel->valueAreaCheck());
  EXPECT_TRUE(market_->showValueArea);
}

// Reset applies at once, with fixed up and down colours whatever the
// chart style gave the renderer, and rewrites every field.
TEST_F(ProfileSettingsPanelTest, ResetRestoresTheDefaultsWithFixedColoursInFieldsAndRenderer) {
  // Every value set here differs from its default, so reset has something to undo in each.
  volume_->rows = 40;
  volume_->opacity = 0.9;
  volume_->graphStyle = VolumeProfileGraphStyle::area;
  volume_->showValueArea = true;
  volume_->areaColor = Qt::white;
  VolumePanel* volume = open<VolumePanel>(volume_);
  ASSERT_NE(volume, nullptr);
  test::typeInto(volume->input(VolumePanel::maxWidth), "40");
  // Taken after the typing, which reports changes of its own. Reset must add exactly one, however
  // many values and fields it rewrites.
  const int before = changes_;
  test::clickCentre(dialog_->resetButton());
  EXPECT_EQ(changes_, before + 1);
  EXPECT_EQ(volume_->rows, 100);
  EXPECT_DOUBLE_EQ(volume_->valueAreaPercent, 0.7);
  EXPECT_DOUBLE_EQ(volume_->maxWidthRatio, 0.28);
  EXPECT_DOUBLE_EQ(volume_->barHeightRatio, 0.72);
  EXPECT_DOUBLE_EQ(volume_->opacity, 0.46);
  EXPECT_EQ(volume_->graphStyle, VolumeProfileGraphStyle::bars);
  EXPECT_FALSE(volume_->showValueArea);
  EXPECT_EQ(volume_->upColor.rgba(), 0xFF22C55Eu);
  EXPECT_EQ(volume_->downColor.rgba(), 0xFFEF4444u);
  EXPECT_EQ(volume_->areaColor.rgba(), 0xFF38BDF8u);
  // The leading byte is the alpha: 0x18 is 24 of 255, so the value area is a faint tint of the
  // area colour above.
  EXPECT_EQ(volume_->valueAreaColor.rgba(), 0x1838BDF8u);
  EXPECT_EQ(text(volume->input(VolumePanel::rows)), "100");
  // The field still held the typed 40, so this shows that reset replaces text the user entered.
  EXPECT_EQ(text(volume->input(VolumePanel::maxWidth)), "28");
  EXPECT_EQ(text(volume->input(VolumePanel::opacity)), "46");
  EXPECT_EQ(volume->graphStyleSelect()->value(), VolumeProfileGraphStyle::bars);
  EXPECT_FALSE(volume->valueAreaCheck()->value());
  delete dialog_.data();

  // Blocks in a single colour make the cell swatch visible from the start. The assertion after
  // opening confirms it, so that finding the swatch hidden at the end proves a change.
  market_->tpoStyle = MarketProfileTpoStyle::blocks;
  market_->splitBullBear = false;
  market_->periodSize = 6;
  market_->cellSize = 20;
  MarketPanel* market = open<MarketPanel>(market_);
  ASSERT_NE(market, nullptr);
  ASSERT_TRUE(market->swatch(MarketPanel::cellSwatch)->isVisible());
  test::clickCentre(dialog_->resetButton());
  EXPECT_EQ(market_->rows, 32);
  EXPECT_EQ(market_->periodSize, 1);
  // The market profile has its own default width, 0.32, where the volume profile has 0.28.
  EXPECT_DOUBLE_EQ(market_->maxWidthRatio, 0.32);
  EXPECT_DOUBLE_EQ(market_->cellSize, 12);
  EXPECT_DOUBLE_EQ(market_->opacity, 0.88);
  EXPECT_EQ(market_->tpoStyle, MarketProfileTpoStyle::letters);
  EXPECT_TRUE(market_->splitBullBear);
  EXPECT_EQ(market_->upColor.rgba(), 0xFF22C55Eu);
  EXPECT_EQ(market_->downColor.rgba(), 0xFFEF4444u);
  EXPECT_EQ(market_->cellColor.rgba(), 0xFFCBD5E1u);
  EXPECT_EQ(market_->valueAreaColor.rgba(), 0x1F818CF8u);
  EXPECT_EQ(text(market->input(MarketPanel::periodSize)), "1");
  EXPECT_EQ(text(market->input(MarketPanel::cellSize)), "12");
  EXPECT_FALSE(market->showsColorMode()) << "letters again: the block rows go";
  EXPECT_FALSE(market->swatch(MarketPanel::cellSwatch)->isVisible());
}

}  // namespace
}  // namespace kw
