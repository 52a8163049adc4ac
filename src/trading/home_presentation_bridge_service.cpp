#include "trading/home_presentation_bridge_service.h"

#include "trading/chart_window_model.h"

namespace kw {

void HomePresentationBridgeService::registerChartPresentation(HomeChartPresentation& presentation,
                                                              Lifetime& lifetime) {
  chart_->presentation = &presentation;
  const quint64 registration = ++chart_->registration;
  lifetime.add([slot = std::weak_ptr<ChartSlot>(chart_), registration] {
    auto live = slot.lock();
    if (live && live->registration == registration) live->presentation = nullptr;
  });
}

std::vector<ChartWindowModel*> HomePresentationBridgeService::chartWindowsSnapshot() const {
  if (!chart_->presentation) return {};
  return chart_->presentation->chartWindows();
}

QString HomePresentationBridgeService::activeChartWindowKey() const {
  return chart_->presentation ? chart_->presentation->activeChartWindowKey() : QString();
}

QString HomePresentationBridgeService::chartWindowKey(const ChartWindowModel& panel) const {
  if (chart_->presentation) return chart_->presentation->chartWindowKey(panel);
  return panel.type() + u'_' + panel.symbol() + u'_' + panel.interval() + u'_' + panel.mode().value_or(QString());
}

bool HomePresentationBridgeService::isChartWindowActive(const ChartWindowModel& panel) const {
  if (!chart_->presentation) return false;
  const QString active = chart_->presentation->activeChartWindowKey();
  return !active.isEmpty() && active == chart_->presentation->chartWindowKey(panel);
}

QCoro::Task<void> HomePresentationBridgeService::refreshChartData(ChartWindowModel& panel, bool showLoading,
                                                                  bool preserveDataOnEmpty) {
  if (!chart_->presentation) co_return;
  co_await chart_->presentation->refreshChartData(panel, showLoading, preserveDataOnEmpty);
}

QCoro::Task<void> HomePresentationBridgeService::resetChartsForMode() {
  if (!chart_->presentation) co_return;
  co_await chart_->presentation->resetChartsForMode();
}

void HomePresentationBridgeService::requestArrangeWindows() {
  if (chart_->presentation) chart_->presentation->requestArrangeWindows();
}

void HomePresentationBridgeService::requestColumnArrangeWindows() {
  if (chart_->presentation) chart_->presentation->requestColumnArrangeWindows();
}

void HomePresentationBridgeService::openChartWindow(const HomeChartOpenRequest& request) {
  if (chart_->presentation) chart_->presentation->openChartWindow(request);
}

void HomePresentationBridgeService::changeChartIntervalByKey(ChartWindowModel& panel, const QString& interval) {
  if (chart_->presentation) chart_->presentation->changeChartInterval(panel, interval);
}

void HomePresentationBridgeService::syncPendingSpotOpenOrderTradeLineOverrides(const TradeLineEntity& row,
                                                                              std::optional<double> takeProfitPrice,
                                                                              std::optional<double> stopLossPrice) {
  if (chart_->presentation) {
    chart_->presentation->syncPendingSpotOpenOrderTradeLineOverrides(row, takeProfitPrice, stopLossPrice);
  }
}

QCoro::Task<void> HomePresentationBridgeService::resetDataListForMarketMode(QString) { co_return; }

}  // namespace kw
