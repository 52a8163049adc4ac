#include "pages/window/page_chart_window_openers.h"

#include "pages/window/blueprint_trade_mount/blueprint_trade_mount_dialog.h"
#include "pages/window/create_order/create_order_page.h"
#include "pages/window/depth/depth_page.h"
#include "pages/window/indicators/indicators_window_page.h"
#include "pages/window/settings/settings_dialog.h"

#include <QWidget>

namespace kw {

QCoro::Task<void> PageChartWindowOpeners::showCreateOrder(QObject* context, ObservableValue<double>* currentPrice,
                                                          ChartWindowOpenerSymbol chart) {
  auto showTask = CreateOrderPage::show(qobject_cast<QWidget*>(context), {.currentPrice = currentPrice,
                                                                          .mode = chart.mode,
                                                                          .prefix = chart.prefix,
                                                                          .suffix = chart.suffix,
                                                                          .symbol = chart.symbol,
                                                                          .type = chart.marketType});
  co_await std::move(showTask);
}

QCoro::Task<void> PageChartWindowOpeners::showDepth(QObject* context, ChartWindowOpenerSymbol chart) {
  const std::optional<QString> mode = chart.mode.trimmed().isEmpty() ? std::nullopt : std::optional(chart.mode);
  auto showTask = DepthPage::show(qobject_cast<QWidget*>(context), mode, chart.symbol, chart.marketType);
  co_await std::move(showTask);
}

QCoro::Task<void> PageChartWindowOpeners::showMountBlueprint(QObject* context, ChartWindowOpenerSymbol chart,
                                                             QString interval, std::optional<QString> chartWindowKey) {
  auto showTask = BlueprintTradeMountDialog::show(context, {.marketType = chart.marketType,
                                                            .sourceChartInterval = std::move(interval),
                                                            .sourceChartWindowKey = chartWindowKey.value_or(QString()),
                                                            .symbol = chart.symbol});
  co_await std::move(showTask);
}

QCoro::Task<void> PageChartWindowOpeners::showIndicators(QObject* context, ObservableList<ChartIndicator>* indicators,
                                                         std::function<void(const ChartIndicatorOption&)> onToggle) {
  auto showTask = IndicatorsWindowPage::show(qobject_cast<QWidget*>(context), indicators, std::move(onToggle));
  co_await std::move(showTask);
}

QCoro::Task<void> PageChartWindowOpeners::openSettings(QString title, int initialTabIndex) {
  auto openWindowTask = SettingsDialog::openWindow({.initialTabIndex = initialTabIndex, .title = std::move(title)});
  co_await std::move(openWindowTask);
}

}  // namespace kw
