/*
 * Opens the MACD settings in the real dialog, edits them with simulated keys and clicks, and
 * compares the renderer, the fields and the change count; a last test compares the Chinese dialog
 * with a stored image. Each test gets a fresh renderer from the fixture and may prepare it before
 * calling open, which fills in the dialog and panel pointers that the rest of the test works with.
 */
#include "jov_view_chart/indicator_settings/sub_pane/macd_settings_panel.h"

#include "jov_view_chart/core/jov_chart_style.h"
#include "jov_view_chart/indicator_settings/indicator_settings_dialog.h"
#include "jov_view_chart/indicator_settings/settings_panel_driving.h"
#include "jov_view_chart/kit/chart_button_widget.h"
#include "jov_view_chart/kit/chart_check_widget.h"
#include "jov_view_chart/kit/chart_dropdown_menu.h"
#include "jov_view_chart/kit/chart_input_widget.h"
#include "jov_view_chart/kit/chart_select_widget.h"
#include "jov_view_chart/kit/chart_text_controller.h"
#include "support/golden_image.h"

#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

namespace kw {
namespace {

class MACDSettingsPanelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    window_.resize(640, 520);
    // The window paints its own fixed dark background, so the grabbed image does not take that
    // colour from the platform's palette.
    window_.setAutoFillBackground(true);
    window_.setPalette(QPalette(QColor(0x1E, 0x1E, 0x1E)));
    window_.show();
    QApplication::setActiveWindow(&window_);
  }
  void TearDown() override {
    if (dialog_) delete dialog_.data();
  }
  // Hands the panel over in panel_ instead of returning it, because ASSERT needs a function that
  // returns void.
  void open(std::shared_ptr<const JovChartStyle> style = nullptr) {
    dialog_ = showIndicatorSettingsDialog(&window_, IndicatorInstance::fromRenderer(renderer_, QStringLiteral("MACD")),
                                          [this] { ++changes_; }, std::move(style));
    panel_ = dynamic_cast<MACDSettingsPanel*>(dialog_->panel());
    ASSERT_NE(panel_, nullptr);
  }
  static void type(ChartInputWidget* input, const QString& text) { test::typeInto(input, text); }
  static void click(QWidget* widget) { test::clickCentre(widget); }

  QWidget window_;
  std::shared_ptr<MACDRenderer> renderer_ = std::make_shared<MACDRenderer>(Qt::green, Qt::red);
  QPointer<IndicatorSettingsDialog> dialog_;
  MACDSettingsPanel* panel_ = nullptr;
  int changes_ = 0;
};

TEST_F(MACDSettingsPanelTest, EachPeriodFieldSetsItsOwnPeriodAndLongPeriodsApply) {
  open();
  struct FieldCase {
    int field;
    const char* text;
    int shortPeriod, longPeriod, signalPeriod;
  };
  // Each row lists all three periods, so a field that wrote to its neighbour would show. The
  // values carry over: "0" is ignored and leaves the 5 typed before it, and " 7 " applies without
  // its spaces.
  const FieldCase cases[] = {
      {0, "30", 30, 26, 9},    // the fast period may exceed the slow one
      {1, "40", 30, 40, 9},    {2, "5", 30, 40, 5},       {2, "0", 30, 40, 5},
      {1, "5001", 30, 5001, 5}, {0, " 7 ", 7, 5001, 5},
  };
  for (const FieldCase& c : cases) {
    SCOPED_TRACE(c.text);
    type(panel_->periodInput(c.field), QString::fromLatin1(c.text));
    EXPECT_EQ(renderer_->shortPeriod(), c.shortPeriod);
    EXPECT_EQ(renderer_->longPeriod(), c.longPeriod);
    EXPECT_EQ(renderer_->signalPeriod(), c.signalPeriod);
  }
}

TEST_F(MACDSettingsPanelTest, AFlagChangeAppliesAndResetRestoresEverything) {
  // Set before opening, so the panel has to show the renderer's source and reset has to undo both
  // values.
  renderer_->setDifColor(Qt::white);
  renderer_->setInputSource(MACDInputSource::high);
  open();
  EXPECT_EQ(panel_->sourceSelect()->value(), MACDInputSource::high);
  click(panel_->showDeaCheck());
  EXPECT_FALSE(renderer_->showDEA());
  EXPECT_EQ(changes_, 1);
  // Gives reset an edited period to undo: the signal goes from 4 back to 9 in the renderer and in
  // the field.
  type(panel_->periodInput(2), "4");

  click(dialog_->resetButton());
  EXPECT_EQ(renderer_->shortPeriod(), 12);
  EXPECT_EQ(renderer_->longPeriod(), 26);
  EXPECT_EQ(renderer_->signalPeriod(), 9);
  EXPECT_EQ(renderer_->inputSource(), MACDInputSource::close);
  EXPECT_TRUE(renderer_->showDEA());
  EXPECT_TRUE(renderer_->showDIF());
  EXPECT_EQ(renderer_->difColor(), QColor::fromRgba(0xFF2196F3));
  EXPECT_EQ(renderer_->deaColor(), QColor::fromRgba(0xFFFF9800));
  EXPECT_EQ(panel_->periodInput(0)->effectiveController()->text(), "12");
  EXPECT_EQ(panel_->periodInput(1)->effectiveController()->text(), "26");
  EXPECT_EQ(panel_->periodInput(2)->effectiveController()->text(), "9");
  EXPECT_TRUE(panel_->showDeaCheck()->value());
  EXPECT_EQ(panel_->sourceSelect()->value(), MACDInputSource::close);
}

TEST_F(MACDSettingsPanelTest, TheDialogInChinese) {
  window_.resize(640, 720);  // tall enough for the whole panel
  open(std::make_shared<const JovChartStyle>(JovChartStyle{.localizations = JovChartZhCnLocalizations::shared()}));
  // Lets events still waiting in the queue, such as layout and paint requests, run before the
  // window is grabbed.
  QApplication::processEvents();
  EXPECT_TRUE(testing::matchesGoldenIn(window_.grab().toImage(), QStringLiteral("jov_view_chart/golden"),
                                       QStringLiteral("indicator_settings_macd_zh")));
}

}  // namespace
}  // namespace kw
