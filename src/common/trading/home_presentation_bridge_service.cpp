#include "common/trading/home_presentation_bridge_service.h"

namespace kw {

QString HomePresentationBridgeService::chartWindowKey(const ChartWindowModel& panel) const {
  return panel.type() + u'_' + panel.symbol() + u'_' + panel.interval() + u'_' + panel.mode().value_or(QString());
}

QCoro::Task<void> HomePresentationBridgeService::refreshChartData(ChartWindowModel&, bool, bool) { co_return; }

QCoro::Task<void> HomePresentationBridgeService::resetChartsForMode() { co_return; }

QCoro::Task<void> HomePresentationBridgeService::resetDataListForMarketMode(QString) { co_return; }

}  // namespace kw
