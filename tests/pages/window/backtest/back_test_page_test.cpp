// The backtest window's page offscreen with real pointer and key events:
// the divider's limits, the run settings rows and their commits, the date
// chips, the candle-style buttons and when the chart shows.
#include "pages/window/backtest/back_test_page.h"

#include "foundation/scheduler.h"
#include "jov_view_chart/widget/jov_chart_widget.h"
#include "kit/components/window_chart_style_bar.h"
#include "kit/widgets/buttons/button_widget.h"
#include "kit/widgets/fields/input_widget.h"
#include "kit/widgets/fields/select_widget.h"
#include "kit/widgets/menus/app_dropdown.h"
#include "kit/widgets/menus/app_dropdown_menu.h"
#include "kit/widgets/pickers/app_date_picker_chip.h"
#include "kit/widgets/pickers/app_date_picker_chip_trigger.h"
#include "kit/widgets/pickers/app_date_picker_panel.h"
#include "kit/widgets/text_widget.h"
#include "pages/blueprint/index/page/blueprint_page.h"
#include "pages/window/backtest/controller/back_test_controller.h"
#include "pages/window/backtest/fake_strategy_run_host.h"
#include "pages/window/backtest/view/back_test_chart_area.h"
#include "pages/window/backtest/view/strategy_run_chart_style_buttons.h"
#include "pages/window/backtest/view/strategy_run_settings_panel.h"
#include "pages/window/backtest/view/strategy_run_workspace.h"
#include "services/settings/config_service.h"
#include "support/event_turns.h"
#include "support/scoped_locale.h"
#include "support/scoped_machine_zone.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

namespace kw {
namespace {

using testing::pumpEvents;

class BackTestPageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ServiceRegistry::instance().put(std::make_unique<ConfigService>());
    controller = std::make_unique<BackTestController>(BackTestControllerArgs{.blueprintId = QStringLiteral("bp"),
                                                                             .blueprintName = QStringLiteral("Grid"),
                                                                             .symbol = QStringLiteral("BTCUSDT"),
                                                                             .marketType = QStringLiteral("futures"),
                                                                             .interval = QStringLiteral("15m"),
                                                                             .initialCapital = 1000},
                                                      host);
    controller->selectedSymbol().set(QStringLiteral("BTCUSDT"));
    controller->chartStyle().set(std::make_shared<const JovChartStyle>());
  }
  void TearDown() override {
    page.reset();
    controller.reset();
    ServiceRegistry::instance().reset();
  }

  BackTestPage& open(QSize size = {1360, 860}) {
    page = std::make_unique<BackTestPage>(*controller, [this] { ++closes; });
    page->resize(size);
    page->show();
    pumpEvents();
    return *page;
  }
  StrategyRunSettingsPanel& panel() { return *page->parametersPanel(); }
  QLineEdit* editorOf(InlineSettingInputChip* chip) { return chip->input()->lineEditor(); }
  // Focuses the field with a click, as the user does.
  void clickInto(InlineSettingInputChip* chip) {
    QLineEdit* editor = editorOf(chip);
    QTest::mouseClick(editor, Qt::LeftButton, {}, editor->rect().center());
    pumpEvents();
  }
  // Takes the focus away with a click into another field.
  void leaveTo(InlineSettingInputChip* other) { clickInto(other); }

  const test::ScopedLocale english{kLocaleEnUs};
  ScopedManualTime time{QDateTime(QDate(2024, 7, 1), QTime(9, 0), Qt::UTC).toMSecsSinceEpoch()};
  test::FakeStrategyRunHost host;
  std::unique_ptr<BackTestController> controller;
  std::unique_ptr<BackTestPage> page;
  int closes = 0;
};

std::vector<KLineEntity> candles(int count) {
  std::vector<KLineEntity> out;
  for (int i = 0; i < count; ++i) {
    const double c = 100 + i;
    out.push_back(KLineEntity{.open = c - 1,
                              .high = c + 2,
                              .low = c - 2,
                              .close = c,
                              .volume = 10,
                              .timestamp = 1'700'000'000'000 + qint64(i) * 900'000});
  }
  return out;
}

// ---- Frame -----------------------------------------------------------------------

TEST_F(BackTestPageTest, TheTitleKeepsTheOpeningSymbolAndTheBarCloses) {
  open();
  controller->setSymbol(QStringLiteral("ethusdt"));
  const auto title = [this] { return qobject_cast<TextWidget*>(page->windowBar()->centerPart()); };
  ASSERT_TRUE(title());
  EXPECT_EQ(title()->text(), QString::fromUtf8("Grid · BTCUSDT"));
  EXPECT_EQ(title()->options().color, KitColor(KitColorRole::strongText));
  page->windowBar()->setState({.focused = false});
  pumpEvents();
  EXPECT_EQ(title()->options().color, KitColor(KitColorRole::secondaryText));
  EXPECT_EQ(controller->windowContext(), page.get());
  page->windowBar()->closeButton()->setShowIcon(true);
  QTest::mouseClick(page->windowBar()->closeButton(), Qt::LeftButton);
  EXPECT_EQ(closes, 1);
}

TEST_F(BackTestPageTest, TheDividerDragsThePanelWithinItsLimits) {
  open();
  StrategyRunWorkspace& workspace = *page->workspace();
  const int w = workspace.width();
  ASSERT_EQ(w, 1360);
  int writes = 0;
  Lifetime watch;
  controller->parametersPanelWidth().changes([&](double) { ++writes; }, watch);
  const struct {
    int drag;
    double width;
    int writes;
  } cases[] = {{100, 280, 1}, {-500, 180, 1}, {-40, 180, 0}, {5000, 1360 - 361, 1}, {30, 1360 - 361, 0}};
  for (const auto& c : cases) {
    auto* handle = workspace.handle();
    const QPoint at = handle->rect().center();
    writes = 0;
    QTest::mousePress(handle, Qt::LeftButton, {}, at);
    QTest::mouseMove(handle, at + QPoint(c.drag, 0));
    QTest::mouseRelease(handle, Qt::LeftButton, {}, at + QPoint(c.drag, 0));
    pumpEvents();
    EXPECT_EQ(controller->parametersPanelWidth().current(), c.width) << c.drag;
    EXPECT_EQ(writes, c.writes) << c.drag;
    EXPECT_EQ(workspace.panel()->width(), int(c.width));
    EXPECT_EQ(workspace.content()->x(), int(c.width) + 1);
    EXPECT_EQ(handle->geometry().center().x(), int(c.width)) << "centred on the line";
  }
}

TEST_F(BackTestPageTest, ANarrowWindowClampsTheShownWidthButKeepsTheStoredOne) {
  controller->parametersPanelWidth().set(400);
  open({500, 700});
  StrategyRunWorkspace& workspace = *page->workspace();
  EXPECT_EQ(workspace.panel()->width(), 180);
  EXPECT_EQ(workspace.content()->width(), 500 - 181);
  EXPECT_EQ(controller->parametersPanelWidth().current(), 400);
  page->resize(1360, 860);
  pumpEvents();
  EXPECT_EQ(workspace.panel()->width(), 400);
  EXPECT_EQ(StrategyRunWorkspace::handleLeft(180, 6), 0);
  EXPECT_EQ(StrategyRunWorkspace::handleLeft(180, 4), 0);
}

// ---- Run settings ------------------------------------------------------------------------

TEST_F(BackTestPageTest, SpotHidesMarginAndLeverage) {
  open();
  EXPECT_EQ(panel().shownRows().size(), 9);
  SelectWidget* market = panel().marketTypeSelect();
  QTest::mouseClick(market->field(), Qt::LeftButton, {}, QPoint(5, 5));
  ASSERT_TRUE(market->isOpen());
  const auto menuRows = market->dropdown()->menu()->rows();
  ASSERT_EQ(menuRows.size(), 2u) << "the current value leads, without its repeat";
  QTest::mouseClick(menuRows[1], Qt::LeftButton, {}, QPoint(5, 5));
  EXPECT_EQ(controller->selectedMarketType().current(), QStringLiteral("spot"));
  const QList<QWidget*> rows = panel().shownRows();
  EXPECT_EQ(rows.size(), 7);
  EXPECT_FALSE(rows.contains(panel().marginChip()));
  EXPECT_FALSE(rows.contains(panel().leverageChip()));
  EXPECT_EQ(rows.front(), panel().symbolSelect());
  EXPECT_EQ(rows.back(), panel().endChip());
  EXPECT_EQ(market->displayText(), QStringLiteral("spot"));
}

TEST_F(BackTestPageTest, TheSymbolMenuOffersTheCatalogueOfTheMarketWithTheCurrentSymbol) {
  auto& config = find<ConfigService>();
  config.futuresSymbolCatalog().assign({Value::object({{QStringLiteral("symbol"), " ethusdt "}}),
                                        Value::object({{QStringLiteral("symbol"), "ETHUSDT"}}),
                                        Value::object({{QStringLiteral("other"), "x"}})});
  config.spotSymbolCatalog().assign({Value::object({{QStringLiteral("symbol"), "SOLUSDT"}})});
  controller->setSymbol(QStringLiteral("XRPUSDT"));
  open();
  const auto texts = [this] {
    QStringList out;
    for (const AppDropdownItem& item : panel().symbolSelect()->options().items) out << item.value.stringRef();
    return out;
  };
  EXPECT_EQ(texts(), (QStringList{"XRPUSDT", "ETHUSDT"})) << "the current one leads";
  controller->setMarketType(QStringLiteral("spot"));
  EXPECT_EQ(texts(), (QStringList{"XRPUSDT", "SOLUSDT"}));
  controller->selectedSymbol().set(QString());
  config.spotSymbolCatalog().assign({});
  EXPECT_TRUE(texts().isEmpty());
  EXPECT_EQ(panel().symbolSelect()->options().emptyText, QStringLiteral("no_data"));
}

TEST_F(BackTestPageTest, EnterCommitsAndLeavingCommitsOnlyAChangedText) {
  controller->selectedLeverage().set(12.5);
  open();
  InlineSettingInputChip* capital = panel().capitalChip();
  InlineSettingInputChip* leverage = panel().leverageChip();
  EXPECT_EQ(editorOf(leverage)->text(), QStringLiteral("13"));
  EXPECT_EQ(editorOf(capital)->text(), QStringLiteral("1000.00"));

  // Passing through a field changes nothing.
  clickInto(leverage);
  ASSERT_TRUE(leverage->input()->focusNode()->hasFocus());
  leaveTo(capital);
  EXPECT_EQ(controller->selectedLeverage().current(), 12.5);

  // Enter commits.
  editorOf(capital)->selectAll();
  QTest::keyClicks(editorOf(capital), QStringLiteral(" 2500 "));
  QTest::keyClick(editorOf(capital), Qt::Key_Return);
  EXPECT_EQ(controller->selectedInitialCapital().current(), 2500);
  EXPECT_EQ(editorOf(capital)->text(), QStringLiteral(" 2500 ")) << "kept while typing";

  // A changed text commits on leaving; text that is no number is ignored.
  clickInto(leverage);
  editorOf(leverage)->selectAll();
  QTest::keyClicks(editorOf(leverage), QStringLiteral("20"));
  leaveTo(capital);
  EXPECT_EQ(controller->selectedLeverage().current(), 20);
  editorOf(capital)->selectAll();
  QTest::keyClicks(editorOf(capital), QStringLiteral("abc"));
  leaveTo(leverage);
  EXPECT_EQ(controller->selectedInitialCapital().current(), 2500);
  EXPECT_EQ(editorOf(capital)->text(), QStringLiteral("abc"));
  EXPECT_EQ(editorOf(leverage)->text(), QStringLiteral("20")) << "focused: not replaced";

  // A rebuild for another reason puts the value back into the left field.
  controller->setFeePercent(0.05);
  EXPECT_EQ(editorOf(capital)->text(), QStringLiteral("2500.00"));
  EXPECT_EQ(editorOf(panel().feeChip())->text(), QStringLiteral("0.05"));
}

TEST_F(BackTestPageTest, NumbersParseAsPlainFiniteDecimals) {
  const struct {
    const char* text;
    std::optional<double> value;
  } cases[] = {{"12.5", 12.5},
               {"-3", -3.0},
               {"1e3", 1000.0},
               {".5", 0.5},
               {"1,000", std::nullopt},
               {"abc", std::nullopt},
               {"", std::nullopt},
               {"NaN", std::nullopt},
               {"Infinity", std::nullopt}};
  for (const auto& c : cases) EXPECT_EQ(parseRunSettingsNumber(QString::fromLatin1(c.text)), c.value) << c.text;
}

TEST_F(BackTestPageTest, DateChipsSendTheLocalDayBoundsAndOfferTheirRanges) {
  const test::ScopedMachineZone utc("UTC");
  find<ConfigService>().timeZoneId().set(QStringLiteral("Asia/Shanghai"));
  const auto local = [](int y, int m, int d, QTime t) { return QDateTime(QDate(y, m, d), t, Qt::LocalTime); };
  const qint64 endMs = local(2024, 6, 1, QTime(12, 0)).toMSecsSinceEpoch();
  controller->selectedEndTimeMs().set(endMs);
  open();
  AppDatePickerChip* start = panel().startChip();
  AppDatePickerChip* end = panel().endChip();
  EXPECT_EQ(start->options().firstDate, local(2017, 1, 1, QTime(0, 0)));
  EXPECT_EQ(start->options().lastDate.toMSecsSinceEpoch(), endMs);
  EXPECT_EQ(end->options().lastDate.toMSecsSinceEpoch(), time->nowMs()) << "today is the last day offered";
  EXPECT_EQ(start->formatValue(start->options().value), QString()) << "no start yet";

  // The user confirms the day shown in each chip's calendar.
  const auto confirm = [this](AppDatePickerChip* chip) {
    QTest::mouseClick(chip->trigger(), Qt::LeftButton);
    time->runPending();
    ASSERT_TRUE(chip->panel());
    QTest::mouseClick(chip->panel()->confirmButton(), Qt::LeftButton);
    time->runPending();
    pumpEvents();
  };
  controller->selectedStartTimeMs().set(local(2024, 3, 5, QTime(15, 30)).toMSecsSinceEpoch());
  confirm(start);
  EXPECT_EQ(controller->selectedStartTimeMs().current(), local(2024, 3, 5, QTime(0, 0)).toMSecsSinceEpoch());
  EXPECT_EQ(controller->selectedEndTimeMs().current(), endMs) << "only the start is sent";
  EXPECT_EQ(start->formatValue(start->options().value), QStringLiteral("2024-03-05 08:00")) << "shown in UTC+8";
  EXPECT_EQ(end->options().firstDate.toMSecsSinceEpoch(), controller->selectedStartTimeMs().current());

  confirm(end);
  EXPECT_EQ(controller->selectedEndTimeMs().current(), local(2024, 6, 1, QTime(23, 59, 59, 999)).toMSecsSinceEpoch());
  EXPECT_EQ(controller->selectedStartTimeMs().current(), local(2024, 3, 5, QTime(0, 0)).toMSecsSinceEpoch());
}

// ---- Chart -------------------------------------------------------------------------------

TEST_F(BackTestPageTest, TheStyleButtonsChangeTheChartStyle) {
  open();
  std::unique_ptr<StrategyRunChartStyleButtons> buttons(BackTestPage::buildChartStyleDropdown(*controller));
  buttons->show();
  pumpEvents();
  EXPECT_EQ(buttons->highlighted(), std::nullopt) << "candles is none of the four";
  for (ChartStyle style : StrategyRunChartStyleButtons::kStyles) {
    ButtonWidget* button = buttons->button(style);
    QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
    ASSERT_TRUE(controller->chartStyle().current());
    EXPECT_EQ(controller->chartStyle().current()->chartStyle, style);
    EXPECT_EQ(buttons->highlighted(), style);
    for (ChartStyle other : StrategyRunChartStyleButtons::kStyles) {
      EXPECT_EQ(buttons->button(other)->options().border, other == style);
    }
  }
  EXPECT_EQ(buttons->button(ChartStyle::bars)->options().tooltip, QStringLiteral("Bars"));
}

TEST_F(BackTestPageTest, TheChartShowsOnlyWithChartDataAndCandles) {
  open();
  BackTestChartArea& area = *page->chartArea();
  EXPECT_EQ(area.shown(), BackTestChartArea::Shown::empty);

  host.isBacktestReplayRunning().set(true);
  EXPECT_EQ(area.shown(), BackTestChartArea::Shown::loading);

  host.editorCandles[QStringLiteral("bp")] = candles(40);
  controller->chartUiSignal().set(1);
  EXPECT_EQ(area.shown(), BackTestChartArea::Shown::empty) << "candles without chart data";
  controller->hasChartData().set(true);
  EXPECT_EQ(area.shown(), BackTestChartArea::Shown::chart);
  EXPECT_EQ(area.chart()->options().candles->size(), 40u);
  EXPECT_FALSE(area.chart()->options().showDepthButton);
  EXPECT_FALSE(area.chart()->options().showTradeButton);

  controller->changeChartStyle(ChartStyle::line);
  EXPECT_EQ(area.chart()->options().style->chartStyle, ChartStyle::line);
  host.editorCandles.clear();
  controller->chartUiSignal().set(2);
  EXPECT_EQ(area.shown(), BackTestChartArea::Shown::loading);
}

}  // namespace
}  // namespace kw
