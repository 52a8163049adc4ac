#include "kit/components/chart/tools_bar/chart_tools_bar.h"

#include "kit/components/chart/chart_context_menu.h"

#include <memory>

namespace kw {

ChartToolsBar::ChartToolsBar(ChartToolsBarOptions options) : options_(std::move(options)) {}

ChartToolsBarCore* ChartToolsBar::build(QWidget* parent) const {
  return new ChartToolsBarCore(
      {.pointerMode = options_.pointerMode,
       // One copy of the bar's options for the strip's life,
       // not one per slot rebuild.
       .contextResolver = [bar = std::make_shared<const ChartToolsBar>(*this)] { return bar->resolveHomeContext(); },
       .contextChanged = options_.activeWindowChanged,
       .openIndicators = options_.openIndicators},
      parent);
}

std::optional<ChartToolsBarContext> ChartToolsBar::resolveHomeContext() const {
  std::optional<ChartPanel> panel = options_.resolveActiveWindow ? options_.resolveActiveWindow() : std::nullopt;
  if (!panel || panel->state.gone()) return std::nullopt;
  const auto state = std::make_shared<const ChartPanelState>(std::move(panel->state));
  const ChartPanelActions& actions = panel->actions;
  // A tap may come after the board disposed the panel it was built for.
  const auto onPanel = [state](std::function<void()> act) {
    return [state, act = std::move(act)] {
      if (act && !state->gone()) act();
    };
  };
  ChartToolsBarContext context{.activeToolName = state->activeToolName,
                               .lastToolByGroup = state->lastToolByGroup,
                               .chartController = state->chartController,
                               .drawingController = state->drawingController,
                               .indicators = state->indicators,
                               .chartStyle = state->chartStyle};
  context.getChartStyle = [style = state->chartStyle] { return style->current(); };
  context.onChartStyleChanged = [state, select = actions.setChartStyle](ChartStyle style) {
    if (select && !state->gone()) select(style);
  };
  context.getInterval = [interval = state->interval] { return interval; };
  context.onRefresh = onPanel(actions.refresh);
  context.onIntervalChanged = [state, change = actions.changeInterval](const QString& interval) {
    if (change && !state->gone()) change(interval);
  };
  context.onCreateOrder = [state] {
    if (!state->gone()) ChartContextMenuService::openCreateOrder(*state);
  };
  context.onGridArrange = options_.onGridArrange;
  context.onColumnArrange = options_.onColumnArrange;
  // Without a context to warn in, a toggle does nothing.
  context.onToggleIndicator = [state](const ChartIndicatorOption& option) {
    if (!state->gone() && ChartContextMenuService::alertContext()) {
      ChartContextMenuService::togglePanelIndicator(*state, option);
    }
  };
  return context;
}

}  // namespace kw
