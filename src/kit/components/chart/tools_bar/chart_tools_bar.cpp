#include "kit/components/chart/tools_bar/chart_tools_bar.h"

#include "kit/components/chart/chart_context_menu_service.h"
#include "trading/chart_window_model.h"

#include <memory>

namespace kw {

ChartToolsBar::ChartToolsBar(ChartToolsBarOptions options) : options_(std::move(options)) {}

ChartToolsBarCore* ChartToolsBar::build(QWidget* parent) const {
  return new ChartToolsBarCore({.pointerMode = options_.pointerMode,
                                // One copy of the bar's options for the strip's life,
                                // not one per slot rebuild.
                                .contextResolver = [bar = std::make_shared<const ChartToolsBar>(*this)] {
                                  return bar->resolveHomeContext();
                                },
                                .contextChanged = options_.activeWindowChanged,
                                .openIndicators = options_.openIndicators},
                               parent);
}

std::optional<ChartToolsBarContext> ChartToolsBar::resolveHomeContext() const {
  ChartWindowModel* model = options_.resolveActiveWindow ? options_.resolveActiveWindow() : nullptr;
  if (!model || model->disposed()) return std::nullopt;
  // A tap may come after the board disposed the panel it was built for.
  const auto onModel = [model](std::function<void(ChartWindowModel&)> act) {
    return [model, act = std::move(act)] {
      if (!model->disposed()) act(*model);
    };
  };
  ChartToolsBarContext context{.activeToolName = &model->activeToolName(),
                               .lastToolByGroup = &model->lastToolByGroup(),
                               .chartController = &model->chartController(),
                               .drawingController = &model->drawingController(),
                               .indicators = &model->indicators(),
                               .chartStyle = &model->chartStyle()};
  context.getChartStyle = [model] { return model->chartStyle().current(); };
  context.onChartStyleChanged = [model](ChartStyle style) {
    if (!model->disposed()) ChartContextMenuService::setPanelChartStyle(*model, style);
  };
  context.getInterval = [model] { return model->interval(); };
  context.onRefresh = onModel([refresh = options_.onRefresh](ChartWindowModel& m) {
    if (refresh) refresh(m);
  });
  context.onIntervalChanged = [model, change = options_.onIntervalChanged](const QString& interval) {
    if (change && !model->disposed()) change(*model, interval);
  };
  context.onCreateOrder = onModel(ChartContextMenuService::openCreateOrder);
  context.onGridArrange = options_.onGridArrange;
  context.onColumnArrange = options_.onColumnArrange;
  // Without a context to warn in, a toggle does nothing.
  context.onToggleIndicator = [model](const ChartIndicatorOption& option) {
    if (!model->disposed() && ChartContextMenuService::alertContext()) {
      ChartContextMenuService::togglePanelIndicator(*model, option);
    }
  };
  return context;
}

}  // namespace kw
