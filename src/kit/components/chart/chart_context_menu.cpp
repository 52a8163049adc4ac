#include "kit/components/chart/chart_context_menu.h"

#include "common/i18n/translation.h"
#include "foundation/async.h"
#include "foundation/service_registry.h"
#include "jov_view_chart/core/jov_chart_controller.h"
#include "kit/components/chart/chart_window_openers.h"
#include "kit/components/chart/tools_bar/chart_style_menu_icon.h"
#include "kit/components/chart/tools_bar/chart_tools_bar_options.h"
#include "kit/widgets/menus/context_menu_host.h"
#include "shell/shortcuts/shortcut_hint_service.h"

#include <algorithm>

namespace kw {
namespace {

constexpr double kRowIconSize = 13;

const QString kVolumeRenderer = QStringLiteral("VolumeRenderer");

// Both variants' rows: the values they show and what each row does.
struct MenuRows {
  ChartStyle chartStyle = ChartStyle::candles;
  QString interval;
  bool showGrid = false;
  bool showVolume = false;
  bool showTradeLines = false;
  // The detached window puts refresh at the head of the grid group.
  bool refreshOpensGridGroup = false;
  std::function<void()> newOrder, depth, mount, quickTrade, indicators, refresh, grid, volume, orderLine, zoomIn,
      zoomOut, scrollToEnd, saveImage, settings;
  std::function<void(ChartStyle)> selectChartStyle;
  std::function<void(const QString&)> selectInterval;
};

IconWidgetOptions rowIcon(const QString& assetPath) {
  return {.type = IconWidgetType::svg, .assetPath = assetPath, .size = kRowIconSize};
}

KitAction<> run(std::function<void()> action) {
  return [action = std::move(action)] {
    if (action) action();
  };
}

ContextMenuItem actionRow(const char* label, const char* id, const char* icon, QString shortcut,
                          std::function<void()> action) {
  return {.label = QString::fromLatin1(label),
          .id = QString::fromLatin1(id),
          .onTap = run(std::move(action)),
          .icon = rowIcon(QString::fromLatin1(icon)),
          .shortcut = std::move(shortcut)};
}

// A row whose leading icon is a check mark of its state.
ContextMenuItem checkRow(QString label, QString id, bool on, QString shortcut, std::function<void()> action) {
  return {.label = std::move(label),
          .id = std::move(id),
          .onTap = run(std::move(action)),
          .icon = rowIcon(QStringLiteral("assets/svg/check.svg")),
          .checkedIcon = rowIcon(QStringLiteral("assets/svg/checked.svg")),
          .isChecked = on,
          .shortcut = std::move(shortcut)};
}

std::vector<ContextMenuItem> chartStyleRows(const MenuRows& rows) {
  std::vector<ContextMenuItem> out;
  for (ChartStyle style : chartToolbarStyles()) {
    const QString icon = chartStyleIcon(style);
    const bool current = style == rows.chartStyle;
    out.push_back({.label = resolveChartStyleLabel(style),
                   .id = QStringLiteral("style_ChartStyle.") + enumName(style),
                   .onTap = run([select = rows.selectChartStyle, style] {
                     if (select) select(style);
                   }),
                   .leading = [icon, current] { return new ChartStyleMenuIcon(icon, current); }});
  }
  return out;
}

std::vector<ContextMenuItem> intervalRows(const MenuRows& rows) {
  std::vector<ContextMenuItem> out;
  for (const ChartIntervalOption& option : resolveChartIntervalOptions()) {
    out.push_back(checkRow(option.name, QStringLiteral("interval_") + option.value, option.value == rows.interval, {},
                           [select = rows.selectInterval, value = option.value] {
                             if (select) select(value);
                           }));
  }
  return out;
}

std::vector<ContextMenuItem> menuItems(const MenuRows& rows, QString (*label)(const QString&)) {
  const std::optional<QString> orderLabel = ShortcutHintService::commandLabel(QStringLiteral("order.create"));
  ContextMenuItem style{.label = resolveChartStyleLabel(rows.chartStyle),
                        .id = QStringLiteral("chart_style"),
                        .icon = rowIcon(chartStyleIcon(rows.chartStyle)),
                        .children = chartStyleRows(rows)};
  ContextMenuItem time{.label = QStringLiteral("timeframe"),
                       .id = QStringLiteral("time"),
                       .icon = rowIcon(QStringLiteral("assets/svg/time.svg")),
                       .children = intervalRows(rows)};
  ContextMenuItem refresh =
      actionRow("refresh", "refresh", "assets/svg/refresh.svg", label(QStringLiteral("chart.refresh")), rows.refresh);

  std::vector<ContextMenuItem> items{
      actionRow("new_order", "new_order", "assets/svg/new_order.svg", orderLabel.value_or(QString()), rows.newOrder),
      actionRow("trading_depth", "market_depth", "assets/svg/depth.svg", label(QStringLiteral("chart.depth.open")),
                rows.depth),
      actionRow("mount_blueprint", "mount_blueprint", "assets/svg/blueprint.svg",
                label(QStringLiteral("chart.blueprint.mount")), rows.mount),
      actionRow("click_trading", "check_trading", "assets/svg/order.svg",
                label(QStringLiteral("chart.quick_trade.toggle")), rows.quickTrade),
      actionRow("indicator", "indicators", "assets/svg/indicators.svg", label(QStringLiteral("chart.indicators")),
                rows.indicators),
      ContextMenuItem::divider(),
      std::move(style),
      std::move(time),
  };
  if (rows.refreshOpensGridGroup) {
    items.push_back(ContextMenuItem::divider());
    items.push_back(std::move(refresh));
  } else {
    items.push_back(std::move(refresh));
    items.push_back(ContextMenuItem::divider());
  }
  items.push_back(checkRow(QStringLiteral("grid"), QStringLiteral("grid"), rows.showGrid,
                           label(QStringLiteral("chart.grid.toggle")), rows.grid));
  items.push_back(checkRow(QStringLiteral("trading_volume"), QStringLiteral("volume"), rows.showVolume,
                           label(QStringLiteral("chart.volume.toggle")), rows.volume));
  items.push_back(checkRow(QStringLiteral("order_horizontal_line"), QStringLiteral("order_line"), rows.showTradeLines,
                           label(QStringLiteral("chart.order_lines.toggle")), rows.orderLine));
  items.push_back(ContextMenuItem::divider());
  items.push_back(
      actionRow("zoom_in", "zoom", "assets/svg/zoom.svg", label(QStringLiteral("chart.zoom_in")), rows.zoomIn));
  items.push_back(
      actionRow("zoom_out", "shrink", "assets/svg/shrink.svg", label(QStringLiteral("chart.zoom_out")), rows.zoomOut));
  items.push_back(actionRow("scroll_to_end", "move_beginning", "assets/svg/move_beginning.svg",
                            label(QStringLiteral("chart.move_to_latest")), rows.scrollToEnd));
  items.push_back(ContextMenuItem::divider());
  items.push_back(actionRow("save_as_image", "save_image", "assets/svg/images.svg",
                            label(QStringLiteral("chart.image.save")), rows.saveImage));
  items.push_back(actionRow("settings", "settings", "assets/svg/settings.svg", label(QStringLiteral("chart.settings")),
                            rows.settings));
  return items;
}

bool holdsVolume(const ObservableList<ChartIndicator>& indicators) {
  const std::vector<ChartIndicator>& items = indicators.items();
  return std::any_of(items.begin(), items.end(),
                     [](const ChartIndicator& i) { return i.rendererType == kVolumeRenderer; });
}

// Runs an opener later; its failure (a window that is not built yet) goes
// to the application's error handler like any detached task.
void open(QCoro::Task<void> opening) { spawn(std::move(opening)); }

std::function<void()> openSettings() {
  return [] {
    const std::shared_ptr<ChartWindowOpeners> openers = ChartWindowOpeners::current();
    open(openers->openSettings(tr(QStringLiteral("settings")), ChartWindowOpeners::kChartSettingsTab));
  };
}

void showMenu(ContextMenuHost* host, QPoint globalPosition, std::vector<ContextMenuItem> items) {
  spawn(host->showAt(globalPosition, std::move(items)));
}

}  // namespace

void ChartContextMenuService::openCreateOrder(const ChartPanelState& panel) {
  QObject* context = ServiceRegistry::instance().navigatorContext();
  if (!context) return;
  const std::shared_ptr<ChartWindowOpeners> openers = ChartWindowOpeners::current();
  open(openers->showCreateOrder(context, panel.lastPrice, panel.symbol));
}

void ChartContextMenuService::togglePanelIndicator(const ChartPanelState& panel, const ChartIndicatorOption& option) {
  toggleChartIndicatorByList(*panel.indicators, fourIndicatorLimit, option);
}

void ChartContextMenuService::fourIndicatorLimit() {
  if (QObject* context = alertContext()) chartIndicatorLimitAlert(context)();
}

QString ChartContextMenuService::chartShortcutLabel(const QString& commandId) {
  return ShortcutHintService::commandLabel(commandId, std::vector<ShortcutScope>{chartShortcutScope()})
      .value_or(QString());
}

std::vector<ContextMenuItem> ChartContextMenuService::boardMenuItems(ChartPanel panel) {
  const auto state = std::make_shared<const ChartPanelState>(std::move(panel.state));
  const ChartPanelActions& actions = panel.actions;
  // A panel the board disposed while its menu was open is left alone.
  const auto onPanel = [state](std::function<void(const ChartPanelState&)> act) -> std::function<void()> {
    return [state, act = std::move(act)] {
      if (!state->gone()) act(*state);
    };
  };
  const auto runOnPanel = [onPanel](std::function<void()> act) {
    return onPanel([act = std::move(act)](const ChartPanelState&) {
      if (act) act();
    });
  };
  MenuRows rows;
  rows.chartStyle = state->chartStyle->current();
  rows.interval = state->interval;
  rows.showGrid = state->showGrid;
  rows.showVolume = holdsVolume(*state->indicators);
  rows.showTradeLines = state->showTradeLines;
  rows.newOrder = onPanel(openCreateOrder);
  rows.depth = onPanel([](const ChartPanelState& p) {
    QObject* context = ServiceRegistry::instance().navigatorContext();
    if (!context) return;
    const std::shared_ptr<ChartWindowOpeners> openers = ChartWindowOpeners::current();
    open(openers->showDepth(context, p.symbol));
  });
  rows.mount = actions.mountBlueprint;
  rows.quickTrade = runOnPanel(actions.toggleQuickTrade);
  rows.indicators = onPanel([state](const ChartPanelState& p) {
    QObject* context = alertContext();
    if (!context) return;
    const std::shared_ptr<ChartWindowOpeners> openers = ChartWindowOpeners::current();
    open(openers->showIndicators(
        context, p.indicators, [state](const ChartIndicatorOption& option) { togglePanelIndicator(*state, option); }));
  });
  rows.selectChartStyle = [state, select = actions.setChartStyle](ChartStyle style) {
    if (select && !state->gone()) select(style);
  };
  rows.selectInterval = [state, change = actions.changeInterval](const QString& value) {
    if (change && !state->gone()) change(value);
  };
  rows.refresh = runOnPanel(actions.refresh);
  rows.grid = runOnPanel(actions.toggleGrid);
  rows.volume = onPanel([](const ChartPanelState& p) {
    if (const std::optional<ChartIndicatorOption> volume = chartIndicatorOptionFor(kVolumeRenderer)) {
      togglePanelIndicator(p, *volume);
    }
  });
  rows.orderLine = runOnPanel(actions.toggleTradeLines);
  rows.zoomIn = onPanel([](const ChartPanelState& p) { p.chartController->zoomIn(); });
  rows.zoomOut = onPanel([](const ChartPanelState& p) { p.chartController->zoomOut(); });
  rows.scrollToEnd = onPanel([](const ChartPanelState& p) { p.chartController->resetToEnd(); });
  rows.saveImage = onPanel([](const ChartPanelState& p) { spawn(saveChartAsImage(p)); });
  rows.settings = openSettings();
  return menuItems(rows, [](const QString& id) { return chartShortcutLabel(id); });
}

std::vector<ContextMenuItem> ChartContextMenuService::standaloneMenuItems(ChartStyle chartStyle, QObject* windowContext,
                                                                          ObservableValue<double>* currentPrice,
                                                                          ObservableList<ChartIndicator>& indicators,
                                                                          const QString& interval,
                                                                          StandaloneChartMenuArgs args) {
  QPointer<QObject> context = windowContext;
  ObservableList<ChartIndicator>* list = &indicators;
  const ChartWindowOpenerSymbol chart{args.symbol, args.marketType, args.mode, args.prefix, args.suffix};
  MenuRows rows;
  rows.chartStyle = chartStyle;
  rows.interval = interval;
  rows.showGrid = args.showGrid;
  rows.showVolume = holdsVolume(indicators);
  rows.showTradeLines = args.showTradeLines;
  rows.refreshOpensGridGroup = true;
  rows.newOrder = [context, currentPrice, chart] {
    const std::shared_ptr<ChartWindowOpeners> openers = ChartWindowOpeners::current();
    open(openers->showCreateOrder(context.data(), currentPrice, chart));
  };
  rows.depth = args.openDepth;
  rows.mount = args.mountBlueprint;
  rows.quickTrade = args.toggleQuickTrade;
  rows.indicators = [context, list] {
    const std::shared_ptr<ChartWindowOpeners> openers = ChartWindowOpeners::current();
    open(openers->showIndicators(context.data(), list, [list](const ChartIndicatorOption& option) {
      toggleChartIndicatorByList(*list, fourIndicatorLimit, option);
    }));
  };
  rows.selectChartStyle = args.selectChartStyle;
  rows.selectInterval = args.selectInterval;
  rows.refresh = args.refresh;
  rows.grid = args.toggleGrid;
  rows.volume = [list] {
    if (const std::optional<ChartIndicatorOption> volume = chartIndicatorOptionFor(kVolumeRenderer)) {
      toggleChartIndicatorByList(*list, fourIndicatorLimit, *volume);
    }
  };
  rows.orderLine = args.toggleTradeLines;
  rows.zoomIn = args.zoomIn;
  rows.zoomOut = args.zoomOut;
  rows.scrollToEnd = args.scrollToEnd;
  rows.saveImage = args.saveImage;
  rows.settings = openSettings();
  return menuItems(rows, [](const QString& id) { return chartShortcutLabel(id); });
}

void ChartContextMenuService::showForChart(QPoint globalPosition, ContextMenuHost* host, ChartPanel panel) {
  if (!host) return;
  showMenu(host, globalPosition, boardMenuItems(std::move(panel)));
}

void ChartContextMenuService::showForStandaloneChart(ChartStyle chartStyle, QObject* windowContext,
                                                     ObservableValue<double>* currentPrice, QPoint globalPosition,
                                                     ObservableList<ChartIndicator>& indicators,
                                                     const QString& interval, StandaloneChartMenuArgs args) {
  ContextMenuHost* host = args.host;
  if (!host) return;
  showMenu(host, globalPosition,
           standaloneMenuItems(chartStyle, windowContext, currentPrice, indicators, interval, std::move(args)));
}

}  // namespace kw
