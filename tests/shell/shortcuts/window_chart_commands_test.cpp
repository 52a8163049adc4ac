#include "pages/window/shortcuts/chart_shortcut_target.h"
#include "pages/window/shortcuts/window_shortcuts.h"

#include "common/utils/app_support_paths.h"
#include "services/settings/config_service.h"
#include "shell/shortcuts/app_shortcut_host.h"
#include "pages/window/shortcuts/window_shortcut_scopes.h"
#include "support/await_sync.h"
#include "support/scoped_locale.h"
#include "window_shortcuts_test_support.h"
#include "kit/components/chart/recording_chart_window_openers.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace kw {
namespace {

using testing::RecordedAlerts;
using testing::ReportedErrors;
using testing::ChartSettingsScope;
using testing::PlacedDrawing;
using testing::StandInChartWindowPort;
using testing::chartPanel;
using testing::isMeasuring;
using testing::WindowShortcutsTest;
using testing::argumentsFor;
using testing::windowEntry;

// One detached chart window ("chart_1") with its chart, the records of
// reported errors and shown alerts, and window titles in English.
class WindowChartCommandsTest : public WindowShortcutsTest {
 protected:
  void SetUp() override {
    WindowShortcutsTest::SetUp();
    settings_.emplace();
    chart_ = chartPanel();
    auto port = std::make_unique<StandInChartWindowPort>(*chart_);
    port_ = port.get();
    ServiceRegistry::instance().put<ChartWindowShortcutPort>(std::move(port),
                                                             {.tag = ChartWindowShortcutPort::tagFor("chart_1")});
    AppAlertDialog::installPresenter(alerts_);
  }
  void TearDown() override {
    AppAlertDialog::installPresenter(nullptr);
    WindowShortcutsTest::TearDown();
  }

  bool run(const QString& commandId, const Value& arguments) {
    return test::awaitSync(commands_->executeCommand(commandId, &context_, arguments));
  }
  Value inChartWindow() const { return argumentsFor(chartEntry_); }

  std::optional<ChartSettingsScope> settings_;
  std::unique_ptr<ChartWindowModel> chart_;
  StandInChartWindowPort* port_ = nullptr;
  AppWindowEntry chartEntry_ = windowEntry("chart_1", AppWindowSceneType::chart);
  test::ScopedLocale english_{kLocaleEnUs};
  QWidget context_;
  ReportedErrors errors_;
  std::shared_ptr<RecordedAlerts> alerts_ = std::make_shared<RecordedAlerts>();
};

TEST_F(WindowChartCommandsTest, KeysInADetachedChartWindowActOnItsOwnChart) {
  // The window's shell host (global) around the chart window page's host
  // (global and chart): both carry the window's entry.
  QWidget window;
  auto* focus = new QWidget;
  focus->setFocusPolicy(Qt::StrongFocus);
  AppShortcutHost* page = chartWindowShortcutHost(focus, chartEntry_);
  auto* shell = new AppShortcutHost(page, {WindowShortcutScopes::global()}, argumentsFor(chartEntry_), &window);
  (new QVBoxLayout(&window))->addWidget(shell);
  window.show();

  EXPECT_EQ(page->scopes(), WindowShortcutScopes::withGlobal(WindowShortcutScopes::chart()));
  QTest::keyClick(focus, Qt::Key_G, Qt::ControlModifier);
  QTest::keyClick(focus, Qt::Key_1, Qt::ControlModifier);
  EXPECT_FALSE(chart_->style().current()->showGrid);
  EXPECT_EQ(chart_->pointerMode().current(), ChartPointerMode::mouse);

  // The order window is not built: the command says so, for this chart.
  QTest::keyClick(focus, Qt::Key_N, Qt::ControlModifier);
  ASSERT_EQ(errors_.lines.size(), 1);
  EXPECT_EQ(errors_.lines[0],
            "while executing command \"order.create\": The order window for BTCUSDT (Futures) is not available yet");
}

TEST_F(WindowChartCommandsTest, ChartCommandsDriveTheTargetsChart) {
  const Value args = inChartWindow();
  EXPECT_TRUE(run("chart.pointer.mouse", args));
  EXPECT_EQ(chart_->pointerMode().current(), ChartPointerMode::mouse);
  EXPECT_TRUE(run("chart.pointer.crosshair", args));
  EXPECT_EQ(chart_->pointerMode().current(), ChartPointerMode::crosshair);

  // Measuring: on, off; clearing always ends with no tool.
  EXPECT_TRUE(run("chart.tool.measure", args));
  EXPECT_TRUE(isMeasuring(*chart_));
  EXPECT_EQ(chart_->activeToolName().current(), "Measure");
  EXPECT_TRUE(run("chart.tool.measure", args));
  EXPECT_FALSE(isMeasuring(*chart_));
  EXPECT_EQ(chart_->activeToolName().current(), "");
  chart_->activeToolName().set("Brush");
  EXPECT_TRUE(run("chart.tool.measure", args));  // another tool armed: measuring starts
  EXPECT_EQ(chart_->activeToolName().current(), "Measure");
  chart_->drawingController().addObject(std::make_shared<PlacedDrawing>());
  EXPECT_TRUE(run("chart.drawings.clear", args));
  EXPECT_TRUE(chart_->drawingController().objects().empty());
  EXPECT_FALSE(isMeasuring(*chart_));
  EXPECT_EQ(chart_->activeToolName().current(), "");

  // One step in and one step out leave the zoom where it was.
  const double width = chart_->chartController().candleWidth();
  EXPECT_TRUE(run("chart.zoom_in", args));
  EXPECT_DOUBLE_EQ(chart_->chartController().candleWidth(), width * 1.1);
  EXPECT_TRUE(run("chart.zoom_out", args));
  EXPECT_DOUBLE_EQ(chart_->chartController().candleWidth(), width);

  chart_->chartController().setInitialScrollOffset(0);
  EXPECT_TRUE(run("chart.grid.toggle", args));
  EXPECT_TRUE(run("chart.quick_trade.toggle", args));
  EXPECT_TRUE(run("chart.order_lines.toggle", args));
  EXPECT_TRUE(run("chart.move_to_latest", args));
  EXPECT_FALSE(chart_->style().current()->showGrid);
  EXPECT_FALSE(chart_->quickTradeEnabled().current());
  EXPECT_TRUE(chart_->showTradeLines().current());
  EXPECT_TRUE(settings_->config->chartSettings().current().showTradeLines) << "stored for later panels";
  EXPECT_GT(chart_->chartController().scrollOffset(), 0) << "the newest candles in view";

  EXPECT_TRUE(run("chart.refresh", args));
  EXPECT_EQ(port_->refreshes, 1);
  EXPECT_TRUE(errors_.lines.isEmpty());
}

TEST_F(WindowChartCommandsTest, AFailedReloadIsReportedOnce) {
  port_->failRefresh = true;
  EXPECT_FALSE(run("chart.refresh", inChartWindow()));
  EXPECT_EQ(errors_.lines, QStringList{"while executing command \"chart.refresh\": candle reload failed"});
}

TEST_F(WindowChartCommandsTest, TheVolumeToggleStopsAtFourIndicators) {
  const Value args = inChartWindow();
  EXPECT_TRUE(run("chart.volume.toggle", args));
  ASSERT_EQ(chart_->indicators().size(), 2u);
  EXPECT_EQ(chart_->indicators().at(1), (ChartIndicator{"VolumeRenderer", "Volume"}));
  EXPECT_TRUE(run("chart.volume.toggle", args));
  EXPECT_EQ(chart_->indicators().size(), 1u);
  EXPECT_TRUE(alerts_->shown.empty());

  chart_->indicators().assign({{"MARenderer", "MA"}, {"RSIRenderer", "RSI"}, {"EMARenderer", "EMA"}, {"KDJRenderer", "KDJ"}});
  EXPECT_TRUE(run("chart.volume.toggle", args));
  EXPECT_EQ(chart_->indicators().size(), 4u);
  ASSERT_EQ(alerts_->shown.size(), 1u);
  EXPECT_EQ(alerts_->shown[0].alert.message, "max_four_indicators");
  EXPECT_EQ(alerts_->shown[0].alert.type, AppAlertType::warning);
  EXPECT_EQ(alerts_->shown[0].context, &context_);
}

TEST_F(WindowChartCommandsTest, CommandsWhoseWindowIsNotBuiltSaySoForTheirChart) {
  // The openers of windows not built yet (start-up installs the settings one).
  ChartWindowOpeners::install(nullptr);
  const std::vector<std::pair<const char*, const char*>> cases{
      {"order.create", "The order window for BTCUSDT (Futures) is not available yet"},
      {"chart.depth.open", "The depth window for BTCUSDT (Futures) is not available yet"},
      {"chart.blueprint.mount", "The strategy mount window for BTCUSDT (Futures) is not available yet"},
      {"chart.indicators", "The indicator dialog is not available yet"},
      {"chart.settings", "The settings window (tab 1) is not available yet"},
  };
  for (const auto& [command, text] : cases) {
    SCOPED_TRACE(command);
    errors_.lines.clear();
    EXPECT_FALSE(run(command, inChartWindow()));
    EXPECT_EQ(errors_.lines, QStringList{QStringLiteral("while executing command \"%1\": %2").arg(command, text)});
  }
  // The settings window needs no chart.
  errors_.lines.clear();
  EXPECT_FALSE(run("chart.settings", Value::map()));
  EXPECT_EQ(errors_.lines.size(), 1);
}

TEST_F(WindowChartCommandsTest, SavingAsImageExportsTheTargetsChart) {
  // This window's chart is not shown: the export says so in the main window.
  ServiceRegistry::instance().setNavigatorContext(&context_);
  EXPECT_TRUE(run("chart.image.save", inChartWindow()));
  ServiceRegistry::instance().setNavigatorContext(nullptr);
  ASSERT_EQ(alerts_->shown.size(), 1u);
  EXPECT_EQ(alerts_->shown[0].alert.message, "chart_not_rendered_yet");
  EXPECT_EQ(alerts_->shown[0].context, &context_);
  EXPECT_TRUE(errors_.lines.isEmpty());
}

TEST_F(WindowChartCommandsTest, WindowCommandsReachTheInstalledOpenersWithTheTargetsChart) {
  auto openers = std::make_shared<testing::RecordingChartWindowOpeners>();
  ChartWindowOpeners::install(openers);
  chart_->lastPrice().set(42);
  for (const char* command : {"order.create", "chart.depth.open", "chart.blueprint.mount", "chart.indicators",
                              "chart.settings"}) {
    EXPECT_TRUE(run(command, inChartWindow())) << command;
  }
  ChartWindowOpeners::install(nullptr);
  EXPECT_EQ(openers->opened, (QStringList{"order BTCUSDT Futures USDT BTC/USDT @42", "depth BTCUSDT Futures USDT BTC/USDT",
                                          "mount BTCUSDT Futures USDT BTC/USDT 15m - chart_1", "indicators", "settings Settings 1"}));
  for (const QPointer<QObject>& context : openers->contexts) EXPECT_EQ(context, &context_);

  // The picker's toggle is the four-indicator one on this chart's list.
  ASSERT_EQ(openers->pickerList, &chart_->indicators());
  chart_->indicators().assign({{"MARenderer", "MA"}, {"RSIRenderer", "RSI"}, {"EMARenderer", "EMA"}, {"KDJRenderer", "KDJ"}});
  openers->pickerToggle(*chartIndicatorOptionFor("OBVRenderer"));
  EXPECT_EQ(chart_->indicators().size(), 4u);
  ASSERT_EQ(alerts_->shown.size(), 1u);
  EXPECT_EQ(alerts_->shown[0].alert.message, "max_four_indicators");
  openers->pickerToggle(*chartIndicatorOptionFor("RSIRenderer"));
  EXPECT_EQ(chart_->indicators().size(), 3u);
}

TEST_F(WindowChartCommandsTest, WithoutATargetChartCommandsDoNothingAndSucceed) {
  const AppWindowEntry depth = windowEntry("depth_1", AppWindowSceneType::depth);
  const AppWindowEntry closedChart = windowEntry("chart_2", AppWindowSceneType::chart);  // no port registered
  const std::vector<std::pair<const char*, Value>> contexts{
      {"main window (the home board hands over no panel)", Value::map()},
      {"depth window", argumentsFor(depth)},
      {"chart window without its port", argumentsFor(closedChart)},
      {"entry that is no window record", Value::object({{"windowEntry", "chart_1"}})},
  };
  const std::vector<const char*> targetCommands{
      "order.create",          "chart.depth.open",       "chart.blueprint.mount", "chart.quick_trade.toggle",
      "chart.pointer.mouse",   "chart.tool.measure",     "chart.drawings.clear",  "chart.zoom_in",
      "chart.zoom_out",        "chart.grid.toggle",      "chart.volume.toggle",   "chart.order_lines.toggle",
      "chart.move_to_latest",  "chart.indicators",       "chart.refresh",         "chart.image.save",
  };
  for (const auto& [name, args] : contexts) {
    SCOPED_TRACE(name);
    for (const char* command : targetCommands) {
      SCOPED_TRACE(command);
      EXPECT_TRUE(run(command, args));
    }
  }
  EXPECT_TRUE(errors_.lines.isEmpty());
  EXPECT_TRUE(chart_->style().current()->showGrid);
  EXPECT_TRUE(chart_->quickTradeEnabled().current());
  EXPECT_FALSE(chart_->showTradeLines().current());
  EXPECT_EQ(chart_->chartController().scrollOffset(), 0);
  EXPECT_EQ(chart_->pointerMode().current(), ChartPointerMode::crosshair);
  EXPECT_FALSE(isMeasuring(*chart_));
  EXPECT_EQ(chart_->indicators().size(), 1u);
  EXPECT_DOUBLE_EQ(chart_->chartController().candleWidth(), JovChartController::kDefaultCandleWidth);
  EXPECT_EQ(port_->refreshes, 0);
}

TEST_F(WindowChartCommandsTest, TheHomeBoardIsArrangedOnlyFromOutsideSecondaryWindows) {
  for (const char* command : {"chart.arrange.grid", "chart.arrange.column"}) {
    SCOPED_TRACE(command);
    EXPECT_TRUE(run(command, inChartWindow()));
    EXPECT_TRUE(run(command, argumentsFor(windowEntry("depth_1", AppWindowSceneType::depth))));
    EXPECT_TRUE(errors_.lines.isEmpty());
    // From the main window the request goes to the presentation bridge,
    // which does nothing while no board has registered with it.
    EXPECT_TRUE(run(command, Value::map()));
    EXPECT_TRUE(errors_.lines.isEmpty());
  }
}

TEST_F(WindowChartCommandsTest, AutomaticTradingFlipsUnlessPressedInAnotherKindOfWindow) {
  QTemporaryDir root;
  ScopedAppSupportRoot scopedRoot(root.path());
  auto& config = ServiceRegistry::instance().put(std::make_unique<ConfigService>());
  ASSERT_TRUE(config.autoTradingEnabled().current());

  EXPECT_TRUE(run("chart.auto_trading.toggle", Value::map()));
  EXPECT_FALSE(config.autoTradingEnabled().current());
  EXPECT_TRUE(QFile::exists(config.configTomlPath()));
  EXPECT_TRUE(run("chart.auto_trading.toggle", inChartWindow()));
  EXPECT_TRUE(config.autoTradingEnabled().current());
  EXPECT_TRUE(run("chart.auto_trading.toggle", argumentsFor(windowEntry("settings_1", AppWindowSceneType::settings))));
  EXPECT_TRUE(config.autoTradingEnabled().current());
  ServiceRegistry::instance().reset();
}

// The home board's active panel: the panel with the active key, else the
// last one; none on an empty board.
class ActiveHomeChartWindow : public ::testing::Test {
 protected:
  void SetUp() override { ServiceRegistry::instance().reset(); }
  void TearDown() override { ServiceRegistry::instance().reset(); }
};

TEST_F(ActiveHomeChartWindow, PicksThePanelWithTheActiveKeyElseTheLast) {
  ChartSettingsScope settings;
  const auto btcPanel = chartPanel("BTCUSDT"), ethPanel = chartPanel("ETHUSDT"), solPanel = chartPanel("SOLUSDT", "Spot");
  ChartWindowModel &btc = *btcPanel, &eth = *ethPanel, &sol = *solPanel;
  const std::vector<ChartWindowModel*> board{&btc, &eth, &sol};
  EXPECT_EQ(homeChartWindowKey(eth), "Futures_ETHUSDT_15m_USDT");
  struct Case {
    std::vector<ChartWindowModel*> panels;
    QString activeKey;
    ChartWindowModel* expected;
  };
  const std::vector<Case> cases{
      {board, "Futures_ETHUSDT_15m_USDT", &eth},
      {board, "Futures_BTCUSDT_15m_USDT", &btc},
      {board, "", &sol},
      {board, "Futures_XRPUSDT_15m_USDT", &sol},
      {{}, "Futures_ETHUSDT_15m_USDT", nullptr},
      {{}, "", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.activeKey.toStdString());
    EXPECT_EQ(activeHomeChartWindow(c.panels, c.activeKey), c.expected);
  }
  const ChartShortcutTarget target = chartTargetFromHomePanel(eth);
  EXPECT_EQ(target.chartWindowKey, "Futures_ETHUSDT_15m_USDT");
  EXPECT_EQ(target.windowId, std::nullopt);
  EXPECT_EQ(target.chart, &eth);
}

TEST_F(WindowChartCommandsTest, ADetachedWindowsTargetCarriesItsWindowId) {
  const std::optional<ChartShortcutTarget> target = chartTargetFor(CommandContext{&context_, inChartWindow()});
  ASSERT_TRUE(target);
  EXPECT_EQ(target->symbol, "BTCUSDT");
  EXPECT_EQ(target->marketType, "Futures");
  EXPECT_EQ(target->mode, "USDT");
  EXPECT_EQ(target->interval, "15m");
  EXPECT_EQ(target->windowId, "chart_1");
  EXPECT_EQ(target->chartWindowKey, std::nullopt);
  EXPECT_EQ(target->chart, chart_.get());
}

}  // namespace
}  // namespace kw
