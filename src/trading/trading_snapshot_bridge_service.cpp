#include "trading/trading_snapshot_bridge_service.h"

#include "services/order/order_service.h"

namespace kw {

void TradingSnapshotBridgeService::onInit() {
  // Throws ServiceNotFound when the order service is missing. Its lists
  // (and the account list) are not built yet, so there is nothing to watch.
  (void)find<OrderService>();
}

ObservableValue<int>& TradingSnapshotBridgeService::versionSignalForMarketType(const QString& type) {
  return type.trimmed().toUpper() == QLatin1String("FUTURES") ? futuresVersion_ : spotVersion_;
}

}  // namespace kw
