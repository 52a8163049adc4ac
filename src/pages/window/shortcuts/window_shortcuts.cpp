#include "pages/window/shortcuts/window_shortcuts.h"

#include "kit/components/chart/chart_context_menu.h"
#include "kit/components/chart/chart_window_openers.h"
#include "kit/components/chart_indicator_option.h"
#include "common/i18n/translation.h"
#include "common/utils/app_alert_dialog.h"
#include "services/settings/config_service.h"
#include "shell/shortcuts/app_shortcut_host.h"
#include "shell/shortcuts/command_service.h"
#include "shell/shortcuts/shortcut_service.h"
#include "trading/presentation/home_presentation_bridge_service.h"
#include "foundation/async.h"
#include "pages/window/shortcuts/blueprint_toolbar_shortcut_bridge.h"
#include "pages/window/chart/chart_window_panel.h"
#include "pages/window/shortcuts/chart_shortcut_target.h"
#include "pages/window/shortcuts/futures_position_shortcut_bridge.h"
#include "pages/window/shortcuts/market_price_shortcut_bridge.h"
#include "pages/window/shortcuts/my_blueprint_shortcut_bridge.h"
#include "pages/window/shortcuts/resource_management_shortcut_bridge.h"
#include "pages/window/shortcuts/window_shortcut_scopes.h"

namespace kw {
namespace {

// One step in and one step out cancel each other.
constexpr double kChartZoomStep = 1.1;

const QString kMeasureTool = QStringLiteral("Measure");


// --- Commands with handlers of their own ------------------------------------------------

using TargetHandler = QCoro::Task<void> (*)(CommandContext, ChartShortcutTarget);

QCoro::Task<void> runOnChartTarget(TargetHandler handler, CommandContext context) {
  std::optional<ChartShortcutTarget> target = chartTargetFor(context);
  if (!target) co_return;
  ChartShortcutTarget chart = std::move(*target);
  co_await handler(std::move(context), std::move(chart));
}

CommandDefinition chartCommand(const QString& id, TargetHandler handler) {
  return CommandDefinition{
      id, [handler](CommandContext context) { return runOnChartTarget(handler, std::move(context)); }, {}};
}

CommandDefinition plainCommand(const QString& id, CommandDefinition::Handler handler) {
  return CommandDefinition{id, std::move(handler), {}};
}

// A chart window's entry, or none; any other window's entry says "not here".
bool carriesNonChartWindow(const CommandContext& context) {
  const std::optional<AppWindowEntry> entry = windowEntryFrom(context.arguments);
  return entry && entry->scene() != AppWindowSceneType::chart;
}

QCoro::Task<void> createOrder(CommandContext context, ChartShortcutTarget target) {
  const std::shared_ptr<ChartWindowOpeners> openers = ChartWindowOpeners::current();
  auto showCreateOrderTask = openers->showCreateOrder(context.buildContext, &target.chart->lastPrice(),
                                                      chartWindowOpenerSymbol(*target.chart));
  co_await std::move(showCreateOrderTask);
}

QCoro::Task<void> openDepth(CommandContext context, ChartShortcutTarget target) {
  const std::shared_ptr<ChartWindowOpeners> openers = ChartWindowOpeners::current();
  auto showDepthTask = openers->showDepth(context.buildContext, chartWindowOpenerSymbol(*target.chart));
  co_await std::move(showDepthTask);
}

QCoro::Task<void> mountBlueprint(CommandContext context, ChartShortcutTarget target) {
  const std::shared_ptr<ChartWindowOpeners> openers = ChartWindowOpeners::current();
  auto showMountBlueprintTask =
      openers->showMountBlueprint(context.buildContext, chartWindowOpenerSymbol(*target.chart), target.interval,
                                  target.chartWindowKey, target.windowId);
  co_await std::move(showMountBlueprintTask);
}

QCoro::Task<void> toggleQuickTrade(CommandContext, ChartShortcutTarget target) {
  target.chart->toggleQuickTrade();
  co_return;
}

QCoro::Task<void> pointerMouse(CommandContext, ChartShortcutTarget target) {
  target.chart->pointerMode().set(ChartPointerMode::mouse);
  co_return;
}

QCoro::Task<void> pointerCrosshair(CommandContext, ChartShortcutTarget target) {
  target.chart->pointerMode().set(ChartPointerMode::crosshair);
  co_return;
}

QCoro::Task<void> toggleMeasure(CommandContext, ChartShortcutTarget target) {
  ChartWindowModel& chart = *target.chart;
  if (chart.activeToolName().current() == kMeasureTool) {
    chart.clearTool();
    chart.activeToolName().set(QString());
  } else {
    chart.armMeasureTool();
    chart.activeToolName().set(kMeasureTool);
  }
  co_return;
}

QCoro::Task<void> clearDrawings(CommandContext, ChartShortcutTarget target) {
  ChartWindowModel& chart = *target.chart;
  chart.clearDrawings();
  chart.clearTool();
  chart.activeToolName().set(QString());
  co_return;
}

QCoro::Task<void> zoomIn(CommandContext, ChartShortcutTarget target) {
  target.chart->zoomIn(kChartZoomStep);
  co_return;
}

QCoro::Task<void> zoomOut(CommandContext, ChartShortcutTarget target) {
  target.chart->zoomOut(1.0 / kChartZoomStep);
  co_return;
}

QCoro::Task<void> toggleGrid(CommandContext, ChartShortcutTarget target) {
  target.chart->toggleGrid();
  co_return;
}

QCoro::Task<void> toggleVolume(CommandContext context, ChartShortcutTarget target) {
  const std::optional<ChartIndicatorOption> volume = chartIndicatorOptionFor(QStringLiteral("VolumeRenderer"));
  if (!volume) co_return;
  toggleChartIndicatorByList(target.chart->indicators(), chartIndicatorLimitAlert(context.buildContext), *volume);
}

QCoro::Task<void> toggleOrderLines(CommandContext, ChartShortcutTarget target) {
  target.chart->toggleTradeLines();
  co_return;
}

QCoro::Task<void> arrangeHomeBoard(CommandContext context, bool inColumns) {
  if (windowEntryFrom(context.arguments) || !isRegistered<HomePresentationBridgeService>()) co_return;
  auto& bridge = find<HomePresentationBridgeService>();
  if (inColumns) {
    bridge.requestColumnArrangeWindows();
  } else {
    bridge.requestArrangeWindows();
  }
  co_return;
}

QCoro::Task<void> moveToLatest(CommandContext, ChartShortcutTarget target) {
  target.chart->resetToEnd();
  co_return;
}

QCoro::Task<void> toggleAutoTrading(CommandContext context) {
  if (carriesNonChartWindow(context)) co_return;
  ConfigService& config = ConfigService::to();
  const bool next = !config.autoTradingEnabled().current();
  co_await config.updateAutoTradingEnabled(next);
}

QCoro::Task<void> openIndicators(CommandContext context, ChartShortcutTarget target) {
  ObservableList<ChartIndicator>* indicators = &target.chart->indicators();
  const std::function<void()> onLimit = chartIndicatorLimitAlert(context.buildContext);
  auto toggle = [indicators, onLimit](const ChartIndicatorOption& option) {
    toggleChartIndicatorByList(*indicators, onLimit, option);
  };
  const std::shared_ptr<ChartWindowOpeners> openers = ChartWindowOpeners::current();
  co_await openers->showIndicators(context.buildContext, indicators, std::move(toggle));
}

QCoro::Task<void> refreshChart(CommandContext, ChartShortcutTarget target) {
  const std::function<QCoro::Task<void>()> refresh = target.refresh;
  co_await refresh();
}

QCoro::Task<void> saveChartImage(CommandContext, ChartShortcutTarget target) {
  auto saveChartAsImageByContextTask =
      ChartContextMenuService::saveChartAsImageByContext(target.chart->chartBoundary(), target.symbol);
  co_await std::move(saveChartAsImageByContextTask);
}

QCoro::Task<void> openChartSettings(CommandContext) {
  const std::shared_ptr<ChartWindowOpeners> openers = ChartWindowOpeners::current();
  auto openSettingsTask = openers->openSettings(tr(QStringLiteral("settings")), ChartWindowOpeners::kChartSettingsTab);
  co_await std::move(openSettingsTask);
}

// --- Bridged commands -------------------------------------------------------------------

template <class Bridge>
CommandDefinition bridgeCommand(const QString& id) {
  return CommandDefinition{id, [id](CommandContext) { return Bridge::execute(id); },
                           [id](const CommandContext&) { return Bridge::canExecute(id); }};
}

// --- The table --------------------------------------------------------------------------

struct TableRow {
  CommandDefinition command;
  ShortcutScope scope;
  Qt::Key key;
  bool shift = false;
  bool alt = false;
  bool bareKey = false;  // the key alone on every platform, no modifier
};

constexpr bool kShift = true;
constexpr bool kAlt = true;

std::vector<TableRow> windowCommandTable() {
  const ShortcutScope global = WindowShortcutScopes::global();
  const ShortcutScope chart = WindowShortcutScopes::chart();
  const ShortcutScope resources = WindowShortcutScopes::resourceManagement();
  const ShortcutScope page = WindowShortcutScopes::page();
  const ShortcutScope myBlueprint = WindowShortcutScopes::myBlueprint();
  const ShortcutScope marketPrice = WindowShortcutScopes::marketPrice();
  const ShortcutScope toolbar = WindowShortcutScopes::blueprintToolbar();
  using RM = ResourceManagementShortcutBridge;
  using FP = FuturesPositionShortcutBridge;
  using MB = MyBlueprintShortcutBridge;
  using MP = MarketPriceShortcutBridge;
  using BT = BlueprintToolbarShortcutBridge;
  const auto s = [](const char* id) { return QString::fromLatin1(id); };

  return {
      {chartCommand(s("order.create"), createOrder), global, Qt::Key_N},
      {chartCommand(s("chart.depth.open"), openDepth), chart, Qt::Key_D},
      {chartCommand(s("chart.blueprint.mount"), mountBlueprint), chart, Qt::Key_B, kShift},
      {chartCommand(s("chart.quick_trade.toggle"), toggleQuickTrade), chart, Qt::Key_T, kShift},
      {chartCommand(s("chart.pointer.mouse"), pointerMouse), chart, Qt::Key_1},
      {chartCommand(s("chart.pointer.crosshair"), pointerCrosshair), chart, Qt::Key_2},
      {chartCommand(s("chart.tool.measure"), toggleMeasure), chart, Qt::Key_M, kShift},
      {chartCommand(s("chart.drawings.clear"), clearDrawings), chart, Qt::Key_X, kShift},
      {chartCommand(s("chart.zoom_in"), zoomIn), chart, Qt::Key_Equal},
      {chartCommand(s("chart.zoom_out"), zoomOut), chart, Qt::Key_Minus},
      {chartCommand(s("chart.grid.toggle"), toggleGrid), chart, Qt::Key_G},
      {chartCommand(s("chart.volume.toggle"), toggleVolume), chart, Qt::Key_V, kShift},
      {chartCommand(s("chart.order_lines.toggle"), toggleOrderLines), chart, Qt::Key_O, kShift},
      {plainCommand(s("chart.arrange.grid"),
                    [](CommandContext c) { return arrangeHomeBoard(std::move(c), false); }),
       chart, Qt::Key_G, false, kAlt},
      {plainCommand(s("chart.arrange.column"),
                    [](CommandContext c) { return arrangeHomeBoard(std::move(c), true); }),
       chart, Qt::Key_C, false, kAlt},
      {chartCommand(s("chart.move_to_latest"), moveToLatest), chart, Qt::Key_L, kShift},
      {plainCommand(s("chart.auto_trading.toggle"), toggleAutoTrading), chart, Qt::Key_A, kShift},
      {chartCommand(s("chart.indicators"), openIndicators), chart, Qt::Key_I},
      {chartCommand(s("chart.refresh"), refreshChart), chart, Qt::Key_R},
      {chartCommand(s("chart.image.save"), saveChartImage), chart, Qt::Key_S},
      {plainCommand(s("chart.settings"), openChartSettings), chart, Qt::Key_Comma},

      {bridgeCommand<RM>(s("resource.blueprint.import")), resources, Qt::Key_I, kShift},
      {bridgeCommand<RM>(s("resource.blueprint.backtest")), resources, Qt::Key_B, false, kAlt},
      {bridgeCommand<RM>(s("resource.blueprint.mount")), resources, Qt::Key_B, kShift},
      {bridgeCommand<RM>(s("resource.blueprint.rename")), resources, Qt::Key_R, kShift},
      {bridgeCommand<RM>(s("resource.blueprint.export")), resources, Qt::Key_E, kShift},
      {bridgeCommand<RM>(s("resource.delete")), resources, Qt::Key_Delete, false, false, true},
      {bridgeCommand<RM>(s("resource.blueprint_mount.toggle")), resources, Qt::Key_Return},
      {bridgeCommand<RM>(s("resource.blueprint_mount.reload")), resources, Qt::Key_R, false, kAlt},
      {bridgeCommand<RM>(s("resource.blueprint_mount.edit")), resources, Qt::Key_E, false, kAlt},

      {bridgeCommand<FP>(s("futures.position.close_all")), page, Qt::Key_C, kShift},
      {bridgeCommand<FP>(s("futures.position.partial_close")), page, Qt::Key_P, kShift},
      {bridgeCommand<FP>(s("futures.position.tp_sl")), page, Qt::Key_S, kShift},
      {bridgeCommand<FP>(s("futures.position.depth.open")), page, Qt::Key_D},
      {bridgeCommand<FP>(s("futures.position.chart.view")), page, Qt::Key_K, kShift},

      {bridgeCommand<MB>(s("my_blueprint.create")), myBlueprint, Qt::Key_N, kShift},
      {bridgeCommand<MB>(s("my_blueprint.import")), myBlueprint, Qt::Key_I, kShift},
      {bridgeCommand<MB>(s("my_blueprint.export")), myBlueprint, Qt::Key_E, kShift},
      {bridgeCommand<MB>(s("my_blueprint.backtest")), myBlueprint, Qt::Key_B, false, kAlt},
      {bridgeCommand<MB>(s("my_blueprint.debug")), myBlueprint, Qt::Key_D, false, kAlt},
      {bridgeCommand<MB>(s("my_blueprint.mount")), myBlueprint, Qt::Key_B, kShift},
      {bridgeCommand<MB>(s("my_blueprint.rename")), myBlueprint, Qt::Key_R, kShift},
      {bridgeCommand<MB>(s("my_blueprint.delete")), myBlueprint, Qt::Key_Delete, false, false, true},

      {bridgeCommand<MP>(s("market_price.chart.open")), marketPrice, Qt::Key_K, kShift},
      {bridgeCommand<MP>(s("market_price.depth.open")), marketPrice, Qt::Key_D},
      {bridgeCommand<MP>(s("market_price.favorite.toggle")), marketPrice, Qt::Key_F, kShift},
      {bridgeCommand<MP>(s("market_price.sort.price")), marketPrice, Qt::Key_P, false, kAlt},
      {bridgeCommand<MP>(s("market_price.sort.change")), marketPrice, Qt::Key_R, false, kAlt},
      {bridgeCommand<MP>(s("market_price.sort.volume")), marketPrice, Qt::Key_V, false, kAlt},

      {bridgeCommand<BT>(s("blueprint.toolbar.new")), toolbar, Qt::Key_N, false, kAlt},
      {bridgeCommand<BT>(s("blueprint.toolbar.open")), toolbar, Qt::Key_O, false, kAlt},
      {bridgeCommand<BT>(s("blueprint.toolbar.save")), toolbar, Qt::Key_S},
      {bridgeCommand<BT>(s("blueprint.toolbar.background_board.toggle")), toolbar, Qt::Key_B, false, kAlt},
      {bridgeCommand<BT>(s("blueprint.toolbar.zoom_in")), toolbar, Qt::Key_Equal, false, kAlt},
      {bridgeCommand<BT>(s("blueprint.toolbar.zoom_reset")), toolbar, Qt::Key_0, false, kAlt},
      {bridgeCommand<BT>(s("blueprint.toolbar.zoom_out")), toolbar, Qt::Key_Minus, false, kAlt},
      {bridgeCommand<BT>(s("blueprint.toolbar.backtest.toggle")), toolbar, Qt::Key_Return, false, kAlt},
      {bridgeCommand<BT>(s("blueprint.toolbar.debug.open")), toolbar, Qt::Key_J, false, kAlt},
      {bridgeCommand<BT>(s("blueprint.toolbar.group.exit")), toolbar, Qt::Key_U, false, kAlt},
  };
}

ShortcutDefinition shortcutFor(const TableRow& row) {
  const QString& commandId = row.command.id;
  const QString shortcutId = commandId + QStringLiteral(".shortcut");
  if (!row.bareKey) {
    return ShortcutDefinition::primary(commandId, shortcutId, row.key,
                                       {.shift = row.shift, .alt = row.alt, .scope = row.scope});
  }
  const SingleActivator bare{row.key};
  ShortcutDefinition d;
  d.id = shortcutId;
  d.commandId = commandId;
  d.scope = row.scope;
  d.enabled = true;
  d.activators = {{AppShortcutPlatform::macos, bare},
                  {AppShortcutPlatform::windows, bare},
                  {AppShortcutPlatform::linux, bare}};
  return d;
}

}  // namespace

std::vector<CommandDefinition> windowCommandDefinitions() {
  std::vector<CommandDefinition> commands;
  for (TableRow& row : windowCommandTable()) commands.push_back(std::move(row.command));
  return commands;
}

std::vector<ShortcutDefinition> windowShortcutDefinitions() {
  std::vector<ShortcutDefinition> shortcuts;
  for (const TableRow& row : windowCommandTable()) shortcuts.push_back(shortcutFor(row));
  return shortcuts;
}

void registerWindowShortcuts() {
  if (!isRegistered<CommandService>() || !isRegistered<ShortcutService>()) return;
  CommandService::to().registerCommands(windowCommandDefinitions());
  ShortcutService::to().registerShortcuts(windowShortcutDefinitions());
}

AppShortcutHost* chartWindowShortcutHost(QWidget* page, const AppWindowEntry& entry, QWidget* parent) {
  return new AppShortcutHost(page, WindowShortcutScopes::withGlobal(WindowShortcutScopes::chart()),
                             Value::object({{QStringLiteral("windowEntry"), entry.toArgument()}}), parent);
}

}  // namespace kw
