// The settings panels of the sub-pane kinds (KDJ, ATR, CCI, OBV, Volume),
// opened through the dialog as the legend's settings button opens them.
#include "foundation/scheduler.h"
#include "jov_view_chart/core/jov_chart_style.h"
#include "jov_view_chart/indicator_settings/indicator_settings_dialog.h"
#include "jov_view_chart/indicator_settings/indicator_settings_registry.h"
#include "jov_view_chart/indicator_settings/settings_panel_driving.h"
#include "jov_view_chart/indicator_settings/sub_pane/kdj_settings_panel.h"
#include "jov_view_chart/indicator_settings/sub_pane/obv_settings_panel.h"
#include "jov_view_chart/indicator_settings/sub_pane/single_line_settings_panel.h"
#include "jov_view_chart/indicator_settings/sub_pane/volume_settings_panel.h"
#include "jov_view_chart/indicators/sub_panes/atr_renderer.h"
#include "jov_view_chart/indicators/sub_panes/cci_renderer.h"
#include "jov_view_chart/kit/chart_button_widget.h"
#include "jov_view_chart/kit/chart_check_widget.h"
#include "jov_view_chart/kit/chart_color_picker_dropdown.h"
#include "jov_view_chart/kit/chart_dropdown_menu.h"
#include "jov_view_chart/kit/chart_input_widget.h"
#include "jov_view_chart/kit/chart_select_widget.h"
#include "jov_view_chart/kit/chart_text_controller.h"

#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

namespace kw {
namespace {

// The volume renderer takes its up and down colours from the caller; the other kinds here are
// built without arguments.
const QColor kUp = QColor::fromRgba(0xFF34CE81);
const QColor kDown = QColor::fromRgba(0xFFE02D2D);
constexpr QRgb kPicked = test::kFirstPaletteColor;

// Holds the window, the current dialog and the change counter, but no renderer: each test builds
// its own and keeps a pointer to it, so that it can read back what the panel wrote.
class SubPaneSettingsPanelsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    window_.resize(900, 760);
    window_.show();
    QApplication::setActiveWindow(&window_);
  }
  void TearDown() override {
    if (dialog_) delete dialog_.data();
  }
  // Deletes the dialog of an earlier call first, so loops can open one kind after another; panel
  // and input pointers from that call are then dead. The result is null if the panel is not of the
  // requested type. Tests that reach the panel through dialog_ ask for plain QWidget.
  template <typename Panel>
  Panel* open(IndicatorRendererPtr renderer, const QString& name, std::shared_ptr<const JovChartStyle> style = nullptr) {
    if (dialog_) delete dialog_.data();
    dialog_ = showIndicatorSettingsDialog(&window_, IndicatorInstance::fromRenderer(std::move(renderer), name),
                                          [this] { ++changes_; }, std::move(style));
    return dynamic_cast<Panel*>(dialog_->panel());
  }
  static void type(ChartInputWidget* input, const QString& text) { test::typeInto(input, text); }
  static void click(QWidget* widget) { test::clickCentre(widget); }
  template <typename T>
  static void choose(ChartSelectWidget<T>* select, int index) {
    QTest::mouseClick(select, Qt::LeftButton, {}, QPoint(5, 5));
    // A failure here leaves this helper and not the calling test, so the checks after a failed
    // choice still run.
    ASSERT_NE(select->menu(), nullptr);
    QTest::mouseClick(select->menu(), Qt::LeftButton, {}, select->menu()->itemRect(index).center());
  }
  void reset() { click(dialog_->resetButton()); }
  static QString shown(ChartInputWidget* input) { return input->effectiveController()->text(); }

  // Declared first, so it is set up before the window and goes away after it.
  ScopedManualTime time_;
  QWidget window_;
  QPointer<IndicatorSettingsDialog> dialog_;
  // Counts over every dialog a test opens; a test that needs the count for one dialog sets it back
  // to zero itself.
  int changes_ = 0;
};

TEST_F(SubPaneSettingsPanelsTest, EachKindOpensItsOwnPanelWithTheResetEnabled) {
  struct KindCase {
    IndicatorRendererPtr renderer;
    const char* name;
    // The lambdas return the result of a dynamic_cast, which becomes true when the pointer is not
    // null, that is when the panel has the expected type.
    std::function<bool(QWidget*)> isItsPanel;
  };
  // ATR and CCI expect the same panel class, as both draw a single line with a period and a
  // colour.
  const KindCase cases[] = {
      {std::make_shared<KDJRenderer>(), "KDJ", [](QWidget* p) { return dynamic_cast<KDJSettingsPanel*>(p); }},
      {std::make_shared<ATRRenderer>(), "ATR", [](QWidget* p) { return dynamic_cast<SingleLineSettingsPanel*>(p); }},
      {std::make_shared<CCIRenderer>(), "CCI", [](QWidget* p) { return dynamic_cast<SingleLineSettingsPanel*>(p); }},
      {std::make_shared<OBVRenderer>(), "OBV", [](QWidget* p) { return dynamic_cast<OBVSettingsPanel*>(p); }},
      {std::make_shared<VolumeRenderer>(kUp, kDown), "VOL",
       [](QWidget* p) { return dynamic_cast<VolumeSettingsPanel*>(p); }},
  };
  for (const KindCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(IndicatorSettingsRegistry::hasPanel(c.renderer->rendererType()));
    open<QWidget>(c.renderer, QString::fromLatin1(c.name));
    EXPECT_TRUE(c.isItsPanel(dialog_->panel()));
    EXPECT_TRUE(dialog_->resetButton()->isButtonEnabled());
    click(dialog_->confirmButton());
    // Read through dialog_, so this counts on the confirm click hiding the dialog without
    // destroying it on the spot. The next open deletes it.
    EXPECT_FALSE(dialog_->isVisible());
  }
  EXPECT_EQ(changes_, 0) << "opening and confirming apply nothing";
}

// In Chinese every label but the indicators' own line names is translated.
TEST_F(SubPaneSettingsPanelsTest, TheLabelsReadInChinese) {
  struct LabelCase {
    IndicatorRendererPtr renderer;
    const char* name;
    // Compared as a whole list, so a missing, additional or misplaced label fails as well as a
    // wrong text.
    std::vector<QString> labels;
  };
  const LabelCase cases[] = {
      {std::make_shared<KDJRenderer>(), "KDJ",
       {QStringLiteral("计算周期"), QStringLiteral("移动平均周期1"), QStringLiteral("移动平均周期2"), "K", "D", "J"}},
      {std::make_shared<CCIRenderer>(), "CCI", {QStringLiteral("周期"), QStringLiteral("颜色")}},
      {std::make_shared<OBVRenderer>(), "OBV", {"OBV", "MA", "EMA"}},
      {std::make_shared<VolumeRenderer>(kUp, kDown), "VOL",
       {QStringLiteral("多头"), QStringLiteral("空头"), "MAVOL1", "MAVOL2"}},
  };
  // Sets the localizations alone and leaves the rest of the style at its defaults. All the dialogs
  // below share this one object.
  const auto chinese =
      std::make_shared<const JovChartStyle>(JovChartStyle{.localizations = JovChartZhCnLocalizations::shared()});
  for (const LabelCase& c : cases) {
    SCOPED_TRACE(c.name);
    open<QWidget>(c.renderer, QString::fromLatin1(c.name), chinese);
    EXPECT_EQ(test::panelLabels(dialog_->panel()), c.labels);
  }
  // Works on the dialog the loop left open, so the volume case must stay last in the table.
  auto* volume = dynamic_cast<VolumeSettingsPanel*>(dialog_->panel());
  ASSERT_NE(volume, nullptr);
  // The box shows the current choice, and the bars start out filled. Entry 1 of the list is the
  // hollow one, the index that the volume test below chooses.
  EXPECT_EQ(volume->longSelect()->box()->text(), QStringLiteral("实心"));
  EXPECT_EQ(volume->longSelect()->items().at(1).text, QStringLiteral("空心"));
}

// Every period field of the five panels: a valid prefix applies on the way,
// anything that is not a whole number above 0 is left as typed and ignored.
TEST_F(SubPaneSettingsPanelsTest, EveryPeriodFieldAppliesValidTextAtOnceAndIgnoresTheRest) {
  // One period field and how to reach it from both sides: input finds the field in the open panel,
  // period reads the value back from the renderer. Each entry has a factory, so fields of the same
  // kind do not share a renderer.
  struct FieldCase {
    const char* field;
    std::function<IndicatorRendererPtr()> make;
    std::function<ChartInputWidget*(QWidget*)> input;
    std::function<int(const IndicatorRenderer&)> period;
  };
  // Turns a field into a function that finds its input, keeping the field by value because the
  // function runs later. The static_cast checks nothing: an entry must pair this with the factory
  // of the same kind.
  const auto kdj = [](KDJSettingsPanel::Field f) {
    return [f](QWidget* p) { return static_cast<KDJSettingsPanel*>(p)->periodInput(f); };
  };
  // The return type is written out because a lambda without one would return the renderer by value
  // instead of a reference to it.
  const auto kdjOf = [](const IndicatorRenderer& r) -> const KDJRenderer& {
    return static_cast<const KDJRenderer&>(r);
  };
  const auto obv = [](OBVSettingsPanel::Average a) {
    return [a](QWidget* p) { return static_cast<OBVSettingsPanel*>(p)->periodInput(a); };
  };
  const auto obvOf = [](const IndicatorRenderer& r) -> const OBVRenderer& {
    return static_cast<const OBVRenderer&>(r);
  };
  // Rows count from zero, so row 0 is MAVOL1 and row 1 is MAVOL2.
  const auto volume = [](size_t row) {
    return [row](QWidget* p) { return static_cast<VolumeSettingsPanel*>(p)->periodInput(row); };
  };
  // This serves both ATR and CCI, which open the same panel class. The reader below works for both
  // through their common base.
  const auto line = [](QWidget* p) { return static_cast<SingleLineSettingsPanel*>(p)->periodInput(); };
  const auto linePeriod = [](const IndicatorRenderer& r) { return static_cast<const SingleLineRenderer&>(r).period(); };
  const auto makeKdj = [] { return std::make_shared<KDJRenderer>(); };
  const auto makeObv = [] { return std::make_shared<OBVRenderer>(); };
  const auto makeVolume = [] { return std::make_shared<VolumeRenderer>(kUp, kDown); };
  const FieldCase fields[] = {
      {"KDJ window", makeKdj, kdj(KDJSettingsPanel::calculationPeriod),
       [kdjOf](const IndicatorRenderer& r) { return kdjOf(r).period(); }},
      {"KDJ ma1", makeKdj, kdj(KDJSettingsPanel::averagePeriod1),
       [kdjOf](const IndicatorRenderer& r) { return kdjOf(r).ma1(); }},
      {"KDJ ma2", makeKdj, kdj(KDJSettingsPanel::averagePeriod2),
       [kdjOf](const IndicatorRenderer& r) { return kdjOf(r).ma2(); }},
      {"ATR", [] { return std::make_shared<ATRRenderer>(); }, line, linePeriod},
      {"CCI", [] { return std::make_shared<CCIRenderer>(); }, line, linePeriod},
      {"OBV MA", makeObv, obv(OBVSettingsPanel::simple),
       [obvOf](const IndicatorRenderer& r) { return obvOf(r).maPeriod(); }},
      {"OBV EMA", makeObv, obv(OBVSettingsPanel::exponential),
       [obvOf](const IndicatorRenderer& r) { return obvOf(r).emaPeriod(); }},
      {"MAVOL1", makeVolume, volume(0),
       [](const IndicatorRenderer& r) { return static_cast<const VolumeRenderer&>(r).maPeriods()[0]; }},
      {"MAVOL2", makeVolume, volume(1),
       [](const IndicatorRenderer& r) { return static_cast<const VolumeRenderer&>(r).maPeriods()[1]; }},
  };
  // What is typed and the period the renderer must hold afterwards. "1e3" ends at 1, because "1"
  // applies on the way and the longer texts are no whole numbers. "0x10" has no valid prefix and
  // leaves 21. "5001" goes in unchanged, with no clamping at 5000.
  struct TypedCase {
    const char* text;
    int period;
  };
  // Each typed over a field showing "21".
  const TypedCase typed[] = {{"0", 21},   {"abc", 21},  {"-3", 21},   {"", 21},        {"0x10", 21},
                             {"1e3", 1},  {"5001", 5001}, {" 7 ", 7},  {"5000", 5000}};
  for (const FieldCase& f : fields) {
    SCOPED_TRACE(f.field);
    const IndicatorRendererPtr renderer = f.make();
    open<QWidget>(renderer, QString::fromLatin1(f.field));
    ChartInputWidget* input = f.input(dialog_->panel());
    ASSERT_NE(input, nullptr);
    // The counter still holds the reports from the fields tested before this one.
    changes_ = 0;
    type(input, "21");
    EXPECT_EQ(f.period(*renderer), 21);
    // Clearing the old text first reports nothing, as an empty field is not a number, so the count
    // is exactly one for each digit.
    EXPECT_EQ(changes_, 2) << "\"2\" then \"21\"";
    for (const TypedCase& t : typed) {
      SCOPED_TRACE(t.text);
      // Brings the period back to 21, since the text before may have left another value such as
      // 5001. An ignored text can then be told from an applied one.
      type(input, "21");
      type(input, QString::fromLatin1(t.text));
      EXPECT_EQ(f.period(*renderer), t.period);
      EXPECT_EQ(shown(input), QString::fromLatin1(t.text));
    }
  }
}

TEST_F(SubPaneSettingsPanelsTest, KDJFlagsAndColoursApplyAndResetRestoresEverything) {
  auto renderer = std::make_shared<KDJRenderer>();
  // Set before opening, so the panel has to show these values and not the defaults; reset then has
  // to undo them.
  renderer->setPeriod(20);
  renderer->setShowJ(false);
  renderer->setDColor(Qt::white);
  KDJSettingsPanel* panel = open<KDJSettingsPanel>(renderer, QStringLiteral("KDJ"));
  ASSERT_NE(panel, nullptr);
  EXPECT_EQ(shown(panel->periodInput(KDJSettingsPanel::calculationPeriod)), "20");
  EXPECT_FALSE(panel->lineCheck(KDJSettingsPanel::lineJ)->value());

  // J goes from off to on and K from on to off, so both directions of the check are covered.
  click(panel->lineCheck(KDJSettingsPanel::lineJ));
  click(panel->lineCheck(KDJSettingsPanel::lineK));
  EXPECT_TRUE(renderer->showJ());
  EXPECT_FALSE(renderer->showK());
  test::pickFirstColor(panel->lineSwatch(KDJSettingsPanel::lineK));
  EXPECT_EQ(renderer->kColor().rgba(), kPicked);
  EXPECT_EQ(renderer->dColor(), QColor(Qt::white)) << "the other lines keep theirs";
  // Two checks and one colour. A colour counts once, although picking it takes several clicks.
  EXPECT_EQ(changes_, 3);
  // A smoothing of 1 is accepted: that smoothing is off.
  type(panel->periodInput(KDJSettingsPanel::averagePeriod2), "1");
  EXPECT_EQ(renderer->ma2(), 1);

  // The same panel stays open, so the checks below also show that reset rewrites its fields and
  // checks in place.
  reset();
  EXPECT_EQ(renderer->period(), 9);
  EXPECT_EQ(renderer->ma1(), 3);
  EXPECT_EQ(renderer->ma2(), 3);
  EXPECT_TRUE(renderer->showK() && renderer->showD() && renderer->showJ());
  EXPECT_EQ(renderer->kColor().rgba(), 0xFFFFEB3B);
  EXPECT_EQ(renderer->dColor().rgba(), 0xFF00BCD4);
  EXPECT_EQ(renderer->jColor().rgba(), 0xFFFF9800);
  EXPECT_EQ(shown(panel->periodInput(KDJSettingsPanel::calculationPeriod)), "9");
  EXPECT_EQ(shown(panel->periodInput(KDJSettingsPanel::averagePeriod1)), "3");
  EXPECT_EQ(shown(panel->periodInput(KDJSettingsPanel::averagePeriod2)), "3");
  EXPECT_TRUE(panel->lineCheck(KDJSettingsPanel::lineK)->value());
}

// ATR and CCI share one panel; reset takes each kind's own period.
TEST_F(SubPaneSettingsPanelsTest, TheOneLinePanelsPickAColourAndResetToTheirKindsPeriod) {
  // Held by the common base class, so the loop reads the period and line colour of either kind in
  // the same way.
  struct LineCase {
    std::shared_ptr<SingleLineRenderer> renderer;
    int defaultPeriod;
  };
  // The two kinds differ in their default period, 14 against 9, so a panel that reset both to one
  // shared number would fail for one of them. The default line colour is the same for both.
  const LineCase cases[] = {{std::make_shared<ATRRenderer>(), 14}, {std::make_shared<CCIRenderer>(), 9}};
  for (const LineCase& c : cases) {
    SCOPED_TRACE(c.renderer->rendererType().toStdString());
    SingleLineSettingsPanel* panel = open<SingleLineSettingsPanel>(c.renderer, c.renderer->rendererType());
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(shown(panel->periodInput()), QString::number(c.defaultPeriod));
    type(panel->periodInput(), "30");
    test::pickFirstColor(panel->colorSwatch());
    EXPECT_EQ(c.renderer->period(), 30);
    EXPECT_EQ(c.renderer->lineColor().rgba(), kPicked);

    reset();
    EXPECT_EQ(c.renderer->period(), c.defaultPeriod);
    EXPECT_EQ(c.renderer->lineColor().rgba(), 0xFFFF9800);
    EXPECT_EQ(shown(panel->periodInput()), QString::number(c.defaultPeriod));
  }
}

TEST_F(SubPaneSettingsPanelsTest, OBVAveragesSwitchOnWithTheirOwnPeriodsAndResetTurnsThemOff) {
  auto renderer = std::make_shared<OBVRenderer>();
  OBVSettingsPanel* panel = open<OBVSettingsPanel>(renderer, QStringLiteral("OBV"));
  ASSERT_NE(panel, nullptr);
  EXPECT_FALSE(panel->averageCheck(OBVSettingsPanel::simple)->value());
  // A hidden average's period is still editable.
  type(panel->periodInput(OBVSettingsPanel::exponential), "12");
  EXPECT_EQ(renderer->emaPeriod(), 12);
  EXPECT_FALSE(renderer->showEMA());
  // Switching on the simple average must leave the exponential one hidden, although its period was
  // edited just before.
  click(panel->averageCheck(OBVSettingsPanel::simple));
  EXPECT_TRUE(renderer->showMA());
  EXPECT_FALSE(renderer->showEMA());
  test::pickFirstColor(panel->obvSwatch());
  // The colour of a hidden average can be changed too: the exponential one is still off here.
  test::pickFirstColor(panel->averageSwatch(OBVSettingsPanel::exponential));
  EXPECT_EQ(renderer->obvColor().rgba(), kPicked);
  EXPECT_EQ(renderer->emaColor().rgba(), kPicked);
  // The simple average was not given a new colour, so it must still have its own default after the
  // other two changed.
  EXPECT_EQ(renderer->maColor().rgba(), 0xFFFF9800);

  reset();
  EXPECT_EQ(renderer->obvColor().rgba(), 0xFF00BCD4);
  EXPECT_FALSE(renderer->showMA());
  EXPECT_FALSE(renderer->showEMA());
  // The exponential period was 12, so this shows that reset also covers an average that was never
  // shown.
  EXPECT_EQ(renderer->maPeriod(), 7);
  EXPECT_EQ(renderer->emaPeriod(), 7);
  EXPECT_EQ(renderer->maColor().rgba(), 0xFFFF9800);
  EXPECT_EQ(renderer->emaColor().rgba(), 0xFF9C27B0);
  EXPECT_EQ(shown(panel->periodInput(OBVSettingsPanel::simple)), "7");
  EXPECT_EQ(shown(panel->periodInput(OBVSettingsPanel::exponential)), "7");
  EXPECT_FALSE(panel->averageCheck(OBVSettingsPanel::simple)->value());
}

TEST_F(SubPaneSettingsPanelsTest, VolumeBarsGoHollowEachAverageEditsItsOwnAndResetBringsBackTwo) {
  auto renderer = std::make_shared<VolumeRenderer>(kUp, kDown);
  // Three periods with two colours: the lists may differ in length, and the panel has to build a
  // row for each period all the same.
  renderer->setMaPeriods({5, 10, 20});
  renderer->setMaColors({Qt::white, Qt::cyan});
  VolumeSettingsPanel* panel = open<VolumeSettingsPanel>(renderer, QStringLiteral("VOL"));
  ASSERT_NE(panel, nullptr);
  ASSERT_EQ(panel->averageCount(), 3u);
  EXPECT_EQ(shown(panel->periodInput(2)), "20");

  choose(panel->longSelect(), 1);
  // The long and short bars are filled or hollow independently, so the first choice must leave the
  // short ones solid.
  EXPECT_FALSE(renderer->longFilled());
  EXPECT_TRUE(renderer->shortFilled());
  EXPECT_EQ(panel->longSelect()->box()->text(), "Hollow");
  choose(panel->shortSelect(), 1);
  EXPECT_FALSE(renderer->shortFilled());
  // The third average drew in the first colour (taken modulo the count) and keeps it.
  type(panel->periodInput(2), "21");
  EXPECT_EQ(renderer->maPeriods(), (std::vector<int>{5, 10, 21}));
  // The edit writes out a colour for each average, so the list grows from two entries to three.
  // Index 2 modulo 2 is 0, which gives the third one white.
  EXPECT_EQ(renderer->maColors(), (std::vector<QColor>{Qt::white, Qt::cyan, Qt::white}));
  test::pickFirstColor(panel->colorSwatch(1));
  EXPECT_EQ(renderer->maColors()[1].rgba(), kPicked);

  reset();
  EXPECT_TRUE(renderer->longFilled());
  EXPECT_TRUE(renderer->shortFilled());
  EXPECT_EQ(panel->longSelect()->box()->text(), "Solid");
  // Reset replaces the whole list, so the third average disappears instead of getting a default of
  // its own.
  EXPECT_EQ(renderer->maPeriods(), VolumeRenderer::defaultMAPeriods());
  EXPECT_EQ(renderer->maColors(), VolumeRenderer::defaultMAColors());
  // An assertion, because the lines below reach rows 0 and 1 by index. Inputs are asked for again
  // after the reset, since the number of rows has changed.
  ASSERT_EQ(panel->averageCount(), 2u);
  EXPECT_EQ(shown(panel->periodInput(0)), "7");
  EXPECT_EQ(shown(panel->periodInput(1)), "14");
  // The new rows edit the renderer as the old ones did.
  type(panel->periodInput(1), "30");
  // The first period must stay at 7: a row edits its own entry in the new, shorter list.
  EXPECT_EQ(renderer->maPeriods(), (std::vector<int>{7, 30}));
}

}  // namespace
}  // namespace kw
