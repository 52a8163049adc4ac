#include "trading/presentation/home_presentation_bridge_service.h"

#include "trading/chart_window/chart_window_model.h"

namespace kw {

template <class Presentation>
void HomePresentationBridgeService::fill(const std::shared_ptr<Slot<Presentation>>& slot, Presentation& presentation,
                                         Lifetime& lifetime) {
  slot->presentation = &presentation;
  const quint64 registration = ++slot->registration;
  lifetime.add([weak = std::weak_ptr<Slot<Presentation>>(slot), registration] {
    auto live = weak.lock();
    if (live && live->registration == registration) live->presentation = nullptr;
  });
}

void HomePresentationBridgeService::registerChartPresentation(HomeChartPresentation& presentation,
                                                              Lifetime& lifetime) {
  fill(chart_, presentation, lifetime);
}

void HomePresentationBridgeService::unregisterChartPresentation() {
  chart_->presentation = nullptr;
  ++chart_->registration;
}

void HomePresentationBridgeService::registerDataListPresentation(HomeDataListPresentation& presentation,
                                                                 Lifetime& lifetime) {
  fill(dataList_, presentation, lifetime);
}

void HomePresentationBridgeService::unregisterDataListPresentation() {
  dataList_->presentation = nullptr;
  ++dataList_->registration;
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

bool HomePresentationBridgeService::changeChartIntervalByKey(const QString& interval, const QString& key) {
  const QString wantedInterval = interval.trimmed();
  const QString wantedKey = key.trimmed();
  if (!chart_->presentation || wantedInterval.isEmpty() || wantedKey.isEmpty()) return false;
  for (ChartWindowModel* panel : chart_->presentation->chartWindows()) {
    if (!panel || chart_->presentation->chartWindowKey(*panel) != wantedKey) continue;
    chart_->presentation->changeChartInterval(*panel, wantedInterval);
    return true;
  }
  return false;
}

void HomePresentationBridgeService::syncPendingSpotOpenOrderTradeLineOverrides(const TradeLineEntity& row,
                                                                              std::optional<double> takeProfitPrice,
                                                                              std::optional<double> stopLossPrice) {
  if (chart_->presentation) {
    chart_->presentation->syncPendingSpotOpenOrderTradeLineOverrides(row, takeProfitPrice, stopLossPrice);
  }
}

QCoro::Task<void> HomePresentationBridgeService::resetDataListForMarketMode(QString mode) {
  if (!dataList_->presentation) co_return;
  auto reset = dataList_->presentation->resetDataListForMarketMode(std::move(mode));
  co_await std::move(reset);
}

void HomePresentationBridgeService::setPendingSpotOpenOrderTpSl(const Value& row, PendingSpotTpSl prices) {
  if (dataList_->presentation) dataList_->presentation->setPendingSpotOpenOrderTpSl(row, prices);
}

void HomePresentationBridgeService::clearPendingSpotOpenOrderTpSl(const Value& row, PendingSpotTpSlClear clear) {
  if (dataList_->presentation) dataList_->presentation->clearPendingSpotOpenOrderTpSl(row, clear);
}

}  // namespace kw
