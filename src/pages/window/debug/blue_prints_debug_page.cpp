#include "pages/window/debug/blue_prints_debug_page.h"

#include "kit/components/window_chart_style_bar.h"
#include "pages/window/backtest/view/strategy_run_chart_style_buttons.h"
#include "pages/window/backtest/view/strategy_run_settings_panel.h"
#include "pages/window/backtest/view/strategy_run_workspace.h"
#include "pages/window/debug/controller/blue_prints_debug_controller.h"
#include "pages/window/debug/view/blue_prints_debug_chart_area.h"
#include "pages/window/debug/view/blue_prints_debug_panels.h"
#include "pages/window/debug/view/blue_prints_debug_run_settings.h"
#include "pages/window/debug/view/blue_prints_debug_timeline_ruler.h"
#include "pages/window/debug/view/blue_prints_debug_toolbar.h"

#include <QVBoxLayout>

namespace kw {

BluePrintsDebugPage::BluePrintsDebugPage(BluePrintsDebugController& controller, std::function<void()> onClose,
                                         QWidget* parent)
    : StrategyRunPage([&controller](QObject* context) { controller.setWindowContext(context); }, std::move(onClose),
                      parent),
      controller_(controller) {
  windowBar_ = buildWindowBar(windowTitle(controller_));
  toolbar_ = new BluePrintsDebugToolbar(controller_, buildChartStyleActions(controller_), this);
  parameters_ = new StrategyRunSettingsPanel(debugRunSettings(controller_));
  BluePrintsDebugController* owner = &controller_;
  workspace_ = new StrategyRunWorkspace(
      parameters_, buildDebugContent(), controller_.parametersPanelWidth(),
      [owner](double width) { owner->setParametersPanelWidth(width); }, this);
  layOutFrame(windowBar_, toolbar_, workspace_);
}

BluePrintsDebugPage::~BluePrintsDebugPage() = default;

QWidget* BluePrintsDebugPage::buildDebugContent() {
  auto* content = new QWidget;
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  // The chart over the ruler, which spans the chart's width.
  auto* chartAndTimeline = new QWidget(content);
  auto* stack = new QVBoxLayout(chartAndTimeline);
  stack->setContentsMargins(0, 0, 0, 0);
  stack->setSpacing(0);
  chartArea_ = new BluePrintsDebugChartArea(controller_, chartAndTimeline);
  ruler_ = new BluePrintsDebugTimelineRuler(controller_, chartAndTimeline);
  stack->addWidget(chartArea_, 1);
  stack->addWidget(ruler_);
  tabStrip_ = new BluePrintsDebugTabStrip(controller_, content);
  tabContent_ = new BluePrintsDebugTabContent(controller_, content);
  column->addWidget(chartAndTimeline, kChartStretch);
  column->addWidget(tabStrip_);
  column->addWidget(tabContent_, kTabsStretch);
  return content;
}

QString BluePrintsDebugPage::windowTitle(const BluePrintsDebugController& controller) {
  return runWindowTitle(controller.blueprintName(), controller.args().symbol);
}

StrategyRunChartStyleButtons* BluePrintsDebugPage::buildChartStyleActions(BluePrintsDebugController& controller,
                                                                          QWidget* parent) {
  BluePrintsDebugController* owner = &controller;
  return new StrategyRunChartStyleButtons(
      controller.chartStyle(), [owner](ChartStyle style) { owner->changeChartStyle(style); }, parent);
}

AppWindowOpenRequest BluePrintsDebugPage::windowRequest(const BackTestLaunch& launch) {
  return detail::strategyRunWindowRequest(AppWindowSceneType::debug, QStringLiteral("blueprint_debug"), kMinSize,
                                          kInitialSize, launch);
}

QCoro::Task<void> BluePrintsDebugPage::openWindow(BackTestLaunch launch) {
  auto open = detail::openReplacingWindowsOfScene(windowRequest(launch),
                                                  QStringLiteral("blueprint_debug_window_manager_not_registered"));
  co_await std::move(open);
}

}  // namespace kw
