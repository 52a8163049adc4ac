#include "pages/window/backtest/back_test_page.h"

#include "common/i18n/translation.h"
#include "foundation/errors.h"
#include "foundation/service_registry.h"
#include "kit/components/window_chart_style_bar.h"
#include "kit/style/kit_color.h"
#include "pages/window/backtest/controller/back_test_controller.h"
#include "pages/window/backtest/view/back_test_chart_area.h"
#include "pages/window/backtest/view/back_test_result_tabs.h"
#include "pages/window/backtest/view/back_test_toolbar.h"
#include "pages/window/backtest/view/strategy_run_chart_style_buttons.h"
#include "pages/window/backtest/view/strategy_run_settings_panel.h"
#include "pages/window/backtest/view/strategy_run_workspace.h"
#include "windowing/services/app_window_manager_service.h"

#include <QVBoxLayout>

#include <vector>

namespace kw {

Value BackTestLaunch::toWindowArguments() const {
  return Value::object({{QStringLiteral("blueprintId"), blueprintId},
                        {QStringLiteral("blueprintName"), blueprintName},
                        {QStringLiteral("symbol"), symbol},
                        {QStringLiteral("marketType"), marketType},
                        {QStringLiteral("contractMode"), contractMode},
                        {QStringLiteral("interval"), interval},
                        {QStringLiteral("startTimeMs"), Value(static_cast<long long>(startTimeMs))},
                        {QStringLiteral("endTimeMs"), Value(static_cast<long long>(endTimeMs))},
                        {QStringLiteral("initialCapital"), initialCapital},
                        {QStringLiteral("margin"), margin},
                        {QStringLiteral("leverage"), leverage},
                        {QStringLiteral("autoStart"), true}});
}

BackTestPage::BackTestPage(BackTestController& controller, std::function<void()> onClose, QWidget* parent)
    : StrategyRunPage([&controller](QObject* context) { controller.setWindowContext(context); }, std::move(onClose),
                      parent),
      controller_(controller) {
  windowBar_ = buildWindowBar(windowTitle(controller_));
  toolbar_ = new BackTestToolbar(controller_, buildChartStyleDropdown(controller_, nullptr), this);

  parameters_ = new StrategyRunSettingsPanel(backTestRunSettings(controller_));
  auto* content = new QWidget;
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  chartArea_ = new BackTestChartArea(controller_, content);
  tabs_ = new BackTestResultTabs(controller_, content);
  column->addWidget(chartArea_, kChartStretch);
  column->addSpacing(kChartTabsGap);
  column->addWidget(tabs_, kTabsStretch);
  BackTestController* owner = &controller_;
  workspace_ = new StrategyRunWorkspace(
      parameters_, content, controller_.parametersPanelWidth(),
      [owner](double width) { owner->setParametersPanelWidth(width); }, this);
  layOutFrame(windowBar_, toolbar_, workspace_);
}

BackTestPage::~BackTestPage() = default;

QString BackTestPage::windowTitle(const BackTestController& controller) {
  return runWindowTitle(controller.blueprintName(), controller.args().symbol);
}

StrategyRunChartStyleButtons* BackTestPage::buildChartStyleDropdown(BackTestController& controller, QWidget* parent) {
  BackTestController* owner = &controller;
  return new StrategyRunChartStyleButtons(
      controller.chartStyle(), [owner](ChartStyle style) { owner->changeChartStyle(style); }, parent);
}

AppWindowOpenRequest BackTestPage::windowRequest(const BackTestLaunch& launch) {
  return detail::strategyRunWindowRequest(AppWindowSceneType::backtest, QStringLiteral("backtest_result"), kMinSize,
                                          kInitialSize, launch);
}

QCoro::Task<void> BackTestPage::openWindow(BackTestLaunch launch) {
  auto open = detail::openReplacingWindowsOfScene(windowRequest(launch),
                                                  QStringLiteral("backtest_window_manager_not_registered"));
  co_await std::move(open);
}

QCoro::Task<void> BackTestPage::closeOpenWindows() {
  auto closing = detail::closeWindowsOfScene(AppWindowSceneType::backtest);
  co_await std::move(closing);
}

namespace detail {

AppWindowOpenRequest strategyRunWindowRequest(AppWindowSceneType scene, const QString& titleKey, QSizeF minSize,
                                              QSizeF initialSize, const BackTestLaunch& launch) {
  AppWindowOpenRequest request(scene, tr(titleKey));
  request.minSize = minSize;
  request.preferredSize = initialSize;
  request.arguments = launch.toWindowArguments();
  request.containerType = AppWindowContainerType::regular;
  // Resizable, with the maximise button, drawing its own dark title bar.
  request.chrome.fixedSize = false;
  request.chrome.disableMaximizeButton = false;
  request.chrome.showSystemTitleBar = false;
  request.chrome.titleBarColor = KitColor(KitColorRole::titleBar).resolve();
  return request;
}

QCoro::Task<void> closeWindowsOfScene(AppWindowSceneType scene) {
  auto* manager = tryFind<AppWindowManagerService>();
  if (manager == nullptr) co_return;
  std::vector<QString> ids;
  for (const AppWindowEntry& entry : manager->windows()) {
    if (entry.scene() == scene) ids.push_back(entry.windowId());
  }
  for (const QString& id : ids) {
    // The manager may go while a close is awaited (the application quits).
    manager = tryFind<AppWindowManagerService>();
    if (manager == nullptr) co_return;
    auto closing = manager->closeWindow(id);
    co_await std::move(closing);
  }
}

QCoro::Task<void> openReplacingWindowsOfScene(AppWindowOpenRequest request, QString notRegisteredKey) {
  if (tryFind<AppWindowManagerService>() == nullptr) throw Error(tr(notRegisteredKey));
  auto closing = closeWindowsOfScene(request.scene);
  co_await std::move(closing);
  auto* manager = tryFind<AppWindowManagerService>();
  if (manager == nullptr) throw Error(tr(notRegisteredKey));
  auto opening = manager->openWindow(std::move(request));
  co_await std::move(opening);
}

}  // namespace detail

}  // namespace kw
