#include "jov_view_chart/indicator_settings/indicator_settings_dialog.h"

#include "foundation/scheduler.h"
#include "jov_view_chart/core/drawing/drawing_controller.h"
#include "jov_view_chart/core/indicators/indicator_controller.h"
#include "jov_view_chart/core/jov_chart_controller.h"
#include "jov_view_chart/core/jov_chart_style.h"
#include "jov_view_chart/indicator_fixtures.h"
#include "jov_view_chart/paint_fixtures.h"
#include "jov_view_chart/widget/jov_chart_widget.h"
#include "jov_view_chart/indicator_settings/price_pane/boll_settings_panel.h"
#include "jov_view_chart/indicator_settings/indicator_settings_registry.h"
#include "jov_view_chart/indicator_settings/price_pane/moving_average_settings_panel.h"
#include "jov_view_chart/indicator_settings/sub_pane/period_lines_settings_panel.h"
#include "jov_view_chart/indicator_settings/settings_panel_driving.h"
#include "jov_view_chart/indicators/overlays/boll_renderer.h"
#include "jov_view_chart/indicators/overlays/ema_renderer.h"
#include "jov_view_chart/indicators/overlays/ma_renderer.h"
#include "jov_view_chart/indicators/sub_panes/macd_renderer.h"
#include "jov_view_chart/indicators/sub_panes/mfi_renderer.h"
#include "jov_view_chart/indicators/sub_panes/rsi_renderer.h"
#include "jov_view_chart/indicators/sub_panes/volume_renderer.h"
#include "jov_view_chart/indicators/overlays/wma_renderer.h"
#include "jov_view_chart/kit/chart_button_widget.h"
#include "jov_view_chart/kit/chart_check_widget.h"
#include "jov_view_chart/kit/chart_dropdown_menu.h"
#include "jov_view_chart/kit/chart_input_widget.h"
#include "jov_view_chart/kit/chart_text_controller.h"

#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

namespace kw {
namespace {

class IndicatorSettingsDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    window_.resize(900, 600);
    chart_ = new QWidget(&window_);
    chart_->setGeometry(0, 0, 900, 600);
    window_.show();
    QApplication::setActiveWindow(&window_);
  }
  void TearDown() override {
    if (dialog_) delete dialog_.data();
  }

  IndicatorSettingsDialog* open(IndicatorRendererPtr renderer) {
    instance_ = IndicatorInstance::fromRenderer(renderer);
    dialog_ = showIndicatorSettingsDialog(chart_, instance_, [this] { ++changes_; }, nullptr, [this] { ++closes_; });
    return dialog_;
  }
  MovingAverageSettingsPanel* maPanel() const { return dynamic_cast<MovingAverageSettingsPanel*>(dialog_->panel()); }
  static void type(ChartInputWidget* input, const QString& text) { test::typeInto(input, text); }
  static void press(QWidget* widget, QPoint at) {
    QTest::mousePress(widget, Qt::LeftButton, {}, at);
    QTest::mouseRelease(widget, Qt::LeftButton, {}, at);
  }

  QWidget window_;
  QWidget* chart_ = nullptr;
  IndicatorInstancePtr instance_;
  QPointer<IndicatorSettingsDialog> dialog_;
  int changes_ = 0;
  int closes_ = 0;
};

TEST_F(IndicatorSettingsDialogTest, EveryMovingAverageKindOpensItsOwnPanelOthersShowNone) {
  struct KindCase {
    IndicatorRendererPtr renderer;
    bool hasPanel;
  };
  const KindCase cases[] = {
      {std::make_shared<MARenderer>(), true},
      {std::make_shared<EMARenderer>(), true},
      {std::make_shared<WMARenderer>(), true},
      {std::make_shared<MACDRenderer>(Qt::green, Qt::red), true},
      {std::make_shared<BollRenderer>(), true},
      {std::make_shared<RSIRenderer>(), true},
      {std::make_shared<MFIRenderer>(), true},
      {std::make_shared<VolumeRenderer>(Qt::green, Qt::red), true},
      // A kind of no panel's own, as a derived or renamed renderer has.
      {std::make_shared<test::FakeIndicatorRenderer>(QStringLiteral("VolumeRendererV2"), false, 80), false},
  };
  for (const KindCase& c : cases) {
    SCOPED_TRACE(c.renderer->rendererType().toStdString());
    open(c.renderer);
    EXPECT_EQ(dialog_->panel() != nullptr, c.hasPanel);
    EXPECT_EQ(dialog_->resetButton()->isButtonEnabled(), c.hasPanel);
    EXPECT_EQ(IndicatorSettingsRegistry::hasPanel(c.renderer->rendererType()), c.hasPanel);
    // At most 420 wide and 70 % of the window high, over the whole window.
    EXPECT_LE(dialog_->frame()->width(), IndicatorSettingsDialog::kMaxWidth);
    EXPECT_LE(dialog_->frame()->height(), int(600 * IndicatorSettingsDialog::kMaxHeightShare));
    EXPECT_EQ(dialog_->geometry(), window_.rect());
    press(dialog_->confirmButton(), dialog_->confirmButton()->rect().center());
    EXPECT_FALSE(dialog_->isVisible());
    delete dialog_.data();
  }
  EXPECT_EQ(closes_, 9);
}

TEST_F(IndicatorSettingsDialogTest, TypingAppliesEachValidPeriodAtOnceAndIgnoresTheRest) {
  auto renderer = std::make_shared<EMARenderer>();
  open(renderer);
  ChartInputWidget* line2 = maPanel()->periodInput(1);
  type(line2, "25");
  EXPECT_EQ(renderer->periods()[1], 25);
  EXPECT_EQ(changes_, 2);  // "2" then "25"

  // Keystroke by keystroke: a valid prefix applies on the way, the rest is ignored.
  struct TypedCase {
    const char* text;
    int period;
  };
  const TypedCase cases[] = {{"0", 25}, {"abc", 25}, {"-3", 25}, {"", 25}, {"0x10", 25}, {"1e3", 1}, {"5001", 5001}};
  for (const TypedCase& c : cases) {
    SCOPED_TRACE(c.text);
    type(line2, "25");
    type(line2, QString::fromLatin1(c.text));
    EXPECT_EQ(renderer->periods()[1], c.period);
    EXPECT_EQ(line2->effectiveController()->text(), QString::fromLatin1(c.text));
  }
}

TEST_F(IndicatorSettingsDialogTest, ResetRestoresTheKindsDefaultsInFieldsAndRenderer) {
  auto renderer = std::make_shared<MARenderer>();
  open(renderer);
  type(maPanel()->periodInput(0), "33");
  press(maPanel()->enabledCheck(5), maPanel()->enabledCheck(5)->rect().center());
  ASSERT_EQ(renderer->periods()[0], 33);
  ASSERT_TRUE(renderer->enabled()[5]);

  press(dialog_->resetButton(), dialog_->resetButton()->rect().center());
  EXPECT_EQ(renderer->periods(), MARenderer::defaultPeriods());
  EXPECT_EQ(renderer->enabled(), MovingAverageRenderer::defaultEnabled());
  EXPECT_EQ(maPanel()->periodInput(0)->effectiveController()->text(), "7");
  EXPECT_EQ(maPanel()->periodInput(9)->effectiveController()->text(), "250");
  EXPECT_FALSE(maPanel()->enabledCheck(5)->value());
}

TEST_F(IndicatorSettingsDialogTest, TheOscillatorPanelsEditTheirLinesAndResetToTheirOwnDefaults) {
  struct OscillatorCase {
    std::shared_ptr<PeriodLinesRenderer> renderer;
    std::vector<int> defaults;
  };
  const OscillatorCase cases[] = {{std::make_shared<RSIRenderer>(), {6, 12, 24}},
                                  {std::make_shared<MFIRenderer>(), {7, 14, 21}}};
  for (const OscillatorCase& c : cases) {
    SCOPED_TRACE(c.renderer->rendererType().toStdString());
    open(c.renderer);
    auto* panel = dynamic_cast<PeriodLinesSettingsPanel*>(dialog_->panel());
    ASSERT_NE(panel, nullptr);
    ASSERT_EQ(panel->rowCount(), 3u);
    type(panel->periodInput(1), "30");
    press(panel->enabledCheck(2), panel->enabledCheck(2)->rect().center());
    EXPECT_EQ(c.renderer->periods()[1], 30);
    EXPECT_FALSE(c.renderer->enabled()[2]);
    press(dialog_->resetButton(), dialog_->resetButton()->rect().center());
    EXPECT_EQ(c.renderer->periods(), c.defaults);
    EXPECT_EQ(c.renderer->enabled(), std::vector<bool>(3, true));
    EXPECT_EQ(panel->periodInput(1)->effectiveController()->text(), QString::number(c.defaults[1]));
    EXPECT_TRUE(panel->enabledCheck(2)->value());
    delete dialog_.data();
  }
}

TEST_F(IndicatorSettingsDialogTest, TheBandWidthTakesPlainPositiveDecimalsAndResetShowsTwoPointZero) {
  auto renderer = std::make_shared<BollRenderer>();
  open(renderer);
  auto* panel = dynamic_cast<BollSettingsPanel*>(dialog_->panel());
  ASSERT_NE(panel, nullptr);
  EXPECT_EQ(panel->multiplierInput()->effectiveController()->text(), "2.0");
  // Typed keystroke by keystroke, each row from a field showing "3".
  struct WidthCase {
    const char* text;
    double multiplier;
  };
  const WidthCase cases[] = {{"2.5", 2.5}, {"2.", 2.0}, {".5", 0.5}, {"0", 3.0},
                             {"-1", 3.0},  {"1e3", 1.0}, {"0x2", 3.0}, {"", 3.0}};
  for (const WidthCase& c : cases) {
    SCOPED_TRACE(c.text);
    type(panel->multiplierInput(), "3");
    type(panel->multiplierInput(), QString::fromLatin1(c.text));
    EXPECT_DOUBLE_EQ(renderer->multiplier(), c.multiplier);
  }
  type(panel->periodInput(), "30");
  press(dialog_->resetButton(), dialog_->resetButton()->rect().center());
  EXPECT_EQ(renderer->period(), 20);
  EXPECT_DOUBLE_EQ(renderer->multiplier(), 2.0);
  EXPECT_EQ(panel->periodInput()->effectiveController()->text(), "20");
  EXPECT_EQ(panel->multiplierInput()->effectiveController()->text(), "2.0");
}

TEST_F(IndicatorSettingsDialogTest, APressOnTheBarrierClosesAndKeepsTheEdits) {
  auto renderer = std::make_shared<MARenderer>();
  open(renderer);
  type(maPanel()->periodInput(2), "21");
  // Inside the frame, off any control: stays open.
  press(dialog_->frame(), QPoint(dialog_->frame()->width() / 2, dialog_->frame()->height() - 4));
  EXPECT_TRUE(dialog_->isVisible());
  EXPECT_EQ(closes_, 0);
  press(dialog_, QPoint(5, 5));
  EXPECT_FALSE(dialog_->isVisible());
  EXPECT_EQ(closes_, 1);
  EXPECT_EQ(renderer->periods()[2], 21);
}

TEST_F(IndicatorSettingsDialogTest, TheCloseButtonClosesAndKeepsTheEdits) {
  auto renderer = std::make_shared<WMARenderer>();
  open(renderer);
  type(maPanel()->periodInput(0), "9");
  ChartButtonWidget* close = dialog_->closeButton();
  ASSERT_TRUE(close->isVisible());
  ASSERT_FALSE(close->size().isEmpty()) << close->width() << "x" << close->height();
  press(close, close->rect().center());
  EXPECT_EQ(closes_, 1);
  EXPECT_EQ(renderer->periods()[0], 9);
}

TEST_F(IndicatorSettingsDialogTest, TabAndShiftTabWrapInsideTheFrame) {
  auto* outside = new QLineEdit(chart_);
  outside->show();
  open(std::make_shared<MARenderer>());
  QWidget* first = QApplication::focusWidget();
  ASSERT_NE(first, nullptr);
  ASSERT_TRUE(dialog_->frame()->isAncestorOf(first));
  QSet<QWidget*> seen;
  for (int i = 0; i < 40; ++i) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QWidget* now = QApplication::focusWidget();
    ASSERT_TRUE(dialog_->frame()->isAncestorOf(now)) << i;
    seen.insert(now);
  }
  // Ten period fields and whatever else takes focus, then round again.
  EXPECT_GE(seen.size(), 10);
  EXPECT_TRUE(seen.contains(first));
  QTest::keyClick(first, Qt::Key_Backtab);
  EXPECT_TRUE(dialog_->frame()->isAncestorOf(QApplication::focusWidget()));
  EXPECT_NE(QApplication::focusWidget(), first);
  EXPECT_FALSE(outside->hasFocus());
}

TEST_F(IndicatorSettingsDialogTest, DraggingTheTitleBarMovesTheFrameWithoutBoundsAndReopeningPlacesAfresh) {
  open(std::make_shared<MARenderer>());
  QWidget* bar = dialog_->titleBar();
  const QPoint placed = dialog_->frame()->pos();
  const QPoint grab(40, 10);
  QTest::mousePress(bar, Qt::LeftButton, {}, grab);
  QMouseEvent move(QEvent::MouseMove, QPointF(grab + QPoint(-700, -500)), bar->mapToGlobal(QPointF(grab + QPoint(-700, -500))),
                   Qt::NoButton, Qt::LeftButton, {});
  QApplication::sendEvent(bar, &move);
  QTest::mouseRelease(bar, Qt::LeftButton, {}, grab + QPoint(-700, -500));
  EXPECT_EQ(dialog_->dragOffset(), QPoint(-700, -500));
  EXPECT_EQ(dialog_->frame()->pos(), placed + QPoint(-700, -500));

  delete dialog_.data();
  open(std::make_shared<MARenderer>());
  EXPECT_EQ(dialog_->frame()->pos(), placed);
}

// On a real chart view: an accepted keystroke repaints the chart with the
// new period before anything is confirmed; a rejected one repaints nothing.
TEST(IndicatorSettingsChartTest, AnAcceptedEditRepaintsTheChartAtOnce) {
  ScopedManualTime time;
  JovChartController chart;
  DrawingController drawings;
  QWidget window;
  window.resize(800, 500);
  auto* view = new JovChartWidget(&window);
  view->setGeometry(0, 0, 800, 500);
  auto renderer = std::make_shared<MARenderer>();
  JovChartWidgetOptions o;
  o.controller = &chart;
  o.drawingController = &drawings;
  o.candles = std::make_shared<const std::vector<KLineEntity>>(test::wavingCandles(120));
  o.style = std::make_shared<const JovChartStyle>(JovChartStyle{.timeZone = JovChartTimeZone::utc()});
  o.indicatorRenderers = {renderer};
  view->setOptions(o);
  window.show();
  time->runPending();
  (void)view->grab();
  const int renders = view->mainRenderCount();
  int changes = 0;
  QPointer<IndicatorSettingsDialog> dialog = showIndicatorSettingsDialog(
      view, view->indicatorController()->items().front(), [&changes] { ++changes; }, o.style);
  auto* panel = dynamic_cast<MovingAverageSettingsPanel*>(dialog->panel());
  ASSERT_NE(panel, nullptr);
  QLineEdit* field = panel->periodInput(0)->editor();
  field->setFocus();
  field->selectAll();
  QTest::keyClick(field, Qt::Key_X);  // rejected
  (void)view->grab();
  EXPECT_EQ(view->mainRenderCount(), renders);
  QTest::keyClick(field, Qt::Key_Backspace);
  QTest::keyClicks(field, "21");
  EXPECT_EQ(changes, 2);
  (void)view->grab();
  EXPECT_EQ(view->mainRenderCount(), renders + 1);
  EXPECT_EQ(renderer->periods()[0], 21);
  EXPECT_EQ(renderer->cachedValues()[0], MovingAverageRenderer::computeValues(MovingAverageRenderer::Formula::simple,
                                                                               *o.candles, 21, MAInputSource::close));
  delete dialog.data();
}

}  // namespace
}  // namespace kw
